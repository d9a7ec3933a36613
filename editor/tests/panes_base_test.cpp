// The shared pane base: the pane keys post their commands, the rubber band (no band from the
// header strip, the 3-pixel rule, the overshoot scroll) and the command buttons beside the bars.
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "editor/panes/button_scroll_bar.h"
#include "editor/panes/hdr_scroll_view.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/time_ruler.h"
#include "panes_fixture.h"
#include "ui/command_ids.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

// A CHdrScrollView that draws nothing, so grabs show only the base's background and band; m_band
// is made public so the test can read the band's current x directly.
class PlainPane : public CHdrScrollView {
public:
    using CHdrScrollView::CHdrScrollView;
    using CHdrScrollView::m_band;

protected:
    void DrawContent(QPainter&, const QRect&) override {}
};

// Uses a time ruler as the header strip and a content size of 2000 by 400 inside a 300 by 200
// pane, which leaves room to scroll right.
class PaneBase : public testing::PaneDocTest {
protected:
    void SetUp() override {
        PaneDocTest::SetUp();
        pane.SetDocument(&doc);
        pane.SetMainWindow(&frame);
        ruler = new CTimeRuler;
        pane.SetHeader(ruler);
        // Forwards ruler presses to the pane's header handler, the route that the header-strip
        // rule below depends on.
        ruler->pressed = [this](QPoint p, Qt::KeyboardModifiers m) { pane.HeaderPress(p, m); };
        pane.resize(300, 200);
        pane.SetScrollSizes(2000, 400);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    PlainPane pane;
    CTimeRuler* ruler = nullptr;
};

TEST_F(PaneBase, PaneKeysPostTheirCommands) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool playing;
        int command;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, false, ID_PLAY},
        {Qt::Key_Space, Qt::NoModifier, true, ID_STOP},
        {Qt::Key_Left, Qt::NoModifier, false, ID_PREV_NOTE},
        {Qt::Key_Left, Qt::ControlModifier, false, ID_PREV_PHRASE},
        {Qt::Key_Right, Qt::NoModifier, false, ID_NEXT_NOTE},
        {Qt::Key_Right, Qt::ControlModifier, false, ID_NEXT_PHRASE},
        {Qt::Key_Insert, Qt::NoModifier, false, ID_PHRASE_BEGIN},
        {Qt::Key_Comma, Qt::NoModifier, false, ID_REWIND},
        {Qt::Key_Period, Qt::NoModifier, false, ID_FAST_FORWARD},
        {Qt::Key_Backslash, Qt::NoModifier, false, ID_PHRASE_END},
    };
    for (const Case& c : cases) {
        frame.posted.clear();
        // The play state is set before each key, because Space posts ID_PLAY or ID_STOP depending
        // on it.
        doc.m_bPlaying = c.playing;
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        QApplication::sendEvent(&pane, &e);
        // Exactly one post per key; ASSERT ends the test before posted[0] can be read on an empty
        // vector.
        ASSERT_EQ(frame.posted.size(), 1u) << c.key;
        EXPECT_EQ(frame.posted[0], c.command) << c.key;
    }
    frame.posted.clear();
    // A key with no pane command posts nothing.
    testing::Key(&pane, Qt::Key_A);
    EXPECT_TRUE(frame.posted.empty());
}

TEST_F(PaneBase, RubberBandRules) {
    QWidget* vp = pane.viewport();
    // A press on the header strip (the ruler) starts no band.
    testing::Press(ruler, QPoint(50, 10));
    EXPECT_FALSE(pane.Band().Tracking());

    // 3 pixels sideways is no move; 4 is.
    testing::Press(vp, QPoint(50, 30));
    // ASSERT, since the move checks that follow need a band that is tracking.
    ASSERT_TRUE(pane.Band().Tracking());
    testing::DragTo(vp, QPoint(53, 80));
    testing::Release(vp, QPoint(53, 80));
    // 53 - 50 = 3 pixels sideways is not a move even though the drag covers 50 pixels vertically.
    EXPECT_FALSE(pane.Band().Moved());
    testing::Press(vp, QPoint(50, 30));
    testing::DragTo(vp, QPoint(46, 80));
    testing::Release(vp, QPoint(46, 80));
    EXPECT_TRUE(pane.Band().Moved());
    // Top and bottom are the press and release rows, 30 and 80.
    EXPECT_EQ(pane.Band().Top(), 30);
    EXPECT_EQ(pane.Band().Bottom(), 80);

    // Past the right edge the pane scrolls by the overshoot; above the area the corner holds at 0.
    testing::Press(vp, QPoint(100, 50));
    testing::DragTo(vp, QPoint(vp->width() + 25, -40));
    EXPECT_EQ(pane.ScrollX(), 25);
    // CurrentX is in content coordinates: the scroll of 25 plus the last viewport column, width -
    // 1.
    EXPECT_EQ(pane.m_band.CurrentX(), 25 + vp->width() - 1);
    const BandRect r = pane.Band().Rect();
    // A drag to y -40 clamps the band's top at 0 rather than letting it go negative.
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(ruler->ScrollX(), 25) << "the ruler follows the pane";
    testing::Release(vp, QPoint(vp->width() + 25, -40));
    EXPECT_FALSE(pane.Band().Tracking());
}

TEST_F(PaneBase, BandIsDrawnOverTheContentAndGoesAway) {
    QWidget* vp = pane.viewport();
    testing::Press(vp, QPoint(20, 20));
    testing::DragTo(vp, QPoint(120, 90));
    pane.UpdateNow();
    QImage img = testing::GrabArea(vp);
    // The sample is taken outside the band; with nothing drawn by the content, it is the plain
    // background.
    const QColor bg = img.pixelColor(200, 150);
    EXPECT_NE(img.pixelColor(20, 50), bg) << "left edge of the band";
    // The band is drawn as an outline: its left edge differs from the background while its inside
    // does not.
    EXPECT_EQ(img.pixelColor(70, 50), bg) << "inside the band";
    testing::Release(vp, QPoint(120, 90));
    pane.UpdateNow();
    img = testing::GrabArea(vp);
    // After the release, the band's left edge shows the background again.
    EXPECT_EQ(img.pixelColor(20, 50), bg);
}

// With no face stored the pane font is the desktop's sans font, here the tests' own font file,
// not whatever face the machine's font configuration hands an empty family.
TEST(PaneFont, WithoutAStoredFaceIsTheApplicationFont) {
    // The face and the drawing objects are shared globals, so the face is saved here and restored
    // at the end for later tests.
    const std::string savedFace = g_szFontFace;
    g_szFontFace.clear();
    // PaneFont is rebuilt from the globals here, so the cleared face takes effect only after this
    // call.
    CreateDrawingObjects();
    EXPECT_EQ(QFontInfo(PaneFont()).family().toStdString(), QFontInfo(QApplication::font()).family().toStdString());
    EXPECT_EQ(QFontInfo(PaneFont()).family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(PaneFont()).pixelSize(), g_nFontHeight);
    g_szFontFace = savedFace;
    // Rebuilds the drawing objects again so the restored face is in force.
    CreateDrawingObjects();
}

TEST(ButtonScrollBar, ButtonsPostTheirCommandsAndHideInATinyPane) {
    QAbstractScrollArea area;
    CButtonScrollBar bar;
    std::vector<int> posted;
    // Three command ids give three buttons in the order given.
    bar.Setup(&area, true, ID_NOTES_ZOOM, ID_NOTES_VZOOM_OUT, ID_NOTES_VZOOM_IN);
    bar.SetPost([&](int id) { posted.push_back(id); });
    ASSERT_EQ(bar.Count(), 3);
    EXPECT_EQ(bar.Button(0)->text(), "z");
    EXPECT_EQ(bar.Button(1)->text(), "-");
    EXPECT_EQ(bar.Button(2)->text(), "+");
    EXPECT_FALSE(bar.Button(2)->toolTip().isEmpty());
    // A click posts through the callback given to SetPost.
    bar.Button(2)->click();
    EXPECT_EQ(posted, std::vector<int>{ID_NOTES_VZOOM_IN});
    // Caption is static and maps a command id to button text without needing a bar.
    EXPECT_EQ(CButtonScrollBar::Caption(ID_SNAP_GRID_PANES), "||");
    EXPECT_EQ(CButtonScrollBar::Caption(ID_VIEW_SELECT_CONTROLLERS), "v");

    // An area 2 pixels high has no room for the buttons, so RecalcLayout hides them; once the area
    // is 200 pixels high, they show again.
    area.resize(100, 2);
    area.show();
    bar.RecalcLayout();
    EXPECT_TRUE(bar.Button(0)->isHidden());
    area.resize(100, 200);
    bar.RecalcLayout();
    EXPECT_FALSE(bar.Button(0)->isHidden());
}

}  // namespace
}  // namespace qv
