#include "document/ctrl_stroke.h"
#include "document/testing/doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

// A pane 200 pixels high where a column is 10 ticks and row y stands for value base + 127 - y, in
// range min..max.
struct FakeHit {
    int min = 0, max = 127, base = 0;
    long songEnd = 4800;
    bool operator()(int x, int y, long* tick, int* value) const {
        *tick = long(x) * 10;
        *value = base + 127 - y;
        return *tick >= 0 && *tick < songEnd && *value >= min && *value <= max;
    }
};

EventRecord Wheel(uint32_t t, int w, uint8_t ch = 0) {
    return EventRecord::ChannelMessage(t, uint8_t(0xE0 | ch), uint8_t(w & 0x7F), uint8_t(w >> 7));
}

class CtrlStroke : public DocFixture {
protected:
    void LoadLanes() {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0,
                              {CC(100, 11, 10), N(100, 60, 50, 90), CC(150, 1, 5), CC(200, 11, 20), N(300, 62, 50, 91),
                               CC(500, 11, 50)},
                              600));
        t[0]->m_nChannelMask = 1;
        Load(std::move(t), {EventRecord::Tempo(0, 120), EventRecord::Tempo(200, 100)});
        doc.SelectTrack(kSelectOnly, 0);
        ClearCalls();
        doc.SetModifiedFlag(false);
    }
    // Draws through the given (x, y) points and applies.
    CCtrlStroke::Result Stroke(int lane, int mode, std::vector<std::pair<int, int>> points, int threshold = 1,
                               FakeHit hit = {}) {
        CCtrlStroke s;
        EXPECT_TRUE(s.Begin(400, 200, lane, mode, points[0].first, points[0].second));
        for (size_t i = 1; i < points.size(); ++i) s.Record(points[i].first, points[i].second);
        return s.Apply(doc, 0, hit, threshold, 11);
    }
    std::vector<uint8_t> SongBytes() {
        std::vector<uint8_t> bytes;
        for (int i : {-1, 0})
            for (const EventRecord& e : Events(i)) bytes.insert(bytes.end(), e.b, e.b + 8);
        return bytes;
    }
};

TEST_F(CtrlStroke, DrawReplacesTheLaneInItsRangeByTheThinnedCurve) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> points;
        int threshold;
        std::vector<EventRecord> events;
    } cases[] = {
        // A flat line at 64 over 100..300 writes one event at its first tick; the lane's events
        // inside go, the one at 500 and the other controller stay.
        {"flat", {{10, 63}, {20, 63}, {30, 63}}, 4,
         {CC(100, 11, 64), N(100, 60, 50, 90), CC(150, 1, 5), N(300, 62, 50, 91), CC(500, 11, 50)}},
        // Two far columns: the columns between are interpolated, each step of 2 written.
        {"gap", {{10, 127}, {14, 119}}, 2,
         {CC(100, 11, 0), N(100, 60, 50, 90), CC(110, 11, 2), CC(120, 11, 4), CC(130, 11, 6), CC(140, 11, 8),
          CC(150, 1, 5), CC(200, 11, 20), N(300, 62, 50, 91), CC(500, 11, 50)}},
        // Coming down to 0 writes the final 0 even when it is closer than the threshold.
        {"to zero", {{10, 27}, {11, 37}, {12, 125}, {13, 127}}, 4,
         {CC(100, 11, 100), N(100, 60, 50, 90), CC(110, 11, 90), CC(120, 11, 2), CC(130, 11, 0), CC(150, 1, 5),
          CC(200, 11, 20), N(300, 62, 50, 91), CC(500, 11, 50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadLanes();
        const auto before = SongBytes();
        CCtrlStroke::Result r = Stroke(CCtrlStroke::kExpression, 1, c.points, c.threshold);
        EXPECT_TRUE(r.changed);
        std::vector<EventRecord> events = Events(0);
        events.pop_back();
        EXPECT_EQ(events, c.events);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.m_bResend);
        doc.OnEditUndo();
        EXPECT_EQ(SongBytes(), before);
        EXPECT_FALSE(doc.OnUpdateEditUndo());
    }
}

TEST_F(CtrlStroke, EraseRemovesOnlyTheLaneInTheRange) {
    LoadLanes();
    g_nCtrls2 = CCtrlStroke::kExpression;
    CCtrlStroke s;
    ASSERT_TRUE(s.Begin(400, 200, CCtrlStroke::kExpression, 2, 5, 80));
    g_nCtrls2 = CCtrlStroke::kModulation;  // the lane was taken at the press
    s.Record(25, 10);
    CCtrlStroke::Result r = s.Apply(doc, 0, FakeHit{}, 1, 11);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(Events(0), (std::vector<EventRecord>{N(100, 60, 50, 90), CC(150, 1, 5), N(300, 62, 50, 91),
                                                   CC(500, 11, 50), EventRecord::End(600)}));
    EXPECT_EQ(views[kNotesView].calls, std::vector<std::string>{"range 50 251"});
    EXPECT_FALSE(s.Active());
}

TEST_F(CtrlStroke, MultiChannelTrackOrNoMemoryChangesNothing) {
    LoadLanes();
    const auto before = SongBytes();
    doc.m_song.GetTrack(0)->m_nChannelMask = 0b11;
    CCtrlStroke::Result r = Stroke(CCtrlStroke::kExpression, 1, {{10, 63}, {30, 63}});
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(r.repaint);  // the covered range is still repainted
    EXPECT_EQ(SongBytes(), before);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.IsModified());

    doc.m_song.GetTrack(0)->m_nChannelMask = 1;
    CCtrlStroke s;
    ASSERT_TRUE(s.Begin(400, 200, CCtrlStroke::kExpression, 1, 10, 63));
    qv::mem::FailNthAllocation(1);  // the new block
    EXPECT_FALSE(s.Apply(doc, 0, FakeHit{}, 1, 11).changed);
    EXPECT_EQ(SongBytes(), before);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

TEST_F(CtrlStroke, TempoWheelAndVelocityLanes) {
    LoadLanes();
    // Tempo 150 from 100 to 700 on the conductor, in place of the tempo at 200.
    FakeHit tempo{10, 250, 50};
    Stroke(CCtrlStroke::kTempo, 1, {{10, 27}, {70, 27}}, 4, tempo);
    EXPECT_EQ(Events(-1), (std::vector<EventRecord>{EventRecord::Tempo(0, 120), EventRecord::Tempo(100, 150),
                                                    EventRecord::End(4800)}));
    doc.OnEditUndo();

    // The very top of the wheel lane is the largest bend.
    FakeHit wheel{-256, 256, 129};
    Stroke(CCtrlStroke::kWheel, 1, {{60, 0}}, 2, wheel);
    EXPECT_EQ(Events(0)[6], Wheel(600, 16383));
    EXPECT_EQ(Events(0)[7], EventRecord::End(600));

    // A one-column click on the velocity lane changes the notes starting at that tick only.
    FakeHit velocity{1, 127, 0};
    Stroke(CCtrlStroke::kVelocity, 1, {{10, 27}}, 1, velocity);
    EXPECT_EQ(Events(0)[1], N(100, 60, 50, 100));
    EXPECT_EQ(Events(0)[4], N(300, 62, 50, 91));
}

TEST_F(CtrlStroke, ColumnsOutsideTheRangeOnlyWidenTheRepaint) {
    LoadLanes();
    // Rows below 127 are under the lane's range: the first and the last column miss.
    CCtrlStroke::Result r = Stroke(CCtrlStroke::kExpression, 1, {{5, 150}, {10, 100}, {20, 100}, {35, 160}}, 1);
    EXPECT_EQ(r.from, 50);
    EXPECT_EQ(r.to, 351);
    std::vector<EventRecord> events = Events(0);
    EXPECT_EQ(events[0], CC(100, 11, 27));  // the curve starts at the first column inside
    EXPECT_EQ(events[3], N(300, 62, 50, 91));

    LoadLanes();
    const auto before = SongBytes();
    r = Stroke(CCtrlStroke::kExpression, 1, {{5, 150}, {8, 199}});
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.from, 50);
    EXPECT_EQ(r.to, 81);
    EXPECT_EQ(SongBytes(), before);
}

TEST_F(CtrlStroke, LeavingTheClientAreaEndsTheStroke) {
    CCtrlStroke s;
    ASSERT_TRUE(s.Begin(100, 50, CCtrlStroke::kExpression, 1, 3, 3));
    EXPECT_TRUE(s.Record(99, 49));
    EXPECT_FALSE(s.Record(100, 10));
    EXPECT_FALSE(s.Record(10, -1));
    EXPECT_EQ(s.Columns()[3], 3);
    EXPECT_EQ(s.Columns()[99], 49);
    EXPECT_EQ(s.Columns()[10], CCtrlStroke::kEmpty);
}

}  // namespace
}  // namespace qv::testing
