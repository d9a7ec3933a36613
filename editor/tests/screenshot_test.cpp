// Starts the real qv30 on a song under a virtual X server, photographs the screen and checks that
// the main window shows its toolbars, panes and status bar; then ends it and checks that the
// settings were written. Run through xvfb-run.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "songmodel/song.h"
#include "ui/testing/song_fixture.h"

namespace qv {
namespace {

constexpr int kW = 900, kH = 640;

int CountColor(const QImage& img, const QRect& area, const QColor& c) {
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c) ++n;
    return n;
}

// The most common colour of an area: its background.
QColor Dominant(const QImage& img, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto [rgb, n] : counts)
        if (n > most) most = n, best = rgb;
    return QColor::fromRgb(best);
}

int CountNot(const QImage& img, const QRect& area, const QColor& c) {
    const QRect r = area.intersected(img.rect());
    return r.width() * r.height() - CountColor(img, r, c);
}

// Pixels of an area that differ between two photographs of the screen.
int CountChanged(const QImage& a, const QImage& b, const QRect& area, QRect* box = nullptr) {
    int n = 0;
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                if (box) *box |= QRect(x, y, 1, 1);
            }
    return n;
}

QImage GrabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Photographs the screen until done(shot) holds or timeoutMs have passed; false on the timeout.
template <class Done>
bool GrabUntil(Done done, QImage* shot, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        *shot = GrabScreen();
        if (done(*shot)) return true;
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(20);
    }
}

// The screen once two grabs a moment apart agree: what the window shows after it has settled (the
// frame of the pane that takes the focus, say), so that a later change is the user's.
QImage GrabWhenStill(int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    QImage last = GrabScreen();
    for (;;) {
        QTest::qWait(100);
        QImage now = GrabScreen();
        if (now == last || timer.elapsed() > timeoutMs) return now;
        last = std::move(now);
    }
}

// The notes of a song file; none while the file cannot be read whole.
std::vector<EventRecord> NotesOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    CSong song;
    if (!song.LoadSmf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))) return {};
    std::vector<EventRecord> notes;
    for (const auto& t : song.m_Tracks) {
        const EventRecord* r = song.LockTrack(t->m_nIndex);
        for (uint32_t i = 0; r && i < t->m_nEventCount; ++i)
            if (r[i].IsNote()) notes.push_back(r[i]);
        song.UnlockTrack(t->m_nIndex);
    }
    return notes;
}

// Starts qv30 on SONG with its settings under DIR/config and the sequencer recording to PLAYED.
void StartQv30(QProcess& qv30, const QTemporaryDir& dir, const QString& song, const QString& played) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The sequencer records instead of opening a sound device, which this machine may lack.
    env.insert("QV30_SEQ_RECORD", played);
    qv30.setProcessEnvironment(env);
    qv30.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qv30.start(QString::fromLocal8Bit(qgetenv("QV30_BIN")), {"--no-splash", song});
}

// Waits for the window to be drawn (the Open button's folder, always enabled, shows at the top
// left) and for the posted placement and split to settle, then photographs the screen.
QImage GrabWhenDrawn() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QImage shot;
    const QColor folder(240, 200, 80);
    for (int i = 0; i < 200; ++i) {
        QTest::qWait(100);
        shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (CountColor(shot, QRect(0, 0, 400, 80), folder) > 10) break;
    }
    QTest::qWait(500);
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Each test gets a folder of its own holding the song and the settings.
class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_FALSE(qgetenv("QV30_BIN").isEmpty());
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(testing::WriteFile(song, testing::TinySong()));
    }
    QTemporaryDir dir;
    const QString song = dir.filePath("song.mid");
};

TEST_F(Screenshot, MainWindowShowsToolbarsPanesAndStatusBar) {
    const QString ini = dir.filePath("config/BALIMT/QV30.ini");
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("State/Maximized", 0);
        s.setValue("State/WndX", 0);
        s.setValue("State/WndY", 0);
        s.setValue("State/WndW", kW);
        s.setValue("State/WndH", kH);
    }
    QProcess qv30;
    const QString played = dir.filePath("played.txt");
    StartQv30(qv30, dir, song, played);
    ASSERT_TRUE(qv30.waitForStarted(10000));
    const QImage shot = GrabWhenDrawn();
    ASSERT_FALSE(shot.isNull());
    const QColor folder(240, 200, 80);
    const QString out = QDir(QCoreApplication::applicationDirPath()).filePath("qv30-screenshot.png");
    shot.save(out);
    std::cout << "screenshot: " << out.toStdString() << "\n";

    // Toolbars: the Open button at the top; a row of button pictures over the status bar.
    EXPECT_GT(CountColor(shot, QRect(0, 0, kW, 80), folder), 10);
    const QRect topBars(0, 20, kW, 36), bottomBars(0, kH - 60, kW, 36);
    EXPECT_GT(CountNot(shot, topBars, Dominant(shot, topBars)), 400);
    EXPECT_GT(CountNot(shot, bottomBars, Dominant(shot, bottomBars)), 400);
    // The window covers its stored rectangle and nothing beyond it (the root stays black).
    EXPECT_LT(CountColor(shot, QRect(0, 0, kW, kH), Qt::black), kW * kH / 4);
    EXPECT_EQ(CountNot(shot, QRect(kW + 20, 0, 200, kH), Qt::black), 0);
    // Panes: large plain areas of the pane background between the toolbar rows.
    const QColor paneBg = shot.pixelColor(kW / 2 + 40, kH / 2 - 40);
    EXPECT_GT(CountColor(shot, QRect(0, 120, kW, kH - 260), paneBg), kW * 100);
    // Status bar: the last rows differ from the panes and from the root, and hold some text.
    const QRect status(0, kH - 22, kW, 20);
    EXPECT_LT(CountColor(shot, status, paneBg), status.width() * status.height() / 2);
    const QColor statusBg = shot.pixelColor(kW / 3, kH - 4);
    EXPECT_GT(CountNot(shot, status, statusBg), 50);

    // Ending it closes the window as the user would, and the settings are written.
    qv30.terminate();
    ASSERT_TRUE(qv30.waitForFinished(15000));
    EXPECT_EQ(qv30.exitStatus(), QProcess::NormalExit);
    QSettings s(ini, QSettings::IniFormat);
    EXPECT_EQ(s.value("State/WndW").toInt(), kW);
    EXPECT_TRUE(s.contains("State/Ctrls1"));
    EXPECT_TRUE(s.contains("Bars/State"));
    EXPECT_TRUE(QFile::exists(played)) << "the sequencer was started with its output";
}

// The real demo song: the notes pane draws the melody's notes and, below it, the controllers pane
// draws their velocity bars.
TEST_F(Screenshot, NotesAndControllersPanesDrawTheSong) {
    const QString demo = QDir(QStringLiteral(QV_SOURCE_DIR)).filePath("resources/songs/demo.mid");
    ASSERT_TRUE(QFile::exists(demo));
    {
        QSettings s(dir.filePath("config/BALIMT/QV30.ini"), QSettings::IniFormat);
        for (auto [key, value] : {std::pair{"Maximized", 0}, {"WndX", 0}, {"WndY", 0}, {"WndW", kW}, {"WndH", kH},
                                  {"BarH", 150}, {"PhrH", 250}, {"VZoomPhr", 4}, {"ScrollPhr", 150}})
            s.setValue(QStringLiteral("State/%1").arg(key), value);
    }
    QProcess qv30;
    StartQv30(qv30, dir, demo, dir.filePath("played.txt"));
    ASSERT_TRUE(qv30.waitForStarted(10000));
    const QImage shot = GrabWhenDrawn();
    ASSERT_FALSE(shot.isNull());
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("qv30-screenshot-demo.png"));
    const QColor noteFill(0, 0, 255), velocity(104, 210, 240);
    // Below the measures pane (150 pixels under the menu and toolbars), whose velocity strokes
    // share the colour.
    const int bottomPanes = 230;
    int velocityTop = kH;
    for (int y = bottomPanes; y < kH && velocityTop == kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (shot.pixelColor(x, y) == velocity) {
                velocityTop = y;
                break;
            }
    EXPECT_GT(CountColor(shot, QRect(0, bottomPanes, kW, kH - bottomPanes), velocity), 200)
        << "velocity bars in the controllers pane";
    EXPECT_GT(velocityTop, kH / 2);
    EXPECT_GT(CountColor(shot, QRect(0, bottomPanes, kW, velocityTop - 10 - bottomPanes), noteFill), 200)
        << "notes above the bars";
    qv30.terminate();
    ASSERT_TRUE(qv30.waitForFinished(15000));
}

// The measures and parameters panes draw the song, not only their background: the first track's
// row filled as selected, and its note with its velocity stroke (under the song pointer at 0).
TEST_F(Screenshot, MeasuresAndParametersPanesDrawTheSong) {
    const QColor sel(10, 200, 30), note(200, 10, 180), vel(250, 120, 0);
    {
        QSettings s(dir.filePath("config/BALIMT/QV30.ini"), QSettings::IniFormat);
        s.setValue("State/Maximized", 0);
        s.setValue("State/WndW", kW);
        s.setValue("State/WndH", kH);
        s.setValue("State/PrmW", 446);
        s.setValue("State/BarH", 200);
        s.setValue("Colors/WndSel", "10,200,30");
        s.setValue("Colors/Note", "200,10,180");
        s.setValue("Colors/Vel", "250,120,0");
    }
    QProcess qv30;
    StartQv30(qv30, dir, song, dir.filePath("played.txt"));
    ASSERT_TRUE(qv30.waitForStarted(10000));
    const QImage shot = GrabWhenDrawn();
    ASSERT_FALSE(shot.isNull());
    const QRect parameters(0, 40, 440, 260), measures(450, 40, kW - 450, 260);
    EXPECT_GT(CountColor(shot, parameters, sel), 300) << "the selected row";
    EXPECT_GE(CountColor(shot, measures, note), 4) << "the note of key 60";
    const QColor velUnderPointer(255 - vel.red(), 255 - vel.green(), 255 - vel.blue());
    EXPECT_GE(CountColor(shot, measures, velUnderPointer), 10) << "its velocity stroke";
    qv30.terminate();
    ASSERT_TRUE(qv30.waitForFinished(15000));
}

// With no settings yet the window starts maximized; without a window manager to do that, it must
// still fill the screen rather than shrink to its toolbars.
TEST_F(Screenshot, FirstStartFillsTheScreen) {
    QProcess qv30;
    StartQv30(qv30, dir, song, dir.filePath("played.txt"));
    ASSERT_TRUE(qv30.waitForStarted(10000));
    const QImage shot = GrabWhenDrawn();
    ASSERT_FALSE(shot.isNull());
    const int w = shot.width(), h = shot.height();
    EXPECT_LT(CountColor(shot, shot.rect(), Qt::black), w * h / 10);
    // The panes take the height between the toolbar rows.
    const QColor paneBg = shot.pixelColor(w / 2 + 40, h / 2 - 40);
    EXPECT_NE(paneBg, QColor(Qt::black));
    EXPECT_GT(CountColor(shot, QRect(0, 120, w, h - 260), paneBg), w * (h - 260) / 4);
    qv30.terminate();
    ASSERT_TRUE(qv30.waitForFinished(15000));
}

// The visible windows whose title holds NAME.
QStringList VisibleWindows(const QString& name) {
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", name});
    if (!search.waitForFinished(10000)) return {};
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// File > Exit ends the program, its sequencer included, while the help window is still open.
TEST_F(Screenshot, ExitWithHelpWindowOpenEndsTheProgram) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
    QProcess qv30;
    const QString played = dir.filePath("played.txt");
    StartQv30(qv30, dir, song, played);
    ASSERT_TRUE(qv30.waitForStarted(10000));
    ASSERT_FALSE(GrabWhenDrawn().isNull());
    auto xdo = [](const QStringList& args) { return QProcess::execute("xdotool", args) == 0; };
    const QString window = VisibleWindows("song.mid").value(0);
    ASSERT_FALSE(window.isEmpty());
    // The sequencer is the editor's child process.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(qv30.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const QStringList seqPids = QString::fromLatin1(children.readAll()).split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(seqPids.isEmpty()) << "the sequencer runs";
    ASSERT_TRUE(xdo({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdo({"key", "F1"}));
    QElapsedTimer timer;
    timer.start();
    while (VisibleWindows("QV Help").isEmpty() && timer.elapsed() < 10000) QTest::qWait(50);
    ASSERT_FALSE(VisibleWindows("QV Help").isEmpty()) << "F1 opens the help window";
    ASSERT_TRUE(xdo({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdo({"key", "alt+f"}));
    QTest::qWait(300);
    ASSERT_TRUE(xdo({"key", "x"}));
    const bool ended = qv30.waitForFinished(15000);
    if (!ended) qv30.kill(), qv30.waitForFinished(5000);
    ASSERT_TRUE(ended) << "the program still runs after File > Exit";
    EXPECT_EQ(qv30.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qv30.exitCode(), 0);
    for (const QString& pid : seqPids) {
        timer.restart();
        while (QFileInfo::exists("/proc/" + pid) && timer.elapsed() < 5000) QTest::qWait(50);
        EXPECT_FALSE(QFileInfo::exists("/proc/" + pid)) << "the sequencer " << pid.toStdString() << " still runs";
    }
}

// One edit through the real window: Draw chosen from the Edit menu, a click beside the song's
// note in the notes pane, Save; the saved file holds the drawn note beside the old one.
TEST_F(Screenshot, DrawnNoteIsSaved) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
    const QColor note(200, 10, 180);
    {
        QSettings s(dir.filePath("config/BALIMT/QV30.ini"), QSettings::IniFormat);
        for (auto [key, value] : {std::pair{"Maximized", 0}, {"WndX", 0}, {"WndY", 0}, {"WndW", kW}, {"WndH", kH},
                                  {"BarH", 150}, {"PhrH", 250}, {"VZoomPhr", 4}, {"ScrollPhr", 150}})
            s.setValue(QStringLiteral("State/%1").arg(key), value);
        s.setValue("Colors/Note", "200,10,180");
    }
    QProcess qv30;
    StartQv30(qv30, dir, song, dir.filePath("played.txt"));
    ASSERT_TRUE(qv30.waitForStarted(10000));
    const QImage shot = GrabWhenDrawn();
    ASSERT_FALSE(shot.isNull());
    // The note in the notes pane: the lowest note-coloured run of the window.
    QRect box;
    for (int y = kH / 2; y < kH - 60; ++y)
        for (int x = 0; x < kW; ++x)
            if (shot.pixelColor(x, y) == note) box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty()) << "the song's note in the notes pane";
    auto xdo = [](const QStringList& args) { return QProcess::execute("xdotool", args) == 0; };
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", "song.mid"});
    ASSERT_TRUE(search.waitForFinished(10000));
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(xdo({"windowfocus", "--sync", window}));
    // Edit menu, then up from the top to its last items: Erase, then Draw. Each step waits for
    // what it shows: the menu over the window, then the window as it was without it.
    const QImage closed = GrabWhenStill();
    const QRect frameArea(0, 0, kW, kH);
    QImage now;
    ASSERT_TRUE(xdo({"key", "alt+e"}));
    ASSERT_TRUE(GrabUntil([&](const QImage& s) { return CountChanged(s, closed, frameArea) > 2000; }, &now))
        << "the Edit menu opens";
    now = GrabWhenStill();  // the whole menu, not the first rows drawn
    QRect menu;
    const int menuPixels = CountChanged(now, closed, frameArea, &menu);
    ASSERT_TRUE(xdo({"key", "Up", "Up", "Return"}));
    ASSERT_TRUE(GrabUntil([&](const QImage& s) { return CountChanged(s, closed, menu) < menuPixels / 10; }, &now))
        << "the Edit menu closes";
    const QPoint click(box.right() + 50, box.center().y());
    ASSERT_TRUE(xdo({"mousemove", "--sync", QString::number(click.x()), QString::number(click.y())}));
    ASSERT_TRUE(xdo({"click", "1"}));
    const QRect besideNote(box.right() + 20, box.top(), kW - box.right() - 20, box.height());
    ASSERT_TRUE(GrabUntil([&](const QImage& s) { return CountColor(s, besideNote, note) > 0; }, &now))
        << "the drawn note shows";
    ASSERT_TRUE(xdo({"key", "ctrl+s"}));
    std::vector<EventRecord> notes;
    QElapsedTimer saving;
    saving.start();
    while ((notes = NotesOfFile(song)).size() != 2 && saving.elapsed() < 10000) QTest::qWait(20);
    qv30.terminate();
    ASSERT_TRUE(qv30.waitForFinished(15000));

    notes = NotesOfFile(song);
    ASSERT_EQ(notes.size(), 2u) << "the song's note and the drawn one";
    EXPECT_EQ(notes[0].Time(), 0u);
    EXPECT_EQ(notes[1].Key(), 60);  // on the row of the song's note C5
    EXPECT_GT(notes[1].Time(), 120u);
}

}  // namespace
}  // namespace qv
