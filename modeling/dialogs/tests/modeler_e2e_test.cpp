// A song on disk through the Modeler and saved, against the command-line run of the same style.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>

#include "modeling/dialogs/testing/modeler_fixture.h"
#include "resources/strings.h"
#include "songmodel/testing/smf_builder.h"

namespace qv::testing {
namespace {

// The same seed goes into the environment for the Modeler's run and into CommandLine's --seed, so
// both runs make the same random draws.
constexpr const char* kSeed = "4242";

// A melody in two phrases, rolled-chord material, a bass line and a counter-melody.
Bytes FixtureSong() {
    TrackBytes conductor;
    // Four-four time, a tempo of 500000 microseconds a quarter (120 beats a minute), and a
    // conductor end at 7680.
    conductor.TimeSig(0, 4, 2).Tempo(0, 500000).End(7680);
    auto melody = [](uint8_t ch, uint8_t base) {
        TrackBytes t;
        t.Text(0, 3, "Melody");
        for (int phrase = 0; phrase < 2; ++phrase) {
            for (int n = 0; n < 8; ++n) {
                // Keys cycle base + 0, 3, 6, 9 and velocities rise 70..105; the second phrase's
                // first note waits 480 ticks after the first phrase ends.
                t.On(n == 0 && phrase ? 480 : 0, uint8_t(base + (n * 3) % 12), uint8_t(70 + 5 * n), ch);
                t.Off(110, uint8_t(base + (n * 3) % 12), ch);
                // Controller 11 (Expression) follows every note but a phrase's last, so notes
                // start 120 ticks apart (110 + 10) and a phrase lasts 7*120 + 110 = 950 ticks.
                if (n < 7) t.Raw(10, {uint8_t(0xB0 | ch), 11, uint8_t(80 + n)});
            }
        }
        return t.End(0);
    };
    TrackBytes chords;
    chords.Text(0, 3, "Chords");
    for (int bar = 0; bar < 4; ++bar) {
        for (uint8_t k : {48, 52, 55}) chords.On(0, k, 80, 1);
        // Each bar holds a three-note chord for 900 ticks, then controller 7 after 60 more, so
        // bars are 960 ticks apart.
        chords.Off(900, 48, 1).Off(0, 52, 1).Off(0, 55, 1).Raw(60, {0xB1, 7, 100});
    }
    chords.End(0);
    TrackBytes bass;
    bass.Text(0, 3, "Bass");
    // Keys 36..40 repeat, each in a 240-tick slot that ends with controller 1 set to 0.
    for (int n = 0; n < 16; ++n) bass.On(0, uint8_t(36 + n % 5), 100, 2).Off(230, uint8_t(36 + n % 5), 2).Raw(10, {0xB2, 1, 0});
    bass.End(0);
    return Smf(1, 120, {conductor, melody(0, 60), chords, bass, melody(3, 67)});
}

class ModelerEndToEnd : public ModelerFixture {
protected:
    void SetUp() override {
        ModelerFixture::SetUp();
        ASSERT_TRUE(temp.isValid());
        // Set before the program starts and removed in TearDown.
        setenv("QV_CONV_SEED", kSeed, 1);
        StartProgram(QStringLiteral(QV_PROGRAM_DIR));
        in = temp.filePath("in.mid");
        QFile f(in);
        const Bytes song = FixtureSong();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
        f.close();
        // The editor reads the same file that CommandLine hands to the command-line run.
        ASSERT_TRUE(doc.OnOpenDocument(in.toStdString()));
        // The first two rows that hold notes.
        for (int r = 0; r < int(doc.m_TrackTable.size()) && rows.size() < 2; ++r)
            if (doc.m_TrackTable[size_t(r)].channel >= 0) rows.push_back(r);
        // Both rows are needed, since they are passed to the command line as --tracks.
        ASSERT_EQ(rows.size(), 2u);
        doc.SelectTrack(kSelectOnly, rows[0]);
        doc.SelectTrack(kSelectToggle, rows[1]);
    }
    void TearDown() override {
        unsetenv("QV_CONV_SEED");
        ModelerFixture::TearDown();
    }
    // An unreadable file gives an empty array, which then fails the equality checks.
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The command-line run of the same style, seed and rows.
    QByteArray CommandLine(int style) {
        const QString out = temp.filePath("cli.mid");
        QProcess p;
        p.start(QStringLiteral(QV_QVSMF),
                {"transform", "--style", QString::number(style), "--seed", kSeed, "--tracks",
                 QString("%1,%2").arg(rows[0]).arg(rows[1]), in, out});
        // Waits up to two minutes; a non-zero exit reports the run's standard error.
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return Read(out);
    }
    QByteArray Saved() {
        const QString out = temp.filePath("editor.mid");
        EXPECT_TRUE(doc.OnSaveDocument(out.toStdString()));
        return Read(out);
    }
    // Clicking a value button must open the in-place editor on that id. The existing text is
    // selected so the typed text replaces it, and Return commits it.
    static void Type(CModelerDlg& d, int id, const QString& text) {
        QTest::mouseClick(d.Button(id), Qt::LeftButton);
        ASSERT_EQ(d.EditId(), id);
        QLineEdit* edit = d.Editor()->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString in;
    std::vector<int> rows;
};

TEST_F(ModelerEndToEnd, OkSavesWhatTheCommandLineRunGives) {
    int style = -1;
    EXPECT_EQ(RunModeler([&](CModelerDlg& d) {
                  style = d.StyleList()->currentData().toInt();
                  QTest::mouseClick(d.OkButton(), Qt::LeftButton);
              }),
              QDialog::Accepted);
    // The Modeler opens on style 0, the style the command line is then given.
    ASSERT_EQ(style, 0);
    EXPECT_TRUE(messages.shown.empty());
    const QByteArray saved = Saved();
    EXPECT_NE(saved, Read(in));  // the style changed the song
    EXPECT_EQ(saved, CommandLine(style));
    // One undo level takes the whole run back.
    doc.OnEditUndo();
    const QByteArray undone = Saved();
    ASSERT_TRUE(doc.OnOpenDocument(in.toStdString()));
    // Undoing must leave bytes equal to those of a fresh reload of the untouched file.
    EXPECT_EQ(undone, Saved());
}

// Over part of the song, where the drift (row 7 in this style) moves notes past the range end: whatever was applied
// before, OK gives the song of one run from the selection as it was.
TEST_F(ModelerEndToEnd, ApplyAndAutoBeforeOkStillGiveOneRun) {
    // The second phrase starts at 950 + 480 = 1430 and its fourth note at 1430 + 3*120 = 1790.
    // That note ends at 1900, past the range end.
    const long from = 0, to = 1791;  // a note starts at 1790
    doc.SetSelection(from, to);
    // The reference: one OK with the starting parameters over the range.
    ASSERT_EQ(RunModeler([&](CModelerDlg& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }), QDialog::Accepted);
    const QByteArray once = Saved();
    // Reload, then select the same rows and range, so the second opening starts from the same
    // song.
    ASSERT_TRUE(doc.OnOpenDocument(in.toStdString()));
    doc.SelectTrack(kSelectOnly, rows[0]);
    doc.SelectTrack(kSelectToggle, rows[1]);
    doc.SetSelection(from, to);
    RunModeler([&](CModelerDlg& d) {
        // Row 7's depth goes to 200, is applied, then goes to 40 under auto mode. It ends at 100
        // before OK, and the result must still equal the single run.
        Type(d, kIdDepthFirst + kRowVariable, "200");
        QTest::mouseClick(d.ApplyButton(), Qt::LeftButton);
        d.AutoBox()->click();
        Type(d, kIdDepthFirst + kRowVariable, "40");
        // Two timer ticks stand in for the auto timer; afterwards nothing may be left pending.
        d.OnTimer(kAutoTimerId);
        d.OnTimer(kAutoTimerId);
        EXPECT_FALSE(d.Pending());
        d.AutoBox()->click();
        Type(d, kIdDepthFirst + kRowVariable, "100");
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(Saved(), once);
}

TEST_F(ModelerEndToEnd, CancelAfterApplyGivesTheSongBack) {
    doc.SetModifiedFlag(false);
    const QByteArray before = Saved();
    doc.SetModifiedFlag(false);
    RunModeler([&](CModelerDlg& d) {
        QTest::mouseClick(d.ApplyButton(), Qt::LeftButton);
        EXPECT_TRUE(d.Applied());
        d.reject();
    });
    EXPECT_EQ(Saved(), before);
    // After Cancel, no undo level is left behind.
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

TEST_F(ModelerEndToEnd, CancelThatRunsOutOfMemoryKeepsTheModelerOpenToTryAgain) {
    doc.SetModifiedFlag(false);
    const QByteArray before = Saved();
    doc.SetModifiedFlag(false);
    // A snapshot of the song in memory before anything is applied.
    const std::vector<uint8_t> original = Image();
    RunModeler([&](CModelerDlg& d) {
        QTest::mouseClick(d.ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text;
        EmptySelectedTracks();
        const std::vector<uint8_t> applied = Image();
        ASSERT_NE(applied, original);
        // Only the first allocation during Cancel fails; the setting goes back to 0 before the
        // checks.
        mem::FailNthAllocation(1);
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        mem::FailNthAllocation(0);
        // A Cancel that runs out of memory keeps the dialog open, shows the no-memory message once
        // and keeps the applied song. The second Cancel then closes the dialog and restores the
        // song.
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
        EXPECT_EQ(Image(), applied);
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(Saved(), before);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

}  // namespace
}  // namespace qv::testing
