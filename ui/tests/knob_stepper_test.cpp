// Widget tests of the Adjuster's knob and stepper on the offscreen platform.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include "ui/controls/knob_button.h"
#include "ui/controls/stepper_ctrl.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

using testing::DragTo;
using testing::Press;
using testing::Release;
using testing::SendMouse;

// Shows the widget and waits until the window is exposed, so that grab() and mapToGlobal() give
// real pixels and screen positions; an ASSERT failing here ends only this helper, not the calling
// test.
template <class W>
void Show(W& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

TEST(KnobButton, ReportsPressAndDragWithTheScreenYUntilReleased) {
    QWidget dlg;
    dlg.resize(100, 200);
    CKnobButton knob(&dlg, 7);
    knob.move(20, 80);
    Show(dlg);
    // The spies are attached after Show, so they record only the signals caused by the simulated
    // mouse events below.
    QSignalSpy down(&knob, &CKnobButton::knobDown), drag(&knob, &CKnobButton::knobDrag);
    SendMouse(&knob, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(drag.count(), 0) << "moving over the knob without a press sends nothing";
    Press(&knob, {5, 10});
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].toInt(), 7);
    // The second signal argument is a screen y, so it is compared with the global position of the
    // press point, not with the local 10.
    EXPECT_EQ(down[0][1].toInt(), knob.mapToGlobal(QPoint(5, 10)).y());
    EXPECT_TRUE(knob.m_bCaptured);
    // Far outside the knob and the dialog: it keeps reporting while it holds the capture.
    DragTo(&knob, {5, -300});
    // One move gives one knobDrag, even though the point lies far outside the widget.
    ASSERT_EQ(drag.count(), 1);
    EXPECT_EQ(drag[0][1].toInt(), knob.mapToGlobal(QPoint(5, -300)).y());
    Release(&knob, {5, -300});
    EXPECT_FALSE(knob.m_bCaptured);
    // With the capture gone, a move that would have been reported before now emits nothing, so the
    // count stays at 1.
    DragTo(&knob, {5, 0});
    EXPECT_EQ(drag.count(), 1) << "nothing after the release";
}

TEST(KnobButton, DrawsItsSlotColourAndGreyWhenDisabled) {
    // Without a parent the knob is its own top-level window, so grab() shows only the knob.
    CKnobButton knob(nullptr, 0);
    knob.SetSlotColor(QColor(255, 0, 0));
    Show(knob);
    QImage img = knob.grab().toImage();
    EXPECT_EQ(img.pixelColor(7, 12), QColor(255, 0, 0));
    knob.setEnabled(false);
    img = knob.grab().toImage();
    // Disabling replaces the slot colour with a fixed grey at the same sample point.
    EXPECT_EQ(img.pixelColor(7, 12), QColor(192, 192, 192));
}

// Builds a stepper that is 40 rows high, so each of the four zones is 10 rows, with knob index 4;
// the spy on stepped is created after Show so that only presses are counted.
struct Stepper : ::testing::Test {
    QWidget dlg;
    CStepperCtrl* st = nullptr;
    std::unique_ptr<QSignalSpy> spy;
    void SetUp() override {
        dlg.resize(60, 100);
        st = new CStepperCtrl(&dlg, 4);
        st->setGeometry(10, 10, 12, 40);
        Show(dlg);
        spy = std::make_unique<QSignalSpy>(st, &CStepperCtrl::stepped);
    }
    // Sends the repeat timer's event straight to the control instead of waiting for the timer, so
    // each call is exactly one repeat; a zero id means no repeat is running, hence the assert
    // first.
    void Tick() {
        ASSERT_GT(st->RepeatTimerId(), 0) << "the repeat runs";
        QTimerEvent e(st->RepeatTimerId());
        QApplication::sendEvent(st, &e);
    }
    // Collects the second argument of every stepped signal, which is the zone.
    std::vector<int> Zones() const {
        std::vector<int> z;
        for (const auto& args : *spy) z.push_back(args[1].toInt());
        return z;
    }
};

TEST_F(Stepper, PressStepsOnceAndRepeatsWhileHeldKeepingTheZone) {
    Press(st, {5, 2});
    EXPECT_EQ(Zones(), (std::vector<int>{0}));
    EXPECT_EQ((*spy)[0][0].toInt(), 4) << "the knob index";
    for (int i = 0; i < 5; ++i) Tick();  // one second held
    DragTo(st, {5, 38});                 // into the bottom zone: still zone 0
    Tick();
    // One press step, five ticks and the tick after the drag make 7 signals, all zone 0, because
    // the zone is fixed at the press and does not follow the pointer.
    EXPECT_EQ(Zones(), std::vector<int>(7, 0));
    DragTo(st, {5, 45});  // out of the control
    EXPECT_EQ(st->RepeatTimerId(), 0) << "leaving ends the repeat at once";
    EXPECT_EQ(st->m_nZone, -1);
    // The release adds no step, so the count stays at the 7 from before the drag out.
    Release(st, {5, 45});
    EXPECT_EQ(spy->count(), 7);
}

TEST_F(Stepper, DoubleClickIsASecondPressAndReleaseStops) {
    // Row 35 of 40 lies in the bottom zone, 3; the double-click then counts as a second press in
    // the same zone.
    Press(st, {5, 35});
    SendMouse(st, QEvent::MouseButtonDblClick, {5, 35}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Zones(), (std::vector<int>{3, 3}));
    Release(st, {5, 35});
    EXPECT_EQ(st->RepeatTimerId(), 0);
    EXPECT_FALSE(st->m_bPressed);
}

TEST_F(Stepper, HeldZoneIsDrawnSunken) {
    const QImage idle = st->grab().toImage();
    Press(st, {5, 15});  // zone 1
    const QImage held = st->grab().toImage();
    // Rows 0, 9, 20, 29, 30 and 39 at the left edge are the first and last rows of zones 0, 2 and
    // 3, and none of them change while zone 1 is held.
    for (int y : {0, 9, 20, 29, 30, 39}) EXPECT_EQ(idle.pixelColor(0, y), held.pixelColor(0, y)) << "the other zones stay raised";
    EXPECT_NE(idle.pixelColor(0, 10), held.pixelColor(0, 10)) << "the held zone's bevel turns over";
    Release(st, {5, 15});
    // After the release the whole image matches the idle one again.
    EXPECT_EQ(st->grab().toImage(), idle);
}

TEST(StepperZones, EveryHeightGivesZonesWithoutDividingByZero) {
    struct Case {
        int height;
        std::vector<int> zones;  // of rows 0..height-1
    };
    const std::vector<Case> cases = {
        {1, {0}},
        {2, {0, 2}},
        {3, {0, 1, 2}},
        {4, {0, 1, 2, 3}},
        {9, {0, 0, 1, 1, 2, 2, 3, 3, 4}},  // the row below the fourth zone is ignored by the dialog
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (int y = 0; y < c.height; ++y) got.push_back(CStepperCtrl::ZoneAt(y, c.height));
        EXPECT_EQ(got, c.zones) << c.height;
    }
    // A zero height still gives zone 0 instead of dividing by zero.
    EXPECT_EQ(CStepperCtrl::ZoneAt(0, 0), 0);
    CStepperCtrl st;
    EXPECT_GE(st.minimumHeight(), 4) << "a laid-out stepper keeps one row per zone";
}

}  // namespace
}  // namespace qv
