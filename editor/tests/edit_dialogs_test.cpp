/*
 * Checks the timebase dialog and the note properties dialog, both directly and, for the timebase,
 * through its command on a tiny loaded song. Radio buttons are found by their object name,
 * "Timebase" followed by an id. A dialog that a command opens modally is driven from a zero-delay
 * timer that fetches it as the active modal widget. The note dialog's message hook is replaced by
 * a capture, so a refused field is recorded instead of blocking in a box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "document/doc.h"
#include "editor/app/edit_commands.h"
#include "tools/dialogs/note_properties_dlg.h"
#include "tools/dialogs/timebase_dlg.h"
#include "ui/testing/song_fixture.h"

namespace qv::testing {
namespace {

// Returns null when no button has that name, which is why the first test asserts it before use.
QRadioButton* Radio(QWidget& dlg, int id) { return dlg.findChild<QRadioButton*>(QStringLiteral("Timebase%1").arg(id)); }

TEST(TimebaseDlg, ShowsTheTimebaseAndGivesTheChosenOne) {
    CTimebaseDlg dlg(120);
    ASSERT_TRUE(Radio(dlg, 1145));
    EXPECT_TRUE(Radio(dlg, 1145)->isChecked());
    // The constructor's value, 120, is the only label shown with " *"; 480 shows its number alone.
    EXPECT_EQ(Radio(dlg, 1145)->text(), "120 *");
    EXPECT_EQ(Radio(dlg, 1153)->text(), "480");
    Radio(dlg, 1153)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.m_nTimebase, 480);

    CTimebaseDlg other(100);  // not in the table: nothing checked, OK keeps it
    // The twelve buttons, ids 1142 to 1153, are all unchecked for a timebase of 100.
    for (int id = 1142; id <= 1153; ++id) EXPECT_FALSE(Radio(other, id)->isChecked()) << id;
    other.accept();
    EXPECT_EQ(other.m_nTimebase, 100);
}

class EditDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray song = TinySong();
        ASSERT_TRUE(doc.LoadSongImage(reinterpret_cast<const uint8_t*>(song.constData()), size_t(song.size())));
    }
    CQV130Doc doc;
};

TEST_F(EditDialogs, TimebaseCommandRescalesTheSong) {
    // The timer is queued before RunTimebase opens the dialog modally, so it fires inside that
    // dialog's loop, picks 480 and accepts.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CTimebaseDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        Radio(*dlg, 1153)->setChecked(true);
        dlg->accept();
    });
    RunTimebase(doc, nullptr);
    EXPECT_EQ(doc.m_nDivision, 480);
    const EventRecord* r = doc.m_song.LockTrack(0);
    ASSERT_TRUE(r);
    // The first event's duration was rescaled along with the division.
    EXPECT_EQ(r[0].Duration(), 480);
    doc.m_song.UnlockTrack(0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(EditDialogs, NotePropertiesRefusesABadFieldAndReadsAGoodOne) {
    CNotePropertiesDlg dlg;
    QStringList shown;
    // The capture keeps the refusal from opening a real box, which would block the test.
    dlg.showMessage = [&](const QString& text) { shown << text; };
    dlg.m_pDoc = &doc;
    dlg.m_note = EventRecord::Note(0, 60, 100, 120, 0);
    // Calling OnInitDialog directly fills the fields from m_note. Tick 0 shows as "1:1:0", and a
    // duration of 120 as "0:1:0".
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.TimeEdit()->text(), "1:1:0");
    EXPECT_EQ(dlg.PitchEdit()->text(), "C5");
    EXPECT_EQ(dlg.DurationEdit()->text(), "0:1:0");
    EXPECT_EQ(dlg.VelocitySpin()->value(), 100);
    dlg.show();

    dlg.PitchEdit()->clear();
    QTest::keyClicks(dlg.PitchEdit(), "d#5");
    // Lower-case input is shown upper-cased as it is typed.
    EXPECT_EQ(dlg.PitchEdit()->text(), "D#5");
    dlg.DurationEdit()->setText("0:0:0");
    // A zero duration is refused. The dialog stays open, the focus goes back to the bad field with
    // its text selected, and m_note is left unchanged.
    dlg.accept();
    EXPECT_EQ(shown, QStringList{"Illegal value"});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.DurationEdit());
    EXPECT_EQ(dlg.DurationEdit()->selectedText(), "0:0:0");
    EXPECT_EQ(dlg.m_note, EventRecord::Note(0, 60, 100, 120, 0));

    dlg.DurationEdit()->setText("0:0:60");
    dlg.VelocitySpin()->setValue(90);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // D#5 becomes pitch 63, "0:0:60" becomes a duration of 60, and the spin box gives a velocity
    // of 90.
    EXPECT_EQ(dlg.m_note, EventRecord::Note(0, 63, 90, 60, 0));
}

}  // namespace
}  // namespace qv::testing
