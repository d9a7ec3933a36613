// The measures pane: the miniature of every track where the mapping puts it, the selection band and
// the song pointer over it, and the press and drag that move the pointer and select.
#include <QTest>

#include "editor/panes/bar_view.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/time_ruler.h"
#include "panes_fixture.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"
#include "ui/testing/widget_events.h"
#include "ui/view_commands.h"

namespace qv {
namespace {

using testing::Bytes;
using testing::Smf;
using testing::TrackBytes;

const QColor kBg(250, 250, 250), kNote(200, 0, 0), kVel(0, 150, 0), kWheel(0, 0, 200), kPhr(255, 0, 255),
    kGrid(100, 100, 100);

class MeasuresPane : public testing::PaneDocTest {
protected:
    void SetUp() override {
        PaneDocTest::SetUp();
        auto rgb = [](const QColor& c) { return MakeRgb(c.red(), c.green(), c.blue()); };
        g_Colors[kClrWndNorm] = rgb(kBg);
        g_Colors[kClrTxtNorm] = rgb(kGrid);
        g_Colors[kClrNote] = rgb(kNote);
        g_Colors[kClrVel] = rgb(kVel);
        g_Colors[kClrWheel] = rgb(kWheel);
        g_Colors[kClrPhr] = rgb(kPhr);
        CreateDrawingObjects();
        // Track 0: a phrase begin at 960 and key 127 with velocity 127 from 240 to 480; track 1 a
        // pitch wheel at its top at 720; track 2 one note; ten measures of 480.
        ASSERT_TRUE(Load(Smf(1, 120, {TrackBytes().End(4800),
                                      TrackBytes().Raw(240, {0x90, 127, 127}).Off(240, 127).Cc(480, 50, 0).End(),
                                      TrackBytes().Raw(720, {0xE0, 0x7F, 0x7F}).End(),
                                      TrackBytes().On(0, 60).Off(120, 60).End()})));
        ASSERT_EQ(doc.m_nTracks, 3);
        doc.SetView(kMeasuresView, &pane);
        pane.SetDocument(&doc);
        pane.SetMainWindow(&frame);
        pane.resize(320, 120);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        pane.InitialUpdate();
        doc.SelectTrack(kSelectOnly, 0);
    }
    void TearDown() override { doc.SetView(kMeasuresView, nullptr); }
    QImage Shot() { return testing::GrabArea(pane.viewport()); }
    static QColor Inverted(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

    CBarView pane;
};

TEST_F(MeasuresPane, DrawsEachEventWhereTheCellMappingPutsIt) {
    ASSERT_EQ(doc.m_nMeasures, 10);
    EXPECT_EQ(pane.ContentWidth(), 200);
    EXPECT_EQ(pane.ContentHeight(), 60);
    QImage img = Shot();
    EXPECT_EQ(img.pixelColor(15, 1), kNote) << "key 127 lies 19 pixels over the row's bottom";
    EXPECT_EQ(img.pixelColor(10, 10), kVel) << "velocity 127: a 19-pixel stroke at the note start";
    EXPECT_EQ(img.pixelColor(9, 5), kBg);
    EXPECT_EQ(img.pixelColor(40, 5), kPhr) << "the phrase begin at 960";
    EXPECT_EQ(img.pixelColor(30, 22), kWheel) << "the wheel's top: 9 pixels up from the middle of row 1";
    EXPECT_EQ(img.pixelColor(30, 21), kBg);
    EXPECT_EQ(img.pixelColor(5, 20), kGrid) << "the row line";
    EXPECT_EQ(img.pixelColor(200, 5), kGrid) << "the song end";
    EXPECT_EQ(img.pixelColor(210, 5), kBg) << "nothing past the song end";
    EXPECT_EQ(img.pixelColor(3, 60 - 60 * 20 / 128), kNote) << "key 60 of track 2";

    // Notes and phrases only: the strokes go, the notes stay.
    g_nCtrls1 = 0;
    pane.InvalidateAll();
    img = Shot();
    EXPECT_EQ(img.pixelColor(10, 10), kBg);
    EXPECT_EQ(img.pixelColor(30, 22), kBg);
    EXPECT_EQ(img.pixelColor(15, 1), kNote);
}

TEST_F(MeasuresPane, SelectionAndSongPointerInvertWhatLiesUnderThem) {
    doc.SetSelection(480, 960);
    doc.SetSongPointer(1440, 0, 1);
    const QImage img = Shot();
    EXPECT_EQ(img.pixelColor(30, 12), Inverted(kBg)) << "the band over the selected track";
    EXPECT_EQ(img.pixelColor(19, 12), kBg) << "the band starts at the selection start";
    EXPECT_EQ(img.pixelColor(39, 12), Inverted(kBg));
    EXPECT_EQ(img.pixelColor(40, 12), kPhr) << "the band ends before the selection end";
    EXPECT_EQ(img.pixelColor(25, 32), kBg) << "no band over a track not selected";
    EXPECT_EQ(img.pixelColor(60, 50), Inverted(kBg)) << "the song pointer";
    EXPECT_EQ(img.pixelColor(61, 50), kBg);

    // Selecting another track moves the band to its row.
    doc.SelectTrack(kSelectOnly, 1);
    const QImage moved = Shot();
    EXPECT_EQ(moved.pixelColor(30, 12), kBg);
    EXPECT_EQ(moved.pixelColor(25, 32), Inverted(kBg));
}

TEST_F(MeasuresPane, PressMovesThePointerToTheSnappedPlaceAndSelectsTheRow) {
    using testing::Press;
    using testing::Release;
    int changes = 0;
    pane.changed = [&] { ++changes; };
    Press(pane.viewport(), {29, 25});
    Release(pane.viewport(), {29, 25});
    EXPECT_EQ(doc.m_nSongPtr, 480) << "29 pixels is tick 696, nearer to 480 than to 960";
    EXPECT_EQ(g_szSongPtrText, "2:1:0");
    EXPECT_GT(changes, 0) << "the status bar is told";
    EXPECT_EQ(doc.m_nSingleTrack, 1);
    EXPECT_FALSE(doc.HasSelection());

    Press(pane.viewport(), {205, 5});
    Release(pane.viewport(), {205, 5});
    EXPECT_EQ(doc.m_nSongPtr, 480) << "past the song end";
    EXPECT_EQ(doc.m_nSingleTrack, 1);

    Press(pane.viewport(), {100, 70});
    Release(pane.viewport(), {100, 70});
    EXPECT_EQ(doc.m_nSongPtr, 480) << "below the last row";

    doc.m_bPlaying = true;
    Press(pane.viewport(), {100, 5});
    Release(pane.viewport(), {100, 5});
    doc.m_bPlaying = false;
    EXPECT_EQ(doc.m_nSongPtr, 480) << "nothing while playing";

    // A press on the ruler moves the pointer and leaves the rows.
    Press(pane.Ruler(), {130, 10});
    EXPECT_EQ(doc.m_nSongPtr, 2880);
    EXPECT_EQ(doc.m_nSingleTrack, 1);
}

TEST_F(MeasuresPane, DragSelectsRightwardsOverTheRowsItCrosses) {
    using testing::DragTo;
    using testing::Press;
    using testing::Release;
    Press(pane.viewport(), {25, 5});
    DragTo(pane.viewport(), {60, 30});
    DragTo(pane.viewport(), {85, 45});
    Release(pane.viewport(), {85, 45});
    EXPECT_EQ(doc.m_nSelStart, 480);
    EXPECT_EQ(doc.m_nSelEnd, 1920);
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(doc.GetTrackRecord(r)->selected) << r;

    // Three pixels or less: only the pointer and the single track.
    Press(pane.viewport(), {101, 25});
    DragTo(pane.viewport(), {103, 25});
    Release(pane.viewport(), {103, 25});
    EXPECT_EQ(doc.m_nSongPtr, 2400);
    EXPECT_EQ(doc.m_nSelStart, 480) << "the selection stays";
    EXPECT_EQ(doc.m_nSelEnd, 1920);
    EXPECT_EQ(doc.m_nSingleTrack, 1);

    // Leftwards: no time selection, the press's track alone.
    Press(pane.viewport(), {101, 45});
    DragTo(pane.viewport(), {40, 5});
    Release(pane.viewport(), {40, 5});
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.m_nSingleTrack, 2);
}

// The pane keys go the command route to the document: Right and Left move the song pointer from
// note to note and sound the notes reached through the sequencer link.
TEST_F(MeasuresPane, NoteKeysMoveThePointerAndPreviewThroughTheLink) {
    CommandMap commands;
    RegisterViewCommands(commands, doc);
    CommandRouter router;
    router.SetTarget(CommandRouter::kDocument, &commands);
    auto key = [&](int k) {
        frame.posted.clear();
        seq.calls.clear();
        testing::Key(&pane, k);
        for (int id : frame.posted) router.Execute(id);
    };
    doc.SelectTrack(kSelectOnly, 2);  // one note [0, 120) of key 60
    doc.SetSongPointer(1200, 1, 1);
    key(Qt::Key_Left);
    EXPECT_EQ(frame.posted, std::vector<int>{ID_PREV_NOTE});
    EXPECT_EQ(doc.m_nSongPtr, 120) << "the note's end";
    EXPECT_TRUE(seq.calls.empty());
    key(Qt::Key_Left);
    EXPECT_EQ(doc.m_nSongPtr, 0);
    EXPECT_EQ(seq.calls, (std::vector<std::string>{"noteon 0 60 100", "flush"}));
    key(Qt::Key_Right);
    EXPECT_EQ(frame.posted, std::vector<int>{ID_NEXT_NOTE});
    EXPECT_EQ(doc.m_nSongPtr, 120);
    const QImage img = testing::GrabArea(pane.viewport());
    EXPECT_EQ(img.pixelColor(5, 30), Inverted(kBg)) << "the pointer line moved";
    EXPECT_EQ(img.pixelColor(0, 30), kBg);
}

}  // namespace
}  // namespace qv
