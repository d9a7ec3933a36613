// Keys as an X server delivers them, typed by a fake keyboard under a virtual X server: the
// offscreen platform hands key events to shortcuts as they are, the X platform does not.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QAbstractItemView>

#include "editor/app/main_frame.h"
#include "editor/app/qsettings_store.h"
#include "editor/panes/prm_view.h"
#include "panes_fixture.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"

namespace qv {
namespace {

// Polls every 10 ms, letting events run in between, until done() is true or the time is up. It
// returns nothing, so the caller checks the condition itself afterwards.
void WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) QTest::qWait(10);
}

// Moves the real pointer to the widget point in screen coordinates, waiting for the move to
// finish, then clicks the left button. It is true only when both xdotool runs exit with 0.
bool Click(QWidget* w, QPoint at) {
    const QPoint g = w->mapToGlobal(at);
    return QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(g.x()), QString::number(g.y())}) == 0 &&
           QProcess::execute("xdotool", {"click", "1"}) == 0;
}

// --clearmodifiers lifts any held modifier while typing, so "shift+KP_Add" arrives with shift
// alone.
bool Type(const char* keys) { return QProcess::execute("xdotool", {"key", "--clearmodifiers", keys}) == 0; }

TEST(XcbKeys, GrayPlusAndMinusZoomWithAndWithoutShiftOrCtrl) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ResetSettingsDefaults();
    QSettingsStore store(dir.filePath("qv.ini"));
    // The stored state asks for a window that is not maximized.
    store.WriteInt("State", "Maximized", 0);
    CommandRouter router;
    CommandMap app;
    std::vector<int> ran;
    for (int id : {ID_HZOOM_IN, ID_HZOOM_OUT, ID_NOTES_VZOOM_IN, ID_NOTES_VZOOM_OUT, ID_CTRL_VZOOM_IN,
                   ID_CTRL_VZOOM_OUT})
        app.On(id, [&ran](int i) { ran.push_back(i); });
    CMainFrame frame(router, store);
    router.SetTarget(CommandRouter::kApp, &app);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The keys go to the focused widget, so the notes pane must hold focus before typing. The
    // focus can arrive after setFocus returns, hence the wait.
    QWidget* pane = frame.PaneWidget(kNotesView);
    pane->setFocus();
    WaitFor([&] { return pane->hasFocus(); }, 2000);
    ASSERT_TRUE(pane->hasFocus());

    // Plain keypad plus and minus zoom horizontally, shift zooms the notes vertically and ctrl
    // zooms the controllers vertically.
    const std::pair<const char*, int> keys[] = {
        {"KP_Add", ID_HZOOM_IN},           {"KP_Subtract", ID_HZOOM_OUT},
        {"shift+KP_Add", ID_NOTES_VZOOM_IN}, {"shift+KP_Subtract", ID_NOTES_VZOOM_OUT},
        {"ctrl+KP_Add", ID_CTRL_VZOOM_IN},  {"ctrl+KP_Subtract", ID_CTRL_VZOOM_OUT},
    };
    for (const auto& [key, id] : keys) {
        ran.clear();
        ASSERT_TRUE(Type(key)) << "xdotool " << key;
        // After the first command, 50 ms more let a second dispatch of the same key arrive, and
        // the exact comparison would then fail.
        WaitFor([&] { return !ran.empty(); }, 2000);
        QTest::qWait(50);  // a second command would come now
        EXPECT_EQ(ran, std::vector<int>{id}) << key;
    }
    // The main keyboard's minus is no zoom key.
    ran.clear();
    // Nothing is awaited here, so only the time passed shows that no command ran.
    ASSERT_TRUE(Type("minus"));
    QTest::qWait(200);
    EXPECT_TRUE(ran.empty());
}

// One real click on a Patch cell opens the program list, and the list shows its longest name
// whole.
class XcbPatchCell : public testing::PaneDocTest {};

TEST_F(XcbPatchCell, OneClickOpensAListAsWideAsItsLongestName) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    using testing::TrackBytes;
    ASSERT_TRUE(Load(testing::Smf(1, 120, {TrackBytes().End(960), TrackBytes().On(0, 60).Off(60, 60).End()})));
    CPrmView pane;
    doc.SetView(kParametersView, &pane);
    pane.SetDocument(&doc);
    pane.SetMainWindow(&frame);
    pane.resize(500, 300);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.InitialUpdate();
    CPrmCombo* combo = pane.Editors().Combo();
    const QString longest = QStringLiteral("Electric Grand Piano and Strings");
    // Item 2 gets a known longest name, so the width check has text to measure.
    combo->setItemText(2, longest);
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));

    const QRect cell = pane.CellsRect(0, kColPatch, kColPatch + 1);
    ASSERT_TRUE(Click(pane.viewport(), cell.center()));
    // The list's top-level window is what opens and closes, so its visibility tells whether the
    // list is shown.
    QWidget* list = combo->view()->window();
    WaitFor([&] { return list->isVisible(); }, 2000);
    QTest::qWait(300);  // a list the release closed again would be gone by now
    EXPECT_TRUE(combo->isVisible());
    ASSERT_TRUE(list->isVisible()) << "one click opens the list";
    // Both widths are checked: the list's viewport holds the whole name, and the list is not
    // narrower than the cell's combo.
    const int text = QFontMetrics(combo->view()->font()).horizontalAdvance(longest);
    EXPECT_GE(combo->view()->viewport()->width(), text) << "the longest name is not cut";
    EXPECT_GE(list->width(), combo->width());
    // The edit is ended and the view detached before the local pane is destroyed, so the document
    // keeps no pointer to it.
    pane.EndEdit(false);
    doc.SetView(kParametersView, nullptr);
}

}  // namespace
}  // namespace qv
