// Editing in the notes and controllers panes with the mouse: a note dragged where the mapping
// says with its preview, a click that inserts and one that erases, a controller stroke that
// becomes thinned events.
#include <QApplication>
#include <QTest>

#include "editor/panes/ctr_view.h"
#include "editor/panes/phr_view.h"
#include "time_panes_fixture.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

using testing::TrackBytes;

class PaneEdit : public testing::TimePanesTest<CPhrView> {
protected:
    void SetUp() override {
        PaneDocTest::SetUp();
        // Division 120, 4/4, 8 measures; at zoom 8 a pixel is 3 ticks. A note C5 480..720.
        TrackBytes t;
        t.On(480, 60, 100).Off(240, 60).End(3000);
        ShowPanes(2, 160, t);
        seq.calls.clear();
    }
    // A viewport point that the notes pane's hit test maps to the key and to the first pixel at
    // or after the tick.
    QPoint NotesPoint(long tick, int key) {
        int x = 0, y = 0;
        while (x < 700 && notes->HitTest(QPoint(x, 0)).tick < tick) ++x;
        while (y < 400 && notes->HitTest(QPoint(x, y)).key != key) ++y;
        return QPoint(x, y + 1);
    }
    std::vector<EventRecord> Track() {
        std::vector<EventRecord> v;
        const EventRecord* r = doc.m_song.LockTrack(0);
        for (uint32_t i = 0; r && i < doc.m_song.GetTrackEventCount(0); ++i) v.push_back(r[i]);
        doc.m_song.UnlockTrack(0);
        return v;
    }
};

TEST_F(PaneEdit, DraggedNoteMovesWhereTheMappingSaysAndIsHeard) {
    doc.OnDrawMode();
    ASSERT_EQ(notes->EditMode(), 1);
    const auto before = Track();
    QWidget* area = notes->viewport();
    const QImage blank = testing::GrabArea(notes->viewport());
    const QPoint press = NotesPoint(500, 60);  // the first third: a shift in time
    testing::Press(area, press);
    EXPECT_EQ(notes->NotesTool().Drag().Mode(), kDragTime);
    EXPECT_EQ(seq.calls, (std::vector<std::string>{"noteon 0 60 100", "flush"}));
    const QPoint to = press + QPoint(100, 0);
    testing::DragTo(area, press + QPoint(50, 0));
    testing::DragTo(area, to);
    const NoteHit pressed = notes->HitTest(press), released = notes->HitTest(to);
    const long start = 480 - pressed.tick + released.tick;
    EXPECT_EQ(notes->NotesTool().Drag().Start(), start);
    EXPECT_EQ(g_szPosText, doc.FormatTime(start, true));
    // The candidate's frame is drawn over the empty place it would go to; the song is unchanged.
    QApplication::processEvents();
    notes->UpdateNow();
    const QImage during = testing::GrabArea(notes->viewport());
    const int x1 = int(notes->Axis().X(start)) - notes->ScrollX();
    const int top = notes->Keys().Top(60) - notes->ScrollY();
    int framed = 0;
    for (int x = x1; x < x1 + 40; ++x) framed += during.pixel(x, top) != blank.pixel(x, top);
    EXPECT_GT(framed, 10);
    EXPECT_EQ(Track(), before);
    testing::Release(area, to);
    const std::vector<EventRecord> after = Track();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(long(after[0].Time()), notes->SnapToGrid(start));
    EXPECT_EQ(after[0].Key(), 60);
    EXPECT_EQ(after[0].Duration(), 240);
    EXPECT_FALSE(doc.InEditGesture());
    doc.OnEditUndo();
    EXPECT_EQ(Track(), before);
}

TEST_F(PaneEdit, DrawClickInsertsAndEraseClickDeletes) {
    doc.OnDrawMode();
    QWidget* area = notes->viewport();
    const QPoint p = NotesPoint(1000, 64);
    const NoteHit hit = notes->HitTest(p);
    testing::Press(area, p);
    testing::Release(area, p);
    std::vector<EventRecord> t = Track();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(long(t[1].Time()), notes->SnapToGrid(hit.tick));
    EXPECT_EQ(t[1].Key(), 64);
    EXPECT_EQ(t[1].Duration(), g_nInsertDuration);

    doc.OnEraseMode();
    ASSERT_EQ(notes->EditMode(), 2);
    testing::Press(area, NotesPoint(600, 60));
    testing::Release(area, NotesPoint(600, 60));
    t = Track();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Key(), 64);
}

TEST_F(PaneEdit, StrokeAcrossTheControllersPaneBecomesThinnedEvents) {
    g_nCtrls2 = kLaneExpression;
    doc.OnDrawMode();
    ASSERT_EQ(ctrls->EditMode(), 1);
    QWidget* area = ctrls->viewport();
    const int high = 20, low = 90;
    testing::Press(area, QPoint(30, high));
    for (int x = 31; x <= 80; ++x) testing::DragTo(area, QPoint(x, high));
    for (int x = 81; x <= 130; x += 7) testing::DragTo(area, QPoint(x, low));  // fast: gaps to fill
    testing::Release(area, QPoint(130, low));
    const CtrlHit first = ctrls->HitTest(QPoint(30, high)), jump = ctrls->HitTest(QPoint(81, low));
    ASSERT_TRUE(first.ok && jump.ok);
    std::vector<EventRecord> cc;
    for (const EventRecord& e : Track())
        if (e.IsController(11)) cc.push_back(e);
    // Two flat runs: one event where each starts.
    ASSERT_EQ(cc.size(), 2u);
    EXPECT_EQ(long(cc[0].Time()), first.tick);
    EXPECT_EQ(cc[0].Data2(), first.value);
    EXPECT_NEAR(double(cc[1].Time()), double(jump.tick), 3.0);
    EXPECT_EQ(cc[1].Data2(), jump.value);
    EXPECT_FALSE(ctrls->StrokeTool().Stroke().Active());
    doc.OnEditUndo();
    for (const EventRecord& e : Track()) EXPECT_FALSE(e.IsController(11));
}

TEST_F(PaneEdit, RightClickOnANoteAppliesNoteProperties) {
    doc.OnDrawMode();
    const auto before = Track();
    notes->NotesTool().runNoteProperties = [](QWidget*, CQV130Doc& d, EventRecord* note) {
        EXPECT_TRUE(d.InEditGesture());  // nothing else edits the track while the dialog is up
        note->b[3] = 67;
        note->b[4] = 50;
        return true;
    };
    const QPoint p = NotesPoint(600, 60);
    testing::SendMouse(notes->viewport(), QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    const std::vector<EventRecord> t = Track();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], EventRecord::Note(480, 67, 50, 240, 0));
    EXPECT_EQ(g_nInsertVelocity, 50);
    doc.OnEditUndo();
    EXPECT_EQ(Track(), before);
}

}  // namespace
}  // namespace qv
