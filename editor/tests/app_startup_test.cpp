// Start-up as the user meets it: a message box shown while the editor starts is the window in
// front, and stored sizes that do not fit the screen are brought inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "app_fixture.h"
#include "editor/app/main_frame.h"
#include "editor/app/qv130_app.h"
#include "editor/panes/prm_view.h"
#include "ui/app_settings.h"
#include "ui/window_layout.h"

namespace qv {
namespace {

using testing::AppTest;

TEST_F(AppTest, AnErrorBoxAtStartUpIsInFrontAndTheWindowComesAfterIt) {
    // A damaged file and a folder, as a file manager or a command line hands them over.
    const QString bad = dir.filePath("bad.mid");
    ASSERT_TRUE(testing::WriteFile(bad, "MThd and then nothing sensible"));
    for (const QString& path : {bad, dir.path()}) {
        ResetSettingsDefaults();
        QWidget* frame = nullptr;
        int boxes = 0;
        bool frameShownUnderBox = false, boxActive = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            QTest::qWait(100);  // what start-up left queued runs now, under the box
            boxActive = QApplication::activeWindow() == box;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<CMainFrame*>(w) && w->isVisible()) frameShownUnderBox = true;
            ++boxes;
            box->done(QMessageBox::Ok);
            poll.start(20);
        });
        poll.start(20);
        CQV130App app(options);
        ASSERT_TRUE(app.InitInstance(Args(path)));
        poll.stop();
        frame = app.Frame();
        EXPECT_EQ(boxes, 1) << path.toStdString();
        EXPECT_TRUE(boxActive) << "the box has the focus";
        EXPECT_FALSE(frameShownUnderBox) << "no window of ours covers the box";
        // Once the box is closed the window comes up as it would have without it.
        QTest::qWait(50);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(frame->isMaximized());
        EXPECT_EQ(app.Frame()->BottomSplitter()->sizes().value(0), kNotesPaneHeight);
        app.ExitInstance();
    }
}

TEST_F(AppTest, StoredWindowAndColumnSizesAreBroughtInsideTheScreen) {
    {
        QSettings ini(options.settingsFile, QSettings::IniFormat);
        ini.setValue("State/Maximized", 0);
        ini.setValue("State/WndY", -20);
        ini.setValue("State/WndW", 511);
        ini.setValue("State/WndH", 100000);
        ini.setValue("State/PrmHdr4", 100000);
        ini.setValue("State/PrmHdr1", 2147483647);
    }
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(QString())));
    CMainFrame* frame = app.Frame();
    QTest::qWait(50);
    const QRect screen = frame->screen()->availableGeometry();
    EXPECT_EQ(frame->width(), 511);
    EXPECT_LE(frame->frameGeometry().height(), screen.height());
    const QWidget* status = frame->statusBar();
    ASSERT_TRUE(status->isVisible());
    EXPECT_LE(status->mapToGlobal(QPoint(0, status->height())).y(), screen.bottom() + 1) << "the status bar is in view";
    // The parameters pane's columns, as the user sees and drags them.
    auto* header = frame->PaneWidget(kParametersView)->findChild<QHeaderView*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->sectionSize(4), kMaxPrmColumnWidth);
    EXPECT_EQ(header->sectionSize(1), kMaxPrmColumnWidth);
    EXPECT_LE(header->length(), 7 * kMaxPrmColumnWidth);
    header->resizeSection(4, 100000);
    EXPECT_EQ(header->sectionSize(4), kMaxPrmColumnWidth) << "nor can a drag make a column wider";
    frame->close();
    app.ExitInstance();
    QSettings ini(options.settingsFile, QSettings::IniFormat);
    EXPECT_EQ(ini.value("State/PrmHdr4").toInt(), kMaxPrmColumnWidth);
    EXPECT_EQ(ini.value("State/PrmHdr1").toInt(), kMaxPrmColumnWidth);
    EXPECT_LE(ini.value("State/WndH").toInt(), screen.height());
}

// A song of many tracks panned to 122, in the first start's layout: the parameters pane's scroll
// bar starts where the Pan column ends, and every digit of the value is drawn left of it.
TEST_F(AppTest, PanDigitsStayLeftOfTheParametersScrollBar) {
    constexpr int kTracks = 40;
    QByteArray smf("MThd\0\0\0\6\0\1", 10);
    smf += char(0), smf += char(kTracks), smf += char(0), smf += char(120);
    const char track[] = {0, char(0xB0), 10, 122, 0, char(0x90), 60, 100, 60, char(0x80), 60, 0, 0, char(0xFF), 0x2F, 0};
    for (int t = 0; t < kTracks; ++t) smf += QByteArray("MTrk\0\0\0", 7) + char(sizeof track) + QByteArray(track, sizeof track);
    const QString many = dir.filePath("many.mid");
    ASSERT_TRUE(testing::WriteFile(many, smf));
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(many)));
    CMainFrame* frame = app.Frame();
    QTest::qWait(50);
    auto* pane = qobject_cast<CPrmView*>(frame->PaneWidget(kParametersView));
    ASSERT_NE(pane, nullptr);
    const QScrollBar* bar = pane->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0) << "not every track fits";
    const int columnsEnd = int(pane->ContentWidth());
    EXPECT_GE(bar->mapTo(pane, QPoint(0, 0)).x(), columnsEnd);
    // Row 1 (not selected): its rightmost drawn pixels are the last digit, right-aligned 4 pixels
    // inside the column, as wide as the font draws a "2".
    const QImage img = pane->grab().toImage();
    const QPoint origin = pane->viewport()->mapTo(pane, QPoint(0, 0));
    const QColor bg = img.pixelColor(origin.x() + columnsEnd - 2, origin.y() + 20 + 10);
    const int digit = QFontMetrics(pane->HeaderCtrl()->font()).horizontalAdvance(QLatin1Char('2'));
    int inked = 0;
    for (int x = columnsEnd - 4 - digit; x < columnsEnd - 4; ++x)
        for (int y = 21; y < 39; ++y) {
            const QPoint at = origin + QPoint(x, y);
            if (img.rect().contains(at) && at.x() < bar->mapTo(pane, QPoint(0, 0)).x() && img.pixelColor(at) != bg)
                ++inked;
        }
    EXPECT_GT(inked, 3) << "the last digit of 122 shows";
    frame->close();
    app.ExitInstance();
}

}  // namespace
}  // namespace qv
