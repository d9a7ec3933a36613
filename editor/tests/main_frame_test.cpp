// Widget tests of the main frame and the application's start-up and shut-down, offscreen.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <array>
#include <csignal>
#include <functional>
#include <optional>
#include <dirent.h>
#include <fstream>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_fixture.h"
#include "document/doc.h"
#include "editor/app/file_names.h"
#include "editor/app/main_frame.h"
#include "editor/app/open_song_dialog.h"
#include "editor/app/pane_placeholder.h"
#include "editor/app/progress_status_bar.h"
#include "editor/app/qsettings_store.h"
#include "editor/app/qv130_app.h"
#include "editor/app/single_instance.h"
#include "editor/app/tempo_factor_ctrl.h"
#include "editor/panes/bar_view.h"
#include "editor/panes/prm_view.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/testing/song_fixture.h"
#include "ui/testing/widget_events.h"
#include "ui/window_layout.h"

namespace qv {
namespace {

// Each test gets a fresh settings file in its own temporary folder, and the global settings are
// reset, so values stored by one test never reach another. Make then builds the frame from
// whatever the test wrote to the store beforehand.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ResetSettingsDefaults();
        store = std::make_unique<QSettingsStore>(dir.filePath("qv.ini"));
    }
    // Builds the frame, connects the app command map to the router, and shows the frame at 800x600
    // unless stored keys say otherwise. It waits for the window to be exposed, so layout work
    // posted from the show has a chance to run.
    void Make() {
        frame = std::make_unique<CMainFrame>(router, *store);
        router.SetTarget(CommandRouter::kApp, &app);
        frame->resize(800, 600);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::processEvents();  // the posted Initial Size and Optimize split
        // A second pass catches work that the first pass posts.
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    std::unique_ptr<QSettingsStore> store;
    CommandRouter router;
    CommandMap app;
    std::unique_ptr<CMainFrame> frame;
};

// The outer splitter holds the top and bottom splitters. Each inner splitter holds two panes,
// placed by their view index.
TEST_F(FrameTest, PanesSitInTheirSplittersByViewIndex) {
    store->WriteInt("State", "Maximized", 0);
    Make();
    EXPECT_EQ(frame->OuterSplitter()->widget(0), frame->TopSplitter());
    EXPECT_EQ(frame->OuterSplitter()->widget(1), frame->BottomSplitter());
    EXPECT_EQ(frame->TopSplitter()->widget(0), frame->PaneWidget(kParametersView));
    EXPECT_EQ(frame->TopSplitter()->widget(1), frame->PaneWidget(kMeasuresView));
    EXPECT_EQ(frame->BottomSplitter()->widget(0), frame->PaneWidget(kNotesView));
    EXPECT_EQ(frame->BottomSplitter()->widget(1), frame->PaneWidget(kControllersView));
    // For every index, View and PaneWidget return the same object, seen through its document-view
    // interface.
    for (int i = 0; i < kDocViewCount; ++i)
        EXPECT_EQ(frame->View(i), dynamic_cast<IDocView*>(frame->PaneWidget(i))) << i;
    EXPECT_TRUE(qobject_cast<CPrmView*>(frame->PaneWidget(kParametersView)));
    EXPECT_TRUE(qobject_cast<CBarView*>(frame->PaneWidget(kMeasuresView)));
}

TEST_F(FrameTest, FirstStartIsMaximizedWithTheOptimalSplit) {
    Make();
    EXPECT_TRUE(frame->isMaximized());
    QApplication::processEvents();
    frame->OnOptimizeSplit();
    // The seven added numbers are the expected column widths of the parameters pane, 446 in all.
    // With a scroll bar 16 pixels wide, for example, the pane gets 462.
    EXPECT_EQ(frame->TopSplitter()->sizes().value(0),
              30 + 128 + 24 + 40 + 128 + 48 + 48 + frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent))
        << "the columns and the parameters pane's scroll bar";
    // The notes pane starts at 149. The controllers pane gets the rest of the splitter, less the
    // handle between them.
    EXPECT_EQ(frame->BottomSplitter()->sizes().value(0), 149);
    EXPECT_EQ(frame->BottomSplitter()->sizes().value(1), frame->BottomSplitter()->height() - 149 -
                                                             frame->BottomSplitter()->handleWidth());
}

// WndX lies far off any screen, so the window is brought back to x = 0 while its stored size is
// kept. A PhrH of -7 gives the notes pane its minimum height instead.
TEST_F(FrameTest, StoredPlacementIsCheckedAgainstTheScreen) {
    store->WriteInt("State", "Maximized", 0);
    store->WriteInt("State", "WndX", 100000);
    store->WriteInt("State", "WndY", -20);
    store->WriteInt("State", "WndW", 640);
    store->WriteInt("State", "WndH", 480);
    store->WriteInt("State", "PhrH", -7);
    Make();
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->pos().x(), 0);
    EXPECT_EQ(frame->size(), QSize(640, 480));
    EXPECT_EQ(frame->BottomSplitter()->sizes().value(0), frame->PaneWidget(kNotesView)->minimumHeight())
        << "a negative pane size keeps the least";
}

// Growing the window must give all the extra room to the second pane of each splitter, while the
// first pane keeps exactly the size it had.
TEST_F(FrameTest, ResizingTheWindowChangesOnlyTheLastPanes) {
    store->WriteInt("State", "Maximized", 0);
    store->WriteInt("State", "WndW", 700);
    store->WriteInt("State", "WndH", 500);
    Make();
    QApplication::processEvents();
    // The three splitters are compared in this order: top, outer, bottom. Their object names label
    // any failure.
    QSplitter* const splitters[] = {frame->TopSplitter(), frame->OuterSplitter(), frame->BottomSplitter()};
    QList<int> before[3];
    for (int i = 0; i < 3; ++i) before[i] = splitters[i]->sizes();
    frame->resize(900, 650);
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        const QList<int> after = splitters[i]->sizes();
        // The combined growth of both panes. The next checks put all of it in the second pane, for
        // example 0 for the first and 200 for the second.
        const int grown = after[0] + after[1] - before[i][0] - before[i][1];
        EXPECT_GT(grown, 0) << splitters[i]->objectName().toStdString();
        EXPECT_EQ(after[0], before[i][0]) << splitters[i]->objectName().toStdString() << ": the first pane kept its size";
        EXPECT_EQ(after[1] - before[i][1], grown) << splitters[i]->objectName().toStdString();
    }
}

// What the user sees of each pane: its height inside the window, scroll bars included.
std::array<int, kDocViewCount> VisibleHeights(const CMainFrame& frame) {
    std::array<int, kDocViewCount> h{};
    for (int i = 0; i < kDocViewCount; ++i) {
        const QWidget* pane = frame.PaneWidget(i);
        const QRect inFrame(pane->mapTo(&frame, QPoint(0, 0)), pane->size());
        h[size_t(i)] = pane->isVisible() ? inFrame.intersected(frame.centralWidget()->geometry()).height() : 0;
    }
    return h;
}

// The least a pane shows: its ruler or header, a few rows, and the scroll bar it carries.
std::array<int, kDocViewCount> LeastHeights(const CMainFrame& frame) {
    const int bar = frame.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    std::array<int, kDocViewCount> h{};
    h[kNotesView] = kMinNotesPaneHeight;
    h[kControllersView] = kMinControllersPaneHeight + bar;
    h[kParametersView] = h[kMeasuresView] = kMinMeasuresPaneHeight + bar;
    return h;
}

// The stored widths and heights come from a screen-sized window but are loaded into a 640x480 one.
// The measures pane falls to kMinPaneExtent, the two bottom panes to their least heights, and the
// measures row takes what remains.
TEST_F(FrameTest, StoredSizesLargerThanTheWindowLeaveEveryPaneItsLeast) {
    store->WriteInt("State", "Maximized", 0);
    store->WriteInt("State", "WndW", 640);
    store->WriteInt("State", "WndH", 480);
    // From a window as large as the screen, which this one is not.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Needed so the stored PrmW is really wider than the 640-wide window.
    ASSERT_GT(screen.width(), 640);
    store->WriteInt("State", "PrmW", screen.width());
    store->WriteInt("State", "BarH", screen.height());
    store->WriteInt("State", "PhrH", 5000);
    Make();
    QApplication::processEvents();
    frame->OnOptimizeSplit();
    const QList<int> top = frame->TopSplitter()->sizes(), outer = frame->OuterSplitter()->sizes(),
                     bottom = frame->BottomSplitter()->sizes();
    const auto least = LeastHeights(*frame);
    EXPECT_EQ(top[1], kMinPaneExtent) << "measures pane";
    EXPECT_EQ(bottom[0], least[kNotesView]) << "notes pane";
    EXPECT_EQ(bottom[1], least[kControllersView]) << "controllers pane";
    // The outer splitter's second part is exactly the two bottom panes plus the handle between
    // them.
    EXPECT_EQ(outer[1], least[kNotesView] + least[kControllersView] + frame->BottomSplitter()->handleWidth());
    EXPECT_GT(outer[0], 100) << "the measures row takes the rest";
}

// A track list or a measures row of a negative or impossible size is damage: the panes take the
// split of a first start, and no pane is lost.
TEST_F(FrameTest, DamagedStoredSplitSizesGiveTheOptimalSplit) {
    // Each call writes a fresh ini file, split1.ini, split2.ini and so on, so no earlier key
    // carries over. It destroys the current frame before replacing the store that frame was built
    // with.
    int run = 0;
    auto sizes = [this, &run](std::optional<int> prmW, std::optional<int> barH) {
        frame.reset();
        store = std::make_unique<QSettingsStore>(dir.filePath(QStringLiteral("split%1.ini").arg(++run)));
        store->WriteInt("State", "Maximized", 0);
        store->WriteInt("State", "WndW", 640);
        store->WriteInt("State", "WndH", 480);
        if (prmW) store->WriteInt("State", "PrmW", *prmW);
        if (barH) store->WriteInt("State", "BarH", *barH);
        Make();
        QApplication::processEvents();
        frame->OnOptimizeSplit();
        return std::make_pair(frame->TopSplitter()->sizes(), frame->OuterSplitter()->sizes());
    };
    // The reference split comes from a file that holds neither key.
    const auto optimal = sizes(std::nullopt, std::nullopt);
    ASSERT_GT(optimal.first.value(0), kMinPaneExtent);
    // The bad values are negative, the least int, zero, one million and the largest int. The least
    // int is written as -2147483647 - 1 because the literal 2147483648 does not fit an int. Each
    // value, with or without a bad BarH, must give the optimal sizes.
    for (int bad : {-1, -2147483647 - 1, 0, 1000000, 2147483647}) {
        EXPECT_EQ(sizes(bad, bad), optimal) << bad;
        EXPECT_EQ(sizes(bad, std::nullopt), optimal) << bad;
    }
    // A believable width such as 150 is taken as stored, not replaced by the optimal split.
    EXPECT_EQ(sizes(150, std::nullopt).first.value(0), 150) << "a plausible size is kept";
}

// Split saved in a large window, then windows of common sizes, at start and while the user
// shrinks the window: every pane keeps its ruler and a few rows in view.
TEST_F(FrameTest, EveryPaneStaysUsableInSmallerWindows) {
    // Three window sizes, each tried at start and by shrinking, make six runs. Each run has its
    // own ini file named from the width and the flag, for example qv13661.ini.
    const QSize sizes[] = {{1920, 1080}, {1366, 768}, {1000, 650}};
    for (const QSize size : sizes) {
        for (bool atStart : {true, false}) {
            SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << (atStart ? " at start" : " resized"));
            store = std::make_unique<QSettingsStore>(dir.filePath(QStringLiteral("qv%1%2.ini").arg(size.width()).arg(atStart)));
            store->WriteInt("State", "Maximized", 0);
            // In the resized case the window starts at 1920x1080 and is shrunk only after the
            // split is made.
            store->WriteInt("State", "WndW", atStart ? size.width() : 1920);
            store->WriteInt("State", "WndH", atStart ? size.height() : 1080);
            // At start, a split saved on a 1600x1000 screen: a tall measures row and notes pane.
            // Otherwise the first start's split of a large window, which then shrinks.
            if (atStart) {
                store->WriteInt("State", "BarH", 720);
                store->WriteInt("State", "PhrH", 180);
            }
            frame.reset();
            frame = std::make_unique<CMainFrame>(router, *store);
            frame->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
            QApplication::processEvents();
            QApplication::processEvents();
            // The offscreen screen may be smaller than these windows; the split is made again in
            // the window the user has.
            frame->resize(atStart ? size : QSize(1920, 1080));
            QApplication::processEvents();
            frame->OnOptimizeSplit();
            QApplication::processEvents();
            if (!atStart) {
                frame->resize(size);
                QApplication::processEvents();
            }
            ASSERT_EQ(frame->size(), size);
            const auto seen = VisibleHeights(*frame), least = LeastHeights(*frame);
            for (int i = 0; i < kDocViewCount; ++i)
                EXPECT_GE(seen[size_t(i)], least[size_t(i)]) << "pane " << i;
            // Parameters and measures share the top row, so their visible heights must match.
            EXPECT_EQ(seen[kParametersView], seen[kMeasuresView]);
        }
    }
}

// Closing writes the placement, the split, the zoom global as it stands at close, and a non-empty
// toolbar state under Bars.
TEST_F(FrameTest, CloseSavesPlacementSplitAndZoom) {
    store->WriteInt("State", "Maximized", 0);
    store->WriteInt("State", "WndX", 10);
    store->WriteInt("State", "WndY", 20);
    store->WriteInt("State", "PrmW", 200);
    Make();
    g_nHZoom = 13;
    frame->close();
    EXPECT_EQ(store->GetInt("State", "Maximized", -1), 0);
    EXPECT_EQ(store->GetInt("State", "WndX", -1), 10);
    EXPECT_EQ(store->GetInt("State", "WndW", -1), 600);
    EXPECT_EQ(store->GetInt("State", "PrmW", -1), 200);
    EXPECT_EQ(store->GetInt("State", "HZoom", -1), 13);
    EXPECT_FALSE(store->GetString("Bars", "State", "").empty());
}

// A minimized window must not overwrite the stored rectangle, so the width of 555 survives
// SaveLayout. The test is skipped on platforms that cannot minimize.
TEST_F(FrameTest, ClosingWhileMinimizedKeepsTheStoredRectangle) {
    store->WriteInt("State", "Maximized", 0);
    store->WriteInt("State", "WndW", 555);
    Make();
    frame->showMinimized();
    QApplication::processEvents();
    if (!frame->isMinimized()) GTEST_SKIP() << "the platform cannot minimize";
    frame->SaveLayout();
    EXPECT_EQ(store->GetInt("State", "Maximized", -1), 1);
    EXPECT_EQ(store->GetInt("State", "WndW", -1), 555);
}

// Six toolbars exist. The playback bar may dock only at the top or bottom, the measures bar starts
// at the top and the controllers bar at the bottom, and the tempo control lives on the playback
// bar. The phrases toggle hides and shows its bar, and its check mark follows after each command.
TEST_F(FrameTest, ToolbarsAndTheirToggles) {
    Make();
    const int ids[] = {IDR_MAIN_BAR,        IDR_PLAYBACK_BAR, IDR_PHRASES_BAR,
                       IDR_CONTROLLERS_BAR, IDR_MEASURES_BAR, IDR_EDIT_BAR};
    for (int id : ids) ASSERT_NE(frame->Toolbar(id), nullptr) << id;
    EXPECT_EQ(frame->Toolbar(IDR_PLAYBACK_BAR)->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    EXPECT_EQ(frame->toolBarArea(frame->Toolbar(IDR_MEASURES_BAR)), Qt::TopToolBarArea);
    EXPECT_EQ(frame->toolBarArea(frame->Toolbar(IDR_CONTROLLERS_BAR)), Qt::BottomToolBarArea);
    EXPECT_NE(frame->Toolbar(IDR_PLAYBACK_BAR)->findChild<CTempoFactorCtrl*>(), nullptr);

    frame->RefreshCommandStates();
    QAction* toggle = frame->Action(ID_VIEW_PHRASES_BAR);
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    toggle->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(frame->Toolbar(IDR_PHRASES_BAR)->isHidden());
    EXPECT_FALSE(toggle->isChecked()) << "the check follows the bar after the command";
    frame->SendCommand(ID_VIEW_PHRASES_BAR);
    QApplication::processEvents();
    EXPECT_FALSE(frame->Toolbar(IDR_PHRASES_BAR)->isHidden());
    EXPECT_TRUE(toggle->isChecked());
}

// A command is enabled only when a handler exists and its update callback allows it. Cut has no
// handler, and its action may not exist at all, hence the null test. After InitialUpdate and one
// loop pass, Copy becomes enabled and its trigger reaches the handler once.
TEST_F(FrameTest, CommandsWithoutAHandlerAreDisabledAndStatesFollowTheDocument) {
    bool songPresent = false;
    int copies = 0;
    CommandMap doc;
    doc.On(ID_EDIT_COPY, [&](int) { ++copies; }, [&](CmdUI& ui) { ui.enabled = songPresent; });
    router.SetTarget(CommandRouter::kDocument, &doc);
    Make();
    frame->RefreshCommandStates();
    EXPECT_FALSE(frame->Action(ID_EDIT_COPY)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_EDIT_CUT) && frame->Action(ID_EDIT_CUT)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_HELP_FINDER)->isEnabled());
    songPresent = true;
    frame->View(kParametersView)->InitialUpdate();  // the document tells a pane about the new song
    QApplication::processEvents();
    EXPECT_TRUE(frame->Action(ID_EDIT_COPY)->isEnabled());
    frame->Action(ID_EDIT_COPY)->trigger();
    EXPECT_EQ(copies, 1);
}

// Begin sets the maximum and each Step adds one. PostEnd queues the reset to 0, so the value still
// reads 7 until the loop runs.
TEST_F(FrameTest, ProgressFillsAndEmptiesOnlyAfterReturningToTheLoop) {
    Make();
    CProgressStatusBar* bar = frame->StatusBar();
    IProgress& progress = *bar;
    progress.Begin(7);
    for (int i = 0; i < 7; ++i) progress.Step();
    EXPECT_EQ(bar->ProgressBar()->maximum(), 7);
    EXPECT_EQ(bar->ProgressBar()->value(), 7);
    progress.PostEnd();
    EXPECT_EQ(bar->ProgressBar()->value(), 7) << "the end is queued";
    QApplication::processEvents();
    EXPECT_EQ(bar->ProgressBar()->value(), 0);

    progress.Begin(70000);
    progress.Step();
    // 70000 is above 65535, so a maximum kept in 16 bits would fail here.
    EXPECT_EQ(bar->ProgressBar()->maximum(), 70000) << "no 16-bit range";
    bar->OnProgress(2);
    bar->OnProgress(1);
    bar->OnProgress(9, 5);
    // After these three calls the value is 1 and the maximum is still 70000, so the two-argument
    // call changed neither.
    EXPECT_EQ(bar->ProgressBar()->value(), 1);
    EXPECT_EQ(bar->ProgressBar()->maximum(), 70000);
}

// The handler covers the range ID_TEMPO_05 to ID_TEMPO_20. On a 40x24 control, presses on the
// caption, on the current button and past the last button post nothing. A press at x = 35 selects
// index 4 and posts ID_TEMPO_20, which arrives only after the loop runs.
TEST_F(FrameTest, TempoControlPostsOnlyForANewButton) {
    std::vector<int> posted;
    app.On(ID_TEMPO_05, ID_TEMPO_20, [&](int id) { posted.push_back(id); });
    Make();
    CTempoFactorCtrl* tempo = frame->TempoControl();
    tempo->resize(40, 24);
    testing::Press(tempo, {20, 5});  // caption
    testing::Press(tempo, {17, 18});  // the current button (x1.0)
    testing::Press(tempo, {45, 18});  // past the last button
    QApplication::processEvents();
    EXPECT_TRUE(posted.empty());
    testing::Press(tempo, {35, 18});
    EXPECT_EQ(tempo->TempoIndex(), 4);
    EXPECT_TRUE(posted.empty()) << "posted, not sent";
    QApplication::processEvents();
    EXPECT_EQ(posted, std::vector<int>{ID_TEMPO_20});
    EXPECT_EQ(tempo->ToolTipText(), "Tempo x2.0");
    frame->SetTempoIndex(0);
    EXPECT_EQ(tempo->TempoIndex(), 0);
}

// Ctrl+Z and Alt+Backspace both reach the undo handler, giving 2. F6 must move the focus to the
// next pane, and Shift+F6 back, without ever reaching ID_QUANTIZING, whose handler fails the test.
TEST_F(FrameTest, AcceleratorsReachTheRouterAndF6MovesToTheNextPane) {
    int undos = 0;
    app.On(ID_EDIT_UNDO, [&](int) { ++undos; });
    app.On(ID_QUANTIZING, [&](int) { ADD_FAILURE() << "F6 is the pane key"; });
    Make();
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get())) GTEST_SKIP() << "no active window on this platform";
    frame->PaneWidget(kParametersView)->setFocus();
    QTest::keyClick(frame->PaneWidget(kParametersView), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(frame->PaneWidget(kParametersView), Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(undos, 2);
    QTest::keyClick(frame->PaneWidget(kParametersView), Qt::Key_F6);
    EXPECT_TRUE(frame->PaneWidget(kMeasuresView)->hasFocus());
    QTest::keyClick(frame->PaneWidget(kMeasuresView), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(frame->PaneWidget(kParametersView)->hasFocus());
}

// The key a menu text names after its tab, as the keyboard sends it ("Gray+" is the keypad's plus).
QKeyCombination HintKey(const QString& hint) {
    QString text = hint;
    text.replace("Gray+", "Num++").replace("Gray-", "Num+-");
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    return seq.isEmpty() ? QKeyCombination() : seq[0];
}

// View > Zoom shows each item's key at the right of its text, as the other menus do.
TEST_F(FrameTest, ZoomItemsShowTheirKeys) {
    Make();
    QMenu* zoom = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->text() == "&View")
            for (QAction* a : top->menu()->actions())
                if (a->menu() && a->text() == "Zoom") zoom = a->menu();
    ASSERT_NE(zoom, nullptr);
    zoom->popup(frame->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zoom));
    const QImage shot = zoom->grab().toImage();
    const QFontMetrics fm(zoom->font());
    // The keys stand in a column as wide as the widest of them, at the menu's right.
    int column = 0;
    for (QAction* a : zoom->actions())
        if (a->text().contains('\t')) column = std::max(column, fm.horizontalAdvance(a->text().section('\t', 1)));
    int hinted = 0;
    for (QAction* a : zoom->actions()) {
        const int tab = a->text().indexOf('\t');
        if (tab < 0) continue;
        ++hinted;
        const QString label = a->text().left(tab), hint = a->text().mid(tab + 1);
        const QRect item = zoom->actionGeometry(a);
        // Each item must be wide enough for its label and its hint side by side.
        EXPECT_GE(item.width(), fm.horizontalAdvance(label) + fm.horizontalAdvance(hint)) << hint.toStdString();
        // Ink in the key column.
        const QColor bg = shot.pixelColor(item.right() - 1, item.top() + 1);
        int ink = 0;
        // Scanning starts 12 pixels left of the key column. More than 10 pixels that differ from
        // the background count as a drawn key.
        for (int x = item.right() - column - 12; x < item.right(); ++x)
            for (int y = item.top(); y <= item.bottom(); ++y) ink += shot.pixelColor(x, y) != bg;
        EXPECT_GT(ink, 10) << hint.toStdString() << " is not shown";
    }
    // Six Zoom items carry keys; any other count means items were lost or added.
    EXPECT_EQ(hinted, 6);
    zoom->hide();
}

// The pane that has the focus, after a click or F6, shows a frame along its edges; no other does.
TEST_F(FrameTest, TheFocusedPaneShowsAFrame) {
    store->WriteInt("State", "Maximized", 0);
    Make();
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get())) GTEST_SKIP() << "no active window on this platform";
    const QColor mark = frame->palette().color(QPalette::Highlight);
    // The middle of each edge of a pane's scrolled area, as the window shows it.
    auto framed = [&](const QImage& shot, int index) {
        const auto* pane = qobject_cast<QAbstractScrollArea*>(frame->PaneWidget(index));
        const QRect r(pane->viewport()->mapTo(frame.get(), QPoint(0, 0)), pane->viewport()->size());
        int onMark = 0;
        for (const QPoint at : {QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
                                QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom())})
            onMark += shot.pixelColor(at) == mark;
        return onMark;
    };
    // The F6 cycle order. Starting from notes, which is position 2, step s focuses order[(2 + s) %
    // 4]: notes, controllers, parameters, measures, then notes again, so the wrap-around is
    // checked too.
    const int order[] = {kParametersView, kMeasuresView, kNotesView, kControllersView};
    for (const QSize size : {QSize(1000, 650), QSize(1366, 768)}) {
        frame->resize(size);
        QApplication::processEvents();
        QWidget* notes = frame->PaneWidget(kNotesView);
        QTest::mouseClick(qobject_cast<QAbstractScrollArea*>(notes)->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
        ASSERT_TRUE(notes->hasFocus()) << "a click gives the pane the focus";
        for (int step = 0; step < 5; ++step) {
            if (step) QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QApplication::processEvents();
            const int focused = order[(2 + step) % 4];
            ASSERT_TRUE(frame->PaneWidget(focused)->hasFocus()) << step;
            const QImage shot = frame->grab().toImage();
            for (int i = 0; i < kDocViewCount; ++i)
                EXPECT_EQ(framed(shot, i), i == focused ? 4 : 0) << "pane " << i << " after " << step << " F6";
        }
    }
}

// Every menu item that shows a key after its tab gets a recording handler. Pressing that key on
// the notes pane must run exactly that one command. Stop is left out because it shows the same key
// as play.
TEST_F(FrameTest, EveryKeyThatAMenuItemShowsRunsThatItem) {
    Make();
    std::vector<int> ran;
    std::vector<std::pair<int, QString>> hinted;
    for (const int id : MenuCommandIds()) {
        QAction* a = frame->Action(id);
        ASSERT_NE(a, nullptr) << id;
        const int tab = a->text().indexOf('\t');
        // Space plays and stops by turns: the Stop item shows it too.
        if (tab < 0 || id == ID_STOP) continue;
        hinted.emplace_back(id, a->text().mid(tab + 1));
        app.On(id, [&ran](int i) { ran.push_back(i); });
    }
    // More than 20 hinted items guards against a loop that found none and so proved nothing.
    ASSERT_GT(hinted.size(), 20u);
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get())) GTEST_SKIP() << "no active window on this platform";
    QWidget* pane = frame->PaneWidget(kNotesView);
    for (const auto& [id, hint] : hinted) {
        pane->setFocus();
        ran.clear();
        const QKeyCombination key = HintKey(hint);
        ASSERT_NE(key.key(), Qt::Key(0)) << hint.toStdString();
        QTest::keyClick(pane, key.key(), key.keyboardModifiers());
        QApplication::processEvents();  // the pane keys are posted
        EXPECT_EQ(ran, std::vector<int>{id}) << frame->Action(id)->text().toStdString();
    }
}

using testing::AppTest;
using testing::BoxCloser;

using testing::ReaderReadsTinySong;

TEST_F(AppTest, StartsOnTheSongAndShutDownWritesTheSettings) {
    // These tests need to read a real song file and are skipped when the build cannot.
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    QTemporaryDir elsewhere;
    QSettings(options.settingsFile, QSettings::IniFormat).setValue("State/Dir", elsewhere.path());
    {
        CQV130App app(options);
        ASSERT_TRUE(app.InitInstance(Args(song)));
        EXPECT_TRUE(app.StartupFinished());
        EXPECT_TRUE(app.Document()->m_bSongPresent);
        EXPECT_TRUE(app.Frame()->windowTitle().startsWith("song.mid"));
        // A song named at start moves the File > Open folder to the song's folder, even though
        // another folder was stored.
        EXPECT_EQ(g_szLastDir, dir.path().toStdString()) << "File > Open starts in the song's folder, not the stored one";
        g_nGrid2 = 4;
        app.Frame()->close();
        app.ExitInstance();
    }
    QSettings ini(options.settingsFile, QSettings::IniFormat);
    EXPECT_EQ(ini.value("State/Grid2").toInt(), 4);
    EXPECT_EQ(ini.value("State/Dir").toString(), dir.path());
    EXPECT_TRUE(ini.value("Recent File List/File1").toString().endsWith("song.mid"));

    // The globals are reset so that the values checked on the second start can only come from the
    // file the first one wrote.
    ResetSettingsDefaults();
    CQV130App again(options);
    ASSERT_TRUE(again.InitInstance(Args(QString())));
    EXPECT_EQ(g_nGrid2, 4);
    EXPECT_EQ(g_szLastDir, dir.path().toStdString());
    EXPECT_FALSE(again.Document()->m_bSongPresent);
    again.ExitInstance();
}

// A file that cannot be read shows a box with the Warning icon, leaves no song loaded, and still
// lets start-up finish.
TEST_F(AppTest, AFileThatCannotBeOpenedLeavesAnEmptyDocument) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    const QString bad = dir.filePath("bad.mid");
    ASSERT_TRUE(testing::WriteFile(bad, "not a midi file"));
    BoxCloser closer;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(bad)));
    EXPECT_GE(closer.closed, 1) << "the import message was shown";
    ASSERT_FALSE(closer.icons.empty());
    EXPECT_EQ(closer.icons[0], QMessageBox::Warning) << "an import error is a plain box";
    EXPECT_FALSE(app.Document()->m_bSongPresent);
    EXPECT_TRUE(app.StartupFinished());
    app.ExitInstance();
}

// Exactly one box is expected, with the Critical icon, and no song is loaded.
TEST_F(AppTest, ASongTooLongToShowIsRefusedWithTheStopSign) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    // One track whose end stands 0x0FFFFFFF ticks in, far past the longest song.
    const QByteArray longSong = QByteArray::fromHex("4d546864000000060000000100604d54726b00000007ffffff7fff2f00");
    const QString file = dir.filePath("long.mid");
    ASSERT_TRUE(testing::WriteFile(file, longSong));
    BoxCloser closer;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(file)));
    ASSERT_EQ(closer.icons.size(), 1u);
    EXPECT_EQ(closer.icons[0], QMessageBox::Critical);
    EXPECT_FALSE(app.Document()->m_bSongPresent);
    app.ExitInstance();
}

// Insert and backslash in the notes pane place markers that are saved on the track's channel.
TEST_F(AppTest, PhraseKeysInTheNotesPaneSaveMarkersOnTheTracksChannel) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    // Format 1, one track whose note plays on channel 3.
    const QByteArray third = QByteArray::fromHex("4d546864000000060001000100784d54726b0000000c00923c6478823c0000ff2f00");
    const QString file = dir.filePath("third.mid");
    ASSERT_TRUE(testing::WriteFile(file, third));
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(file)));
    CQV130Doc* doc = app.Document();
    ASSERT_TRUE(doc->m_bSongPresent);
    doc->SelectTrack(kSelectOnly, 0);
    QWidget* pane = app.Frame()->PaneWidget(kNotesView);
    pane->setFocus();
    // m_nSongPtr is set directly so the two keys place their markers at positions 0 and 60.
    doc->m_nSongPtr = 0;
    QTest::keyClick(pane, Qt::Key_Insert);
    QTest::qWait(50);  // the key posts its command
    doc->m_nSongPtr = 60;
    QTest::keyClick(pane, Qt::Key_Backslash);
    QTest::qWait(50);
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc->BuildFileImage(&image));
    const QByteArray bytes(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("b23200"))) << "phrase begin on channel 3";
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("b2327f"))) << "phrase end on channel 3";
    EXPECT_FALSE(bytes.contains(QByteArray::fromHex("b03200")));
    EXPECT_FALSE(bytes.contains(QByteArray::fromHex("b0327f")));
    app.ExitInstance();
}

// The settings file is removed after the first instance closes, so any write by the second would
// recreate it. The second start, given a song, returns false.
TEST_F(AppTest, ASecondStartRaisesTheFirstAndTouchesNoSettings) {
    CQV130App first(options);
    ASSERT_TRUE(first.InitInstance(Args(QString())));
    first.ExitInstance();  // settings written once by the first
    QFile::remove(options.settingsFile);

    CQV130App second(options);
    EXPECT_FALSE(second.InitInstance(Args(song)));
    second.ExitInstance();
    EXPECT_FALSE(QFile::exists(options.settingsFile)) << "the second start wrote settings";
}

TEST_F(AppTest, SaveAsAsksBeforeReplacingTheFileTheTypedNameBecomes) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    // The user types "song" in a folder that holds song.mid, then agrees to replace it.
    QStringList asked;
    QTimer driver;
    // Polled every 20 ms. The file dialog gets the name "song" and a queued accept; a message box
    // is recorded and answered Yes if it offers Yes, otherwise cancelled.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            // Typed into the name field: selectFile leaves the field alone once it has the focus,
            // which on a busy machine it may have before the first tick.
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            if (name->text().isEmpty()) name->setText("song");
            // Queued: the replace question then shows outside this timer's slot.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked << box->text();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
            else box->done(QMessageBox::Cancel);
        }
    });
    driver.start(20);
    app.Frame()->Action(ID_FILE_SAVE_AS)->trigger();
    driver.stop();
    // Exactly one question, naming song.mid, shows that the typed name gained its extension before
    // the check. No file named plain "song" may appear.
    ASSERT_EQ(asked.size(), 1) << "song.mid was replaced without asking";
    EXPECT_TRUE(asked[0].contains("song.mid")) << asked[0].toStdString();
    EXPECT_EQ(app.Document()->PathName(), dir.filePath("song.mid").toStdString());
    EXPECT_FALSE(QFile::exists(dir.filePath("song")));
    app.ExitInstance();
}

// Collects the bracketed section headers of the ini written at shut-down. Each manual table row
// whose last cell reads "when QV30 closes" names a section that must be among them. At least 3
// matches shows the pattern found the table at all.
TEST_F(AppTest, TheManualNamesTheSectionsTheSettingsFileHolds) {
    {
        CQV130App app(options);
        ASSERT_TRUE(app.InitInstance(Args(song)));
        app.Frame()->close();
        app.ExitInstance();
    }
    QFile ini(options.settingsFile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QStringList inFile;
    for (const QByteArray& line : ini.readAll().split('\n'))
        if (line.startsWith('[')) inFile << QString::fromUtf8(line.trimmed());
    QFile manual(QStringLiteral(QV_SOURCE_DIR "/resources/help/start.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    // Every section the manual says is written at shut-down, under the name it gives.
    static const QRegularExpression row(R"(<tr><td><code>(\[[^]]+\])</code></td>.*<td>when QV30 closes</td></tr>)");
    int named = 0;
    for (auto m = row.globalMatch(QString::fromUtf8(manual.readAll())); m.hasNext(); ++named) {
        const QString section = m.next().captured(1);
        EXPECT_TRUE(inFile.contains(section))
            << section.toStdString() << " is not in " << inFile.join(' ').toStdString();
    }
    EXPECT_GE(named, 3) << "the manual's table of sections was not found";
}

// Songs ending in .midi, .kar, .MID and .mid must all be listed at once, so the match ignores
// case, while notes.txt is left out. Entries ending in '/' are folders and are skipped. The dialog
// is then used to open two.midi.
TEST_F(AppTest, TheOpenDialogShowsEverySongNameAtOnce) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    for (const char* name : {"two.midi", "three.kar", "FOUR.MID"})
        ASSERT_TRUE(testing::WriteFile(dir.filePath(name), testing::TinySong()));
    ASSERT_TRUE(testing::WriteFile(dir.filePath("notes.txt"), "not a song"));
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    QStringList shown;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* files = qobject_cast<COpenSongDialog*>(QApplication::activeModalWidget());
        if (!files) return;
        QAbstractItemView* list = files->List();
        QStringList names;
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
            const QString name = list->model()->index(r, 0, list->rootIndex()).data().toString();
            if (!name.endsWith('/')) names << name;  // folders are always listed
        }
        driver.stop();
        shown = names;
        files->NameField()->setText("two.midi");
        files->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    driver.start(20);
    app.Frame()->Action(ID_FILE_OPEN)->trigger();
    driver.stop();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"FOUR.MID", "song.mid", "three.kar", "two.midi"}));
    EXPECT_EQ(app.Document()->PathName(), dir.filePath("two.midi").toStdString());
    app.ExitInstance();
}

// A recent entry that fails to open is removed from the list, and the dialog folder stays empty.
// The song then moves to the first entry, so the same action opens it and moves the folder.
TEST_F(AppTest, ARecentFileThatFailsToOpenLeavesTheList) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    const QString gone = dir.filePath("gone.mid");
    {
        QSettings ini(options.settingsFile, QSettings::IniFormat);
        ini.setValue("Recent File List/File1", gone);
        ini.setValue("Recent File List/File2", song);
    }
    BoxCloser closer;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(QString())));
    ASSERT_EQ(app.Frame()->RecentFiles(), (QStringList{gone, song}));
    app.Frame()->Action(ID_FILE_MRU_FIRST)->trigger();
    EXPECT_EQ(closer.closed, 1) << "the open failure was shown";
    EXPECT_EQ(app.Frame()->RecentFiles(), QStringList{song});
    EXPECT_EQ(g_szLastDir, "") << "a failed open does not move the dialog folder";
    app.Frame()->Action(ID_FILE_MRU_FIRST)->trigger();
    EXPECT_TRUE(app.Document()->m_bSongPresent);
    EXPECT_EQ(app.Frame()->RecentFiles(), QStringList{song});
    EXPECT_EQ(g_szLastDir, dir.path().toStdString()) << "the recent file's folder is where File > Open starts";
    app.ExitInstance();
}

// A truncated file, the first 10 bytes of a song, and a missing one each show a failure box. They
// leave the title, the Save state, the notes pane's track and the document path as they were. The
// entry is looked up anew each time because failures remove entries from the list.
TEST_F(AppTest, AFailedOpenKeepsTheOpenSongItsTitleAndItsPanes) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    const QString truncated = dir.filePath("truncated.mid");
    ASSERT_TRUE(testing::WriteFile(truncated, testing::TinySong().left(10)));
    const QString gone = dir.filePath("gone.mid");
    {
        QSettings ini(options.settingsFile, QSettings::IniFormat);
        ini.setValue("Recent File List/File1", truncated);
        ini.setValue("Recent File List/File2", gone);
    }
    BoxCloser closer;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    const QString title = app.Frame()->windowTitle();
    ASSERT_TRUE(title.startsWith("song.mid"));
    ASSERT_EQ(app.Frame()->View(kNotesView)->CurrentTrack(), 0);
    for (const QString& bad : {truncated, gone}) {
        const int shown = closer.closed;
        const int entry = int(app.Frame()->RecentFiles().indexOf(bad));
        ASSERT_GE(entry, 0) << bad.toStdString();
        app.Frame()->Action(ID_FILE_MRU_FIRST + entry)->trigger();
        EXPECT_EQ(closer.closed, shown + 1) << "the failure was shown for " << bad.toStdString();
        QApplication::processEvents();
        app.Frame()->RefreshCommandStates();
        EXPECT_EQ(app.Frame()->windowTitle(), title) << bad.toStdString();
        EXPECT_TRUE(app.Frame()->Action(ID_FILE_SAVE)->isEnabled()) << bad.toStdString();
        EXPECT_EQ(app.Frame()->View(kNotesView)->CurrentTrack(), 0) << "the notes pane still shows the track";
        EXPECT_EQ(app.Document()->PathName(), song.toStdString());
    }
    app.ExitInstance();
}

TEST(SingleInstance, TheSecondAsksTheFirstToComeForward) {
    // The process id in the name keeps test runs that happen at the same time apart.
    const QString name = QStringLiteral("qv30-single-%1").arg(QCoreApplication::applicationPid());
    CSingleInstance first(name);
    ASSERT_FALSE(first.AnotherIsRunning());
    int requests = 0;
    QObject::connect(&first, &CSingleInstance::activationRequested, [&] { ++requests; });
    CSingleInstance second(name);
    EXPECT_TRUE(second.AnotherIsRunning());
    // The first instance must receive exactly one activation request within 3 seconds.
    EXPECT_TRUE(testing::WaitFor([&] { return requests == 1; }, 3000));
}

TEST(SingleInstance, TheSocketLivesInTheUsersRuntimeFolder) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The runtime folder is made owner-only, mode 0700. The socket must appear in it as
    // qv30-editor- followed by the display tag.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        CSingleInstance first;
        EXPECT_FALSE(first.AnotherIsRunning());
        EXPECT_TRUE(QFileInfo(runtime.filePath("qv30-editor-" + CSingleInstance::DisplayTag())).exists())
            << first.DefaultName().toStdString();
        CSingleInstance second;
        EXPECT_TRUE(second.AnotherIsRunning());
    }
    // The original value is put back, or unset if there was none.
    if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved);
}

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    const char* name;
    QByteArray saved;
    ScopedEnv(const char* n, const QByteArray& value) : name(n), saved(qgetenv(n)) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    void Set(const QByteArray& value) const { qputenv(name, value); }
    ~ScopedEnv() {
        if (saved.isNull()) qunsetenv(name);
        else qputenv(name, saved);
    }
};

// Without a runtime folder the name lies in a folder of this user's alone; one that others may
// write, a link, or one that another user made first is not taken.
TEST(SingleInstance, WithoutARuntimeFolderTheNameStaysInAFolderOfTheUsersOwn) {
    QTemporaryDir tmp, cache;
    ASSERT_TRUE(tmp.isValid() && cache.isValid());
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnv temp("TMPDIR", tmp.path().toLocal8Bit());
    const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString own = tmp.path() + "/qv30-" + QString::number(::getuid());
    EXPECT_TRUE(CSingleInstance::DefaultName().startsWith(own + "/")) << CSingleInstance::DefaultName().toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(own.toLocal8Bit().constData(), &st), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        CSingleInstance first;
        EXPECT_FALSE(first.AnotherIsRunning());
        CSingleInstance second;
        EXPECT_TRUE(second.AnotherIsRunning());
    }
    const QByteArray path = own.toLocal8Bit();
    auto squat = [&](const std::function<void()>& make) {
        // Both removals are done so that a folder, a link or a file left by the previous case is
        // gone.
        QDir(own).removeRecursively();
        ::unlink(path.constData());
        make();
        const QString name = CSingleInstance::DefaultName();
        EXPECT_FALSE(name.startsWith(own + "/")) << name.toStdString();
        EXPECT_TRUE(name.isEmpty() || name.startsWith(cache.path() + "/")) << name.toStdString();
    };
    squat([&] {
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    });
    squat([&] { ASSERT_EQ(::symlink(cache.path().toLocal8Bit().constData(), path.constData()), 0); });
    if (::geteuid() == 0) {
        squat([&] {
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
            ASSERT_EQ(::chown(path.constData(), 61234, 61234), 0);
        });
    }
    ::unlink(path.constData());
    QDir(own).removeRecursively();
}

// Different DISPLAY values keep editors apart. ":71.0" names another screen of ":71", so it
// reaches the first instance. A later start on ":72" reaches the second, and the first's count
// stays at 1.
TEST(SingleInstance, AnEditorOnAnotherDisplayStartsOnItsOwn) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray());
    const ScopedEnv display("DISPLAY", ":71");
    CSingleInstance first;
    ASSERT_FALSE(first.AnotherIsRunning());
    int raisedFirst = 0, raisedSecond = 0;
    QObject::connect(&first, &CSingleInstance::activationRequested, [&] { ++raisedFirst; });

    display.Set(":72");
    CSingleInstance second;
    EXPECT_FALSE(second.AnotherIsRunning()) << "the editor on :71 answered a start on :72";
    QObject::connect(&second, &CSingleInstance::activationRequested, [&] { ++raisedSecond; });

    display.Set(":71.0");  // another screen of the first display
    CSingleInstance third;
    EXPECT_TRUE(third.AnotherIsRunning());
    EXPECT_TRUE(testing::WaitFor([&] { return raisedFirst == 1; }, 3000));
    display.Set(":72");
    CSingleInstance fourth;
    EXPECT_TRUE(fourth.AnotherIsRunning());
    EXPECT_TRUE(testing::WaitFor([&] { return raisedSecond == 1; }, 3000));
    EXPECT_EQ(raisedFirst, 1);

    // Without a display the login session tells the editors apart.
    const ScopedEnv noDisplay("DISPLAY", QByteArray());
    // Objects are destroyed in reverse order, so this one restores ":72" before display restores
    // the original value.
    const ScopedEnv session("XDG_SESSION_ID", "c7");
    EXPECT_EQ(CSingleInstance::DisplayTag(), "session-c7");
}

// A relative name with a space, a percent sign and non-ASCII letters arrives resolved against the
// second start's current folder, followed by one activation.
TEST(SingleInstance, ASecondStartHandsItsFileToTheFirst) {
    const QString name = QStringLiteral("qv30-open-%1").arg(QCoreApplication::applicationPid());
    CSingleInstance first(name);
    ASSERT_FALSE(first.AnotherIsRunning());
    QStringList opened;
    int raised = 0;
    QObject::connect(&first, &CSingleInstance::openRequested, [&](const QString& f) { opened << f; });
    QObject::connect(&first, &CSingleInstance::activationRequested, [&] { ++raised; });
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("my songs/50% Über.mid"));
    CSingleInstance second(name);
    EXPECT_TRUE(second.AnotherIsRunning(QStringLiteral("my songs/50% Über.mid")));
    ASSERT_TRUE(testing::WaitFor([&] { return opened.size() == 1; }, 3000));
    EXPECT_EQ(opened[0], file) << "relative to the second start's folder";
    EXPECT_EQ(raised, 1);
}

// The second start, given a song, returns false. Within 5 seconds the song opens in the first
// instance, and its folder becomes the dialog folder.
TEST_F(AppTest, ASecondStartWithAFileOpensItInTheFirst) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    CQV130App first(options);
    ASSERT_TRUE(first.InitInstance(Args(QString())));
    ASSERT_FALSE(first.Document()->m_bSongPresent);
    {
        CQV130App second(options);
        EXPECT_FALSE(second.InitInstance(Args(song)));
        second.ExitInstance();
    }
    EXPECT_TRUE(testing::WaitFor([&] { return first.Document()->m_bSongPresent; }, 5000));
    EXPECT_EQ(first.Document()->PathName(), song.toStdString());
    EXPECT_TRUE(first.Frame()->windowTitle().startsWith("song.mid"));
    EXPECT_EQ(g_szLastDir, dir.path().toStdString());
    first.ExitInstance();
}

TEST(FileNames, BytesThatAreNotUtf8SurviveTheTripThroughText) {
    // Invalid UTF-8 bytes, an overlong form, an encoded surrogate and a cut-off sequence must all
    // come back as the same bytes. Valid UTF-8 decodes just as QString::fromUtf8 would.
    for (const std::string name : {"/tmp/song\xE9.mid", "/a/\xC3\xA9t\xC3\xA9.mid", "/x/\xF0\x9F\x8E\xB5 \xFF\xC0\x80.mid",
                                   "/o/\xED\xA0\x80 surrogate", "/e/\xE2\x82 cut"}) {
        const QString text = FileNameToQString(name);
        EXPECT_EQ(FileNameToBytes(text), name);
    }
    EXPECT_EQ(FileNameToQString("/a/\xC3\xA9.mid"), QString::fromUtf8("/a/\xC3\xA9.mid"));
    EXPECT_EQ(FolderOfFileName("/a/b/c.mid"), "/a/b");
    // A file at the root gives "/", not an empty folder.
    EXPECT_EQ(FolderOfFileName("/c.mid"), "/");
}

// The temporary folder cannot remove a name that is not UTF-8 itself.
struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing inside a destructor.
        std::filesystem::remove_all(path, ignored);
    }
};

// A song whose name is not UTF-8, opened by a second start's hand-over and saved: the one file is
// written again, under its own name, and nothing appears beside it.
TEST_F(AppTest, ANameThatIsNotUtf8IsOpenedAndSavedUnderItsOwnBytes) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    const std::string folder = dir.path().toStdString() + "/songs";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const RemovedAtEnd removed{folder};
    const std::string name = folder + "/song\xE9.mid";
    const QByteArray tiny = testing::TinySong();
    std::ofstream(name, std::ios::binary).write(tiny.constData(), tiny.size());
    auto names = [&] {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') out.emplace_back(e->d_name);
            ::closedir(d);
        }
        return out;
    };
    CQV130App first(options);
    ASSERT_TRUE(first.InitInstance(Args(QString())));
    {
        CQV130App second(options);
        CommandLine cl;
        cl.file = name;
        cl.showSplash = false;
        EXPECT_FALSE(second.InitInstance(cl));
        second.ExitInstance();
    }
    ASSERT_TRUE(testing::WaitFor([&] { return first.Document()->m_bSongPresent; }, 5000));
    EXPECT_EQ(first.Document()->PathName(), name);
    EXPECT_EQ(g_szLastDir, folder);
    ASSERT_EQ(::truncate(name.c_str(), 0), 0);
    first.Document()->SetModifiedFlag();
    first.Frame()->RefreshCommandStates();
    ASSERT_TRUE(first.Frame()->Action(ID_FILE_SAVE)->isEnabled());
    first.Frame()->Action(ID_FILE_SAVE)->trigger();
    EXPECT_FALSE(first.Document()->IsModified());
    EXPECT_EQ(names(), std::vector<std::string>{"song\xE9.mid"});
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0) << "the save went to another name";
    first.ExitInstance();
}

// File > Open lists a song whose name is not UTF-8 and opens it under its own bytes; folders are
// entered and left by their entries.
TEST_F(AppTest, FileOpenShowsAndOpensANameThatIsNotUtf8) {
    if (!ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    const std::string folder = dir.path().toStdString() + "/sub\xFF";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const RemovedAtEnd removed{folder};
    const std::string name = folder + "/song\xE9.mid";
    const QByteArray tiny = testing::TinySong();
    std::ofstream(name, std::ios::binary).write(tiny.constData(), tiny.size());
    std::ofstream(folder + "/notes.txt") << "not a song";
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(QString())));
    // The dialog starts in dir, so the non-UTF-8 folder is among the first listing.
    g_szLastDir = dir.path().toStdString();
    std::vector<QStringList> seen;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* open = qobject_cast<COpenSongDialog*>(QApplication::activeModalWidget());
        if (!open) return;
        QStringList texts;
        for (int i = 0; i < open->List()->count(); ++i) texts << open->List()->item(i)->text();
        seen.push_back(texts);
        // Into the folder, then the song: each chosen and taken with Enter.
        const QString want = seen.size() == 1 ? QString::fromUtf8("sub\xFF/") : QString::fromUtf8("song\xE9.mid");
        for (int i = 0; i < open->List()->count(); ++i) {
            if (open->List()->item(i)->text() != want) continue;
            open->List()->setFocus();
            open->List()->setCurrentItem(open->List()->item(i));
            QTest::keyClick(open->List(), Qt::Key_Return);
            break;
        }
    });
    driver.start(20);
    app.Frame()->Action(ID_FILE_OPEN)->trigger();
    driver.stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].contains(QString::fromUtf8("sub\xFF/"))) << seen[0].join(',').toStdString();
    // Inside the folder, "../" comes first and notes.txt is left out.
    EXPECT_EQ(seen[1], (QStringList{"../", QString::fromUtf8("song\xE9.mid")})) << "folders first, songs only";
    EXPECT_EQ(app.Document()->PathName(), name);
    EXPECT_TRUE(app.Document()->m_bSongPresent);
    app.ExitInstance();
}

TEST(SingleInstance, AnotherUsersSocketUnderTheNameIsNotObeyed) {
    // Only the superuser can become another user in the child process.
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to listen as another user";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    const QByteArray path = shared.filePath("qv30-editor").toLocal8Bit();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another local user who took the name first and accepts every knock.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zero-initialised and at most size - 1 bytes are copied, so sun_path stays
        // terminated.
        std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) ::_exit(1);
        ::chmod(path.constData(), 0777);
        [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
        for (;;) ::accept(fd, nullptr, nullptr);
    }
    ::close(ready[1]);
    char c = 0;
    // The parent closed its own write end, so if the child exits early the read returns 0 instead
    // of blocking.
    const bool listening = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    bool obeyed = false;
    if (listening) {
        CSingleInstance editor(QString::fromLocal8Bit(path));
        obeyed = editor.AnotherIsRunning();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child is killed and reaped before any assertion, so a failure cannot leave it running.
    ASSERT_TRUE(listening);
    EXPECT_FALSE(obeyed) << "a start of the editor gave way to another user's socket";
}

}  // namespace
}  // namespace qv
