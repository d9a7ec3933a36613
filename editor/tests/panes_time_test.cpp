// The notes and controllers panes on a small song: notes, bars, the phrase flag, the selection
// band and the song pointer are drawn where the mapping puts them; the marks move by repainting
// only the strips they leave and enter; clicks and drags move the song pointer and select; the
// zoom members keep their limits.
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "editor/panes/ctr_view.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/pane_menu.h"
#include "editor/panes/phr_view.h"
#include "editor/panes/time_ruler.h"
#include "time_panes_fixture.h"
#include "ui/command_ids.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

using testing::TrackBytes;

// Records the rectangles it is asked to paint.
class RecordingNotes : public CPhrView {
public:
    std::vector<QRect> painted;

protected:
    void DrawContent(QPainter& p, const QRect& clip) override {
        painted.push_back(clip);
        CPhrView::DrawContent(p, clip);
    }
};

class TimePanes : public testing::TimePanesTest<RecordingNotes> {
protected:
    void SetUp() override {
        PaneDocTest::SetUp();
        // Division 120, 4/4 (480 ticks a measure), 8 measures. At zoom 8 a tick is 1/3 pixel.
        TrackBytes t;
        t.On(480, 60, 100).Cc(120, 11, 64).Off(120, 60).Cc(360, 50, 0).Raw(0, {0xE0, 0x7F, 0x7F}).End(3000);
        ShowPanes(1, 120, t);
        if (HasFatalFailure()) return;
        Settle();
    }
    void Settle() {
        QApplication::processEvents();
        notes->UpdateNow();
        ctrls->UpdateNow();
    }
    QImage Notes() { return testing::GrabArea(notes->viewport()); }
    QImage Ctrls() { return testing::GrabArea(ctrls->viewport()); }
    static QColor Inverted(QColor c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }
};

TEST_F(TimePanes, NoteIsDrawnWhereTheMappingSays) {
    // Key 60 at V = 4 is the band 272..275; ticks 480..720 are x 160..240.
    const QImage img = Notes();
    const QColor note = PaneColor(kClrNote1), border = PaneColor(kClrNote);
    EXPECT_EQ(img.pixelColor(200, 273), note);
    EXPECT_EQ(img.pixelColor(200, 272), border) << "top edge";
    EXPECT_EQ(img.pixelColor(160, 273), border) << "left edge at the start tick";
    EXPECT_EQ(img.pixelColor(240, 273), border) << "right edge one past the end pixel";
    EXPECT_NE(img.pixelColor(200, 269), note) << "the key above";
    EXPECT_NE(img.pixelColor(245, 273), note) << "after the end";
    EXPECT_NE(img.pixelColor(150, 273), note) << "before the start";
    // The begin marker at 1080 (x 360) runs the pane's height in the phrase colour.
    EXPECT_EQ(img.pixelColor(360, 100), PaneColor(kClrPhr));
}

TEST_F(TimePanes, ColoursComeFromTheSettingsAndFollowTheirRebuild) {
    const ColorRef saved = g_Colors[kClrNote1];
    g_Colors[kClrNote1] = MakeRgb(10, 200, 30);
    RecreateColorObjects();
    notes->InvalidateAll();
    Settle();
    EXPECT_EQ(Notes().pixelColor(200, 273), QColor(10, 200, 30));
    g_Colors[kClrNote1] = saved;
    RecreateColorObjects();
}

TEST_F(TimePanes, RulerShowsTheFlagOfTheBeginMarkerAndTheTriangle) {
    CTimeRuler* ruler = notes->Ruler();
    const QImage r = ruler->grab().toImage();
    // At 1080, a third of a measure wider in ticks than in pixels: x 360, not the measure start.
    // The measure number "3" begins at 322; the pixels read are well clear of it.
    EXPECT_EQ(r.pixelColor(365, 10), PaneColor(kClrPhr)) << "filled flag of a phrase begin";
    EXPECT_NE(r.pixelColor(375, 10), PaneColor(kClrPhr));
    EXPECT_NE(r.pixelColor(350, 10), PaneColor(kClrPhr));
    // The triangle at the song pointer (0) inverts what lies under it. The number "1" is drawn
    // from x 2 on, so the columns 0 and 1 show only the ruler's face, with or without the triangle.
    ASSERT_TRUE(ruler->SetPlayPosition(3000));
    const QImage away = ruler->grab().toImage();
    for (const QPoint at : {QPoint(0, 6), QPoint(1, 7), QPoint(1, 13)})
        EXPECT_EQ(r.pixelColor(at), Inverted(away.pixelColor(at))) << "under the triangle at " << at.x() << "," << at.y();
    EXPECT_EQ(r.pixelColor(1, 16), away.pixelColor(1, 16)) << "below its tip";
    EXPECT_EQ(r.pixelColor(1, 3), away.pixelColor(1, 3)) << "above its top edge";
    // A tick on the same pixel does not move the triangle and keeps the old tick.
    EXPECT_FALSE(ruler->SetPlayPosition(3001));
    EXPECT_EQ(ruler->m_nPosition, 3000);
    EXPECT_TRUE(ruler->SetPlayPosition(3003));
    EXPECT_EQ(ruler->m_nPosition, 3003);
}

// What the window shows of w now: its earlier paints as the screen holds them, not a fresh one.
QImage OnScreen(QWidget* w) {
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}
QImage Fresh(QWidget* w) { return w->grab().toImage(); }

TEST_F(TimePanes, RulerAfterArrowStepsLooksFreshlyPainted) {
    QScrollBar* bar = ctrls->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 5 * bar->singleStep());
    CTimeRuler* ruler = notes->Ruler();
    const QPoint rightArrow(bar->width() - 3, bar->height() / 2);
    for (int step = 0; step <= 5; ++step) {
        if (step) QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, rightArrow);
        Settle();
        ASSERT_EQ(notes->ScrollX(), step * bar->singleStep());
        EXPECT_EQ(OnScreen(ruler).convertToFormat(QImage::Format_RGB32), Fresh(ruler).convertToFormat(QImage::Format_RGB32))
            << "after " << step << " steps";
    }
}

// A notes-pane ruler of a 120-measure song, scrolled so that measure m's line is at x 50.
std::unique_ptr<CTimeRuler> LongSongRuler(int measureWidth, int m) {
    auto r = std::make_unique<CTimeRuler>();
    r->m_bPhraseMarks = true;
    r->m_nMeasures = 120;
    r->m_nMeasureWidth = measureWidth;
    r->resize(300, kHeaderHeight);
    r->SetScrollX(m * measureWidth - 50);
    return r;
}

TEST(TimeRuler, ThreeDigitNumbersAreWholeAtTheNarrowestZoom) {
    // Measure 101 at zoom 1 (20 pixels) against the same number where a measure is 200 pixels
    // wide; the rows below 16 hold only the number (the ticks start at 16).
    const auto narrow = LongSongRuler(20, 100), wide = LongSongRuler(200, 100);
    const QRect number(52, 1, QFontMetrics(PaneFont()).horizontalAdvance("101") + 1, 15);
    ASSERT_LT(number.right(), 250) << "the wide ruler's first beat tick";
    const QImage a = narrow->grab().toImage(), b = wide->grab().toImage();
    EXPECT_EQ(a.copy(number), b.copy(number));
    EXPECT_NE(b.copy(number), b.copy(number.translated(120, 0))) << "the number is drawn at all";
}

TEST_F(TimePanes, ControllerBarsStandAtTheirTicks) {
    const QImage img = Ctrls();
    // Velocity 100 at tick 480 (x 160): a bar from 64 up to 64 - 50 = 14.
    EXPECT_EQ(img.pixelColor(160, 30), PaneColor(kClrVel));
    EXPECT_NE(img.pixelColor(160, 10), PaneColor(kClrVel));
    // Expression 64 at tick 600 (x 200): up to 32.
    EXPECT_EQ(img.pixelColor(200, 40), PaneColor(kClrExp));
    EXPECT_NE(img.pixelColor(200, 28), PaneColor(kClrExp));
    // Pitch wheel at its top (255) at tick 1080 (x 360): from 32 up to 1; the marker is drawn first.
    EXPECT_EQ(img.pixelColor(360, 10), PaneColor(kClrWheel));
    // The Expression* lane is the controller the pane's owner chose: with Volume (7), controller
    // 11 has no bar there.
    TransformSettings volume;
    volume.byExprCtrl = 7;
    ctrls->SetTransformSettings(&volume);
    ctrls->InvalidateAll();
    Settle();
    EXPECT_NE(Ctrls().pixelColor(200, 40), PaneColor(kClrExp));
    ctrls->SetTransformSettings(nullptr);
    // A lane taken off the mask is not drawn.
    g_nCtrls2 = kAllCtrlLanes & ~kLaneVelocity;
    ctrls->InvalidateAll();
    Settle();
    EXPECT_NE(Ctrls().pixelColor(160, 30), PaneColor(kClrVel));
}

TEST_F(TimePanes, PointerAndSelectionAreInvertedAtTheirTicks) {
    const QColor bg = PaneColor(kClrWndNorm);
    doc.SetSongPointer(1210, 1, 1);  // x 403
    doc.SetSelection(1500, 1670);    // x 500 .. 555
    Settle();
    const QImage img = Notes();
    const int y = 130;  // between key lines
    ASSERT_EQ(img.pixelColor(410, y), bg);
    EXPECT_EQ(img.pixelColor(403, y), Inverted(bg));
    EXPECT_EQ(img.pixelColor(404, y), bg);
    EXPECT_EQ(img.pixelColor(500, y), Inverted(bg));
    EXPECT_EQ(img.pixelColor(555, y), Inverted(bg));
    EXPECT_EQ(img.pixelColor(556, y), bg);
    EXPECT_EQ(img.pixelColor(499, y), bg);
    EXPECT_EQ(Ctrls().pixelColor(403, 50), Inverted(bg));
    EXPECT_EQ(Ctrls().pixelColor(530, 50), bg) << "the controllers pane shows no selection by default";
    g_bInvertCtrls = 1;
    ctrls->InvalidateAll();
    Settle();
    EXPECT_EQ(Ctrls().pixelColor(530, 50), Inverted(bg));
}

TEST_F(TimePanes, MovingThePointerRepaintsOnlyTheTwoStrips) {
    notes->painted.clear();
    doc.SetSongPointer(1200, 1, 1);
    QApplication::processEvents();
    ASSERT_FALSE(notes->painted.empty());
    for (const QRect& r : notes->painted) EXPECT_LE(r.width(), 2) << r.x();
    notes->painted.clear();
    doc.SetSelection(960, 1440);
    QApplication::processEvents();
    for (const QRect& r : notes->painted) EXPECT_LE(r.width(), 161) << r.x();
}

TEST_F(TimePanes, ClickMovesThePointerToTheSnapAndDragSelects) {
    QWidget* vp = notes->viewport();
    // x 101 is tick 303: the sixteenth grid (30 ticks) snaps it to the note-free point 300.
    testing::Press(vp, QPoint(101, 100));
    EXPECT_EQ(doc.m_nSongPtr, 300);
    testing::DragTo(vp, QPoint(300, 120));
    testing::Release(vp, QPoint(300, 120));
    EXPECT_EQ(doc.m_nSelStart, 300);
    EXPECT_EQ(doc.m_nSelEnd, 900);
    // A drag of 3 pixels keeps the selection and only moves the pointer.
    testing::Press(vp, QPoint(40, 100));
    testing::DragTo(vp, QPoint(43, 100));
    testing::Release(vp, QPoint(43, 100));
    EXPECT_EQ(doc.m_nSongPtr, 120);
    EXPECT_EQ(doc.m_nSelEnd, 900);
    // A press on the ruler moves the pointer and starts no band.
    testing::Press(notes->Ruler(), QPoint(482, 10));
    EXPECT_EQ(doc.m_nSongPtr, 1440);
    EXPECT_FALSE(notes->Band().Tracking());
    // The controllers pane does the same on its own grid (no note edges).
    testing::Press(ctrls->viewport(), QPoint(161, 30));
    EXPECT_EQ(doc.m_nSongPtr, 480);
    testing::Release(ctrls->viewport(), QPoint(161, 30));
    // Playing: clicks do nothing.
    doc.m_bPlaying = true;
    testing::Press(vp, QPoint(101, 100));
    testing::Release(vp, QPoint(101, 100));
    EXPECT_EQ(doc.m_nSongPtr, 480);
    doc.m_bPlaying = false;
}

TEST_F(TimePanes, ZoomKeepsItsLimitsAndBothPanesScrollTogether) {
    EXPECT_EQ(notes->MaxHZoom(), 24);
    notes->SetHZoom(16);
    ctrls->SetHZoom(16);
    Settle();
    EXPECT_EQ(Notes().pixelColor(400, 273), PaneColor(kClrNote1)) << "the note now starts at 320";
    notes->SetHZoom(99);
    ctrls->SetHZoom(99);
    EXPECT_EQ(notes->HZoom(), 24);
    notes->SetVZoom(0);
    EXPECT_EQ(notes->VZoom(), 1);
    notes->SetVZoom(4);
    ctrls->SetVZoom(20);
    EXPECT_EQ(ctrls->VZoom(), ctrls->MaxVZoom());

    // Centring past the end keeps the scroll inside the content, never negative.
    notes->CenterOn(doc.SongEnd(), 127);
    EXPECT_EQ(notes->ScrollX(), int(notes->ContentWidth() - notes->viewport()->width()));
    EXPECT_EQ(ctrls->ScrollX(), notes->ScrollX()) << "the controllers pane follows";
    notes->CenterOn(0, 0);
    EXPECT_EQ(notes->ScrollX(), 0);
    EXPECT_EQ(notes->ScrollY(), 0);
    long tick = 0;
    int row = 0;
    notes->CenterOn(2000, 60);
    notes->GetCenter(&tick, &row);
    EXPECT_NEAR(double(tick), 2000.0, 2.0);
    EXPECT_EQ(row, 60);
}

TEST_F(TimePanes, ContextMenuStates) {
    notes->SetEditMode(1);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(50, 50), notes->viewport()->mapToGlobal(QPointF(50, 50)),
                  Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(notes->viewport(), &e);
    QMenu* menu = LastPaneMenu();
    ASSERT_NE(menu, nullptr);
    std::map<int, QAction*> items;
    for (QAction* a : menu->actions())
        if (a->data().isValid()) items[a->data().toInt()] = a;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[ID_DRAW_MODE]->isChecked());
    EXPECT_FALSE(items[ID_SELECT_MODE]->isChecked());
    items[ID_ERASE_MODE]->trigger();
    EXPECT_EQ(frame.sent, std::vector<int>{ID_ERASE_MODE});
    menu->close();
    notes->SetEditMode(0);

    g_nCtrls2 = kAllCtrlLanes;
    doc.m_bPlaying = true;
    QMouseEvent c(QEvent::MouseButtonPress, QPointF(50, 20), ctrls->viewport()->mapToGlobal(QPointF(50, 20)),
                  Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(ctrls->viewport(), &c);
    menu = LastPaneMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id == ID_VIEW_ALL_CONTROLLERS || id == ID_SELECT_MODE || id == ID_DRAW_MODE) {
            EXPECT_FALSE(a->isEnabled()) << id;
        } else if (id == ID_SNAP_GRID_PANES) {
            EXPECT_TRUE(a->isEnabled());
        }
    }
    menu->close();
    doc.m_bPlaying = false;
}

// A ruler with no measures (File > Close) paints only its face: no pointer triangle where the
// closed song's pointer was.
TEST(TimeRuler, WithoutMeasuresNoPointerIsDrawn) {
    for (bool phraseMarks : {true, false}) {
        auto r = LongSongRuler(20, 0);
        r->m_bPhraseMarks = phraseMarks;
        r->SetScrollX(0);
        r->m_nMeasures = 0;
        r->m_nPosition = 0;
        const QImage atStart = r->grab().toImage();
        r->m_nPosition = 1 << 20;  // far right of the ruler
        EXPECT_EQ(atStart, r->grab().toImage()) << (phraseMarks ? "notes ruler" : "measures ruler");
    }
}

// A song just loaded is shown from its beginning; any other initial update (a rescale, a new
// empty document) keeps the notes pane where it was.
TEST_F(TimePanes, OnlyALoadTakesTheNotesPaneBackToTheStart) {
    notes->ScrollToPos(300, notes->ScrollY());
    ASSERT_EQ(notes->ScrollX(), 300);
    notes->InitialUpdate();
    EXPECT_EQ(notes->ScrollX(), 300);
    TrackBytes t;
    t.On(0, 60, 100).Off(120, 60).End(3720);
    ASSERT_TRUE(Load(testing::Smf(0, 120, {t})));
    notes->InitialUpdate();
    EXPECT_EQ(notes->ScrollX(), 0);
    notes->ScrollToPos(300, notes->ScrollY());
    notes->InitialUpdate();  // the load was shown once
    EXPECT_EQ(notes->ScrollX(), 300);
}

TEST_F(TimePanes, WithoutATrackThePanesAreGrey) {
    doc.DeleteContents();
    notes->InitialUpdate();
    ctrls->InitialUpdate();
    Settle();
    EXPECT_EQ(Notes().pixelColor(300, 200), ButtonFaceColor());
    EXPECT_EQ(Ctrls().pixelColor(300, 30), ButtonFaceColor());
}

}  // namespace
}  // namespace qv
