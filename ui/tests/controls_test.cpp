// Widget tests of the shared controls on the offscreen platform.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <string>

#include "platform/memblock.h"
#include "ui/control_geometry.h"
#include "ui/controls/color_label.h"
#include "ui/controls/gradient_button.h"
#include "ui/controls/gradient_painter.h"
#include "ui/controls/shared_drawing.h"
#include "ui/controls/sliders.h"
#include "ui/controls/status_lamp.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

using testing::DragTo;
using testing::Key;
using testing::Press;
using testing::Release;

// Counts paint events, to tell "repainted" from "left alone".
template <class W>
class Counted : public W {
public:
    using W::W;
    // Tests reset this count after showing the widget, so it counts only the repaints that follow.
    int paints = 0;

protected:
    // Counts every paint event that reaches the widget, then paints as usual.
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        W::paintEvent(e);
    }
};

// Shows the widget, waits until it is exposed and drains pending events, so the first paints are
// done before the count is zeroed. A failed ASSERT returns from this helper only, not from the
// calling test.
template <class W>
void ShowAndSettle(W& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    w.paints = 0;
}

// The image is prefilled with magenta, so any pixel the widget leaves unpainted reads back as
// magenta.
QImage Render(QWidget& w) {
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

TEST(StatusLamp, PaintsItsStateColourAndRepaintsOnlyOnChange) {
    Counted<CStatusLamp> lamp;
    lamp.resize(20, 10);
    ShowAndSettle(lamp);
    // The lamp paints (75, 215, 75) in the state it starts in.
    EXPECT_EQ(Render(lamp).pixelColor(5, 5), QColor(75, 215, 75));
    lamp.paints = 0;

    // No paint follows setting kApplied, even after events are processed, so this is treated as no
    // change from the starting state.
    lamp.SetState(CStatusLamp::kApplied);
    QApplication::processEvents();
    EXPECT_EQ(lamp.paints, 0);

    lamp.SetState(CStatusLamp::kApplying);
    EXPECT_EQ(lamp.paints, 1) << "the new colour must show before the caller returns to the loop";
    // Opposite corner pixels check that the whole widget is filled with the new state's colour.
    EXPECT_EQ(Render(lamp).pixelColor(19, 9), QColor(255, 0, 0));
    lamp.SetState(CStatusLamp::kChanged);
    EXPECT_EQ(Render(lamp).pixelColor(0, 0), QColor(255, 255, 0));
}

TEST(GradientPainter, ExactSizeCopiesRowsAndOtherSizesStretchTheFullHeight) {
    CGradientPainter g;
    g.m_bHighColor = true;
    // A 1 by 32 strip with a nonzero step on a high-colour display builds a bitmap rather than a
    // brush.
    ASSERT_TRUE(g.Create(MakeRgb(210, 210, 210), -3, QRect(0, 0, 1, 32)));
    EXPECT_EQ(g.m_nMode, CGradientPainter::kModeBitmap);

    QImage exact(1, 32, QImage::Format_RGB32);
    {
        QPainter p(&exact);
        p.setPen(Qt::NoPen);
        g.Draw(p, QRect(0, 0, 1, 32));
    }
    // Row 0 is the base colour, and row 31 is 210 - 3 * 31 = 117.
    EXPECT_EQ(exact.pixelColor(0, 0), QColor(210, 210, 210));
    EXPECT_EQ(exact.pixelColor(0, 31), QColor(117, 117, 117));

    QImage big(40, 64, QImage::Format_RGB32);
    big.fill(Qt::magenta);
    {
        QPainter p(&big);
        p.setPen(Qt::NoPen);
        // In a 40 by 64 target the strip is stretched across the width and over the full height.
        // Row 32 of the target therefore reads row 16 of the strip: 210 - 3 * 16 = 162.
        g.Draw(p, QRect(0, 0, 40, 64));
    }
    EXPECT_EQ(big.pixelColor(39, 0), QColor(210, 210, 210));
    EXPECT_EQ(big.pixelColor(0, 63), QColor(117, 117, 117));
    EXPECT_EQ(big.pixelColor(20, 32), QColor(162, 162, 162));  // row 16 of the strip
}

TEST(GradientPainter, FramesWithTheCurrentPenOnlyWhenOneIsSelected) {
    CGradientPainter g;
    g.m_bHighColor = true;
    g.Create(MakeRgb(100, 192, 192), 2, QRect(0, 0, 1, 32));
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    {
        QPainter p(&img);
        // With a pen set, the frame covers the outer pixels (1,1) and (8,8) of QRect(1,1,8,8),
        // while the inside keeps the gradient.
        p.setPen(Qt::black);
        g.Draw(p, QRect(1, 1, 8, 8));
    }
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(8, 8), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(9, 9), QColor(Qt::magenta)) << "the frame stays inside the rectangle";
    EXPECT_NE(img.pixelColor(4, 4), QColor(Qt::black));
}

// Each case makes Create fail and fall back to a solid brush of the base colour. The white pen
// still frames the fill, which shows at the corner pixel.
TEST(GradientPainter, FallsBackToASolidBrush) {
    struct Case {
        const char* why;
        bool highColor;
        int step;
        QRect size;
    } cases[] = {
        {"step 0", true, 0, QRect(0, 0, 1, 32)},
        {"256 colours", false, -3, QRect(0, 0, 1, 32)},
        {"pixel buffer cannot be made", true, -3, QRect(0, 0, 1, 32)},
    };
    for (const auto& c : cases) {
        CGradientPainter g;
        g.m_bHighColor = c.highColor;
        // Only the pixel-buffer case asks the memory layer to fail an allocation.
        if (std::string(c.why).starts_with("pixel")) mem::FailNthAllocation(1);
        EXPECT_FALSE(g.Create(MakeRgb(10, 20, 30), c.step, c.size)) << c.why;
        EXPECT_EQ(g.m_nMode, CGradientPainter::kModeBrush) << c.why;
        QImage img(6, 6, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        {
            QPainter p(&img);
            p.setPen(Qt::white);
            g.Draw(p, QRect(0, 0, 6, 6));
        }
        EXPECT_EQ(img.pixelColor(3, 3), QColor(10, 20, 30)) << c.why;
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white)) << c.why;
    }
}

TEST(GradientPainter, SameValuesDoNotRebuildAndReleaseEmpties) {
    CGradientPainter g;
    g.m_bHighColor = true;
    ASSERT_TRUE(g.Create(MakeRgb(1, 2, 3), 2, QRect(0, 0, 1, 32)));
    const QImage* first = g.m_pBitmap.get();
    // The same base, step and size keep the same bitmap object; the changed step after it must
    // still succeed.
    EXPECT_TRUE(g.Create(MakeRgb(1, 2, 3), 2, QRect(0, 0, 1, 32)));
    EXPECT_EQ(g.m_pBitmap.get(), first);
    EXPECT_TRUE(g.Create(MakeRgb(1, 2, 3), 3, QRect(0, 0, 1, 32)));
    // Release returns the painter to no mode and the kNone base. Draw then paints nothing, and the
    // magenta shows through.
    g.Release();
    EXPECT_EQ(g.m_nMode, CGradientPainter::kModeNone);
    EXPECT_EQ(g.m_crBase, CGradientPainter::kNone);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    {
        QPainter p(&img);
        g.Draw(p, QRect(0, 0, 4, 4));
    }
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::magenta));
}

TEST(SharedDrawing, SevenPaintersAndFourPens) {
    // Creates the shared painters and pens as globals. The checks read painter 0's base, painter
    // 6's step and painter 3's size.
    CreateSharedDrawingObjects();
    ASSERT_NE(g_pGradients, nullptr);
    ASSERT_NE(g_p3DPens, nullptr);
    EXPECT_EQ((*g_pGradients)[0].m_crBase, MakeRgb(210, 210, 210));
    EXPECT_EQ((*g_pGradients)[6].m_nStep, 2);
    EXPECT_EQ((*g_pGradients)[3].m_rcSize, QRect(0, 0, 1, 32));
    DestroySharedDrawingObjects();
    EXPECT_EQ(g_pGradients, nullptr);
    // Pen 1 is still available after the shared objects are destroyed, and it carries the
    // palette's Light colour.
    EXPECT_EQ(Get3DPen(1).color(), QApplication::palette().color(QPalette::Light));
}

class GradientButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            painters[i].m_bHighColor = true;
            // Step 0 gives each painter a solid face in a shared base colour, so Face() reads one
            // flat colour for each state.
            painters[i].Create(kSharedGradients[i].base, 0, QRect(0, 0, 1, 32));  // solid faces
        }
        // The tests below show that the second painter draws the down face and the first draws the
        // disabled face.
        button.Setup(CGradientButton::kToggle, &painters[0], &painters[1], &painters[2]);
        button.resize(40, 20);
        button.setText("Go");
        ShowAndSettle(button);
    }
    // The point (5, 5) lies inside the 40 by 20 face, clear of its edge.
    QColor Face() { return Render(button).pixelColor(5, 5); }
    CGradientPainter painters[3];
    Counted<CGradientButton> button;
};

TEST_F(GradientButtonTest, ToggleFlipsOnPressAndTheClickSeesTheNewState) {
    QSignalSpy clicks(&button, &CGradientButton::clicked);
    bool stateAtClick = false;
    // Records the checked state at the moment clicked is emitted; it must already be the new
    // state.
    QObject::connect(&button, &CGradientButton::clicked, [&] { stateAtClick = button.isChecked(); });
    Press(&button, {10, 10});
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(Face(), QColor(180, 255, 180)) << "down uses the second painter";
    Release(&button, {10, 10});
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(stateAtClick);

    // Released outside: the state flipped back, no click.
    Press(&button, {10, 10});
    // Dragging out and releasing there undoes the toggle and emits no click.
    DragTo(&button, {100, 10});
    Release(&button, {100, 10});
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(Face(), QColor(210, 210, 210));
}

TEST_F(GradientButtonTest, PushIsDownWhileHeldAndLeavingCancelsTheClick) {
    // Setup can be called again on a shown button to switch it to push mode.
    button.Setup(CGradientButton::kPush, &painters[0], &painters[1], &painters[2]);
    QSignalSpy clicks(&button, &CGradientButton::clicked);
    Press(&button, {10, 10});
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(Face(), QColor(180, 255, 180));
    DragTo(&button, {100, 10});
    EXPECT_FALSE(button.isDown());
    DragTo(&button, {10, 10});
    EXPECT_FALSE(button.isDown()) << "coming back does not restore the press";
    Release(&button, {10, 10});
    EXPECT_EQ(clicks.count(), 0);

    Press(&button, {10, 10});
    Release(&button, {10, 10});
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(button.isDown());
    EXPECT_FALSE(button.isChecked());
}

TEST_F(GradientButtonTest, DoubleClickCountsAsASecondPress) {
    QSignalSpy clicks(&button, &CGradientButton::clicked);
    Press(&button, {10, 10});
    Release(&button, {10, 10});
    // The double-click event is handled as a press, so together with its release the button
    // toggles back and clicks a second time.
    testing::SendMouse(&button, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    Release(&button, {10, 10});
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(GradientButtonTest, SetCheckedRepaintsOnlyOnChangeAndFacesFollowState) {
    // Setting the state the button already has repaints nothing, while a real change repaints
    // once.
    button.setChecked(false);
    QApplication::processEvents();
    EXPECT_EQ(button.paints, 0);
    button.setChecked(true);
    QApplication::processEvents();
    EXPECT_EQ(button.paints, 1);

    button.setChecked(false);
    // m_nFaceIndex picks the painter for the raised, enabled face; index 2 gives the third
    // painter's colour.
    button.m_nFaceIndex = 2;
    EXPECT_EQ(Face(), QColor(94, 159, 94)) << "raised and enabled uses the face index";
    button.setEnabled(false);
    EXPECT_EQ(Face(), QColor(210, 210, 210)) << "disabled uses the first painter";
    // Checked while disabled still shows the disabled face.
    button.setChecked(true);
    EXPECT_EQ(Face(), QColor(210, 210, 210));
}

TEST_F(GradientButtonTest, SpaceClicksOnce) {
    QSignalSpy clicks(&button, &CGradientButton::clicked);
    // One key press and release of Space must toggle the button and click exactly once.
    Key(&button, Qt::Key_Space);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(clicks.count(), 1);
}

TEST(ColorLabel, KeepsItsTextShowsSixtyThreeCharactersAndPaintsItsBackground) {
    QWidget dialog;
    dialog.setWindowTitle("dialog");
    // The dialog is the label's parent and deletes it.
    auto* label = new CColorLabel(&dialog);
    label->setGeometry(0, 0, 80, 20);
    dialog.resize(100, 40);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString longText(70, QChar('x'));
    label->setText(longText);
    EXPECT_EQ(label->text(), longText);
    // text() keeps all 70 characters, while the shown text is cut to 63.
    EXPECT_EQ(label->shownText().size(), 63);
    EXPECT_TRUE(label->windowTitle().isEmpty()) << "the window's own text is not changed";

    label->setText("");
    label->setBackColor(QColor(10, 20, 200));
    // With no text, the 80 by 20 label draws black at its corner pixels and fills the inside with
    // the back colour. A new label's back colour is (175, 255, 175).
    const QImage img = Render(*label);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(79, 19), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(40, 10), QColor(10, 20, 200));
    EXPECT_EQ(CColorLabel().m_crBack, QColor(175, 255, 175));
}

// At its own height the labels "0", "100" and "200" are whole: ink below the top row, none in it.
TEST(PercentSlider, LabelsKeepTheirTopRow) {
    QWidget dialog;
    auto* slider = new CPercentSlider(&dialog);
    // The height comes from sizeHint, so the labels are checked at the height the slider asks for.
    slider->setGeometry(QRect(QPoint(0, 0), QSize(224, slider->sizeHint().height())));
    slider->SetRange(0, 200);
    slider->SetPos(100);  // the thumb on the groove, below the labels
    dialog.resize(240, slider->height() + 10);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage img = slider->grab().toImage();
    const QColor face = slider->palette().color(QPalette::Button);
    // The bottom 18 rows hold the groove and thumb; the rows above them are the label band.
    const int labelsBottom = slider->height() - 18;
    // Counts pixels that differ from the button face colour in rows top up to, but not including,
    // bottom.
    auto ink = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != face;
        return n;
    };
    EXPECT_EQ(ink(0, 1), 0) << "a label reaches the top row and loses its top";
    EXPECT_GT(ink(1, labelsBottom), 10) << "the labels are drawn";
}

class PercentSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialog owns the slider and deletes it at the end of each test.
        slider = new CPercentSlider(&dialog);
        slider->setGeometry(0, 0, 224, 30);
        dialog.resize(240, 40);
        slider->SetRange(0, 200);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QWidget dialog;
    CPercentSlider* slider = nullptr;
};

TEST_F(PercentSliderTest, SetPosPlacesTheThumbAndSetsHomeTo100) {
    slider->SetPos(100);
    // At width 224 with range 0..200, the thumb's x equals the value, and the thumb sits at y 18.
    EXPECT_EQ(slider->m_thumb.pos(), QPoint(100, 18));
    slider->SetPos(200);
    EXPECT_EQ(slider->m_thumb.x(), 200);
    // SetPos moves only the thumb; home stays at 100.
    EXPECT_EQ(slider->home(), 100);
    slider->SetPos(37);
    QSignalSpy ended(slider, &CPercentSlider::scrollEnded);
    // Home sends the value back to 100 and ends the scroll once.
    Key(&slider->m_thumb, Qt::Key_Home);
    EXPECT_EQ(slider->pos(), 100);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(PercentSliderTest, DragMovesByThePixelsTheMouseMovedWhateverTheWidth) {
    slider->setGeometry(0, 0, 124, 30);  // one value is half a pixel here
    slider->SetPos(50);
    QSignalSpy ended(slider, &CPercentSlider::scrollEnded);
    QSignalSpy moved(&slider->m_thumb, &CSliderThumb::thumbMoved);
    Press(slider, {3, 3});  // a press on the groove grabs the thumb where it is
    EXPECT_TRUE(slider->m_thumb.m_bDragging);
    EXPECT_EQ(slider->pos(), 50) << "the thumb does not jump to the click";
    EXPECT_TRUE(slider->m_thumb.hasFocus());

    CSliderThumb* t = &slider->m_thumb;
    // Moving 5 pixels right from the thumb point (12, 6) adds 5 to the value, from 50 to 55, even
    // though one value is half a pixel at this width. The move signal and scrollEnded each fire
    // once.
    DragTo(t, {12 + 5, 6});
    EXPECT_EQ(slider->pos(), 55);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(t->m_ptAnchor, t->mapToGlobal(QPoint(12, 6))) << "the anchor follows the thumb";

    DragTo(t, {12, 6});  // no movement: nothing sent
    EXPECT_EQ(moved.count(), 1);
    // A move far to the left stops at 0 and ends a second scroll.
    DragTo(t, {12 - 500, 6});
    EXPECT_EQ(slider->pos(), 0);
    EXPECT_EQ(ended.count(), 2);
    // The release ends the drag, so later moves are ignored.
    Release(t, {0, 6});
    EXPECT_FALSE(t->m_bDragging);
    DragTo(t, {100, 6});
    EXPECT_EQ(slider->pos(), 0) << "no drag after the release";
}

TEST_F(PercentSliderTest, KeysStepAndStopAtTheLimitsSilently) {
    slider->SetPos(0);
    QSignalSpy ended(slider, &CPercentSlider::scrollEnded);
    // Left at 0, and later Right at 200, change nothing and send no scrollEnded; Right from 0
    // steps by 1.
    Key(&slider->m_thumb, Qt::Key_Left);
    EXPECT_EQ(slider->pos(), 0);
    EXPECT_EQ(ended.count(), 0);
    Key(&slider->m_thumb, Qt::Key_Right);
    EXPECT_EQ(slider->pos(), 1);
    EXPECT_EQ(ended.count(), 1);
    slider->SetPos(200);
    Key(&slider->m_thumb, Qt::Key_Right);
    EXPECT_EQ(slider->pos(), 200);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(PercentSliderTest, FocusGoesToTheThumbAndItsFaceFollows) {
    // Focus given to the slider is passed on to its thumb.
    slider->setFocus();
    EXPECT_TRUE(slider->m_thumb.hasFocus());
    EXPECT_EQ(slider->m_thumb.CurrentFace(), CSliderThumb::kFocused);
    slider->setEnabled(false);
    EXPECT_EQ(slider->m_thumb.CurrentFace(), CSliderThumb::kDisabled);
}

TEST(VelocitySlider, MarkHomeAndThumbPlace) {
    QWidget dialog;
    auto* slider = new CVelocitySlider(&dialog);
    slider->setGeometry(0, 0, 150, 30);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The velocity slider's range is 1..127.
    EXPECT_EQ(slider->m_thumb.m_nMin, 1);
    EXPECT_EQ(slider->m_thumb.m_nMax, 127);

    // The third argument sets the mark to 90, and the thumb's x follows VelocityThumbX at width
    // 150.
    slider->SetPos(64, 90, true);
    EXPECT_EQ(slider->pos(), 64);
    EXPECT_EQ(slider->home(), 90);
    EXPECT_EQ(slider->m_thumb.pos(), QPoint(VelocityThumbX(150, 64), 18));
    slider->SetPos(70);
    EXPECT_EQ(slider->home(), 90) << "the mark is kept unless one is given";

    QSignalSpy ended(slider, &CVelocitySlider::scrollEnded);
    // Home moves the value to the mark, 90, and ends the scroll once.
    Key(&slider->m_thumb, Qt::Key_Home);
    EXPECT_EQ(slider->pos(), 90);
    EXPECT_EQ(ended.count(), 1);

    // The mark line is drawn at the place of 90 with the highlight pen.
    QImage img(slider->size(), QImage::Format_RGB32);
    // The thumb is hidden so that the rendered image shows only the slider's own drawing.
    slider->m_thumb.hide();
    slider->render(&img);
    const int markX = VelocityMarkX(150, 90);
    // The baseline at height 30 is y 23. Ten rows above it the mark is one pixel wide in pen 1's
    // colour, with the face colour right next to it.
    EXPECT_EQ(img.pixelColor(markX, 23 - 10), Get3DPen(1).color());
    EXPECT_EQ(img.pixelColor(markX + 1, 23 - 10), slider->palette().color(QPalette::Button));
}

TEST(VelocitySlider, DragRaisesByThePixelsMoved) {
    QWidget dialog;
    auto* slider = new CVelocitySlider(&dialog);
    slider->setGeometry(0, 0, 400, 30);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    slider->SetPos(100, 100);
    Press(&slider->m_thumb, {12, 6});
    // The value rises by the 40 pixels moved, 100 + 40, and is capped at the maximum of 127.
    DragTo(&slider->m_thumb, {12 + 40, 6});
    EXPECT_EQ(slider->pos(), 127);
    Release(&slider->m_thumb, {12, 6});
}

}  // namespace
}  // namespace qv
