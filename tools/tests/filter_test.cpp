/*
 * Tests of the filter tool. MeasureFilterStats reads the combined block of a working set, and
 * DeletionRows and InitialRows turn those stats into dialog rows. FilterParamsFromRows turns the
 * ticked rows into parameters, and FilterWorkBlock edits each prepared work block inside Apply.
 * The fixture builds one track over the range [480, 1440) and reads both row lists once in SetUp.
 * Each test then ticks rows or sets parameters directly, runs the filter, and compares the records
 * of the track and the conductor; some tests first replace the track with a song of their own.
 */
#include "tools/filter.h"

#include "tool_fixture.h"

namespace qv::tools {
namespace {

using namespace testing;

struct Filter : ToolSong {
    // Range [480, 1440) of a track with state before the start and a mix of kinds inside.
    void SetUp() override {
        ToolSong::SetUp();
        // The tempo of 100 in force at the range start and the change to 130 inside the range
        // together give the tempo row its 100...130.
        SetTempos({EventRecord::Tempo(0, 100), EventRecord::Tempo(960, 130)});
        // The controller 10 at 0 and the wheel at 10 lie before the start, so they count only as
        // the state at 480. The note at 1500 lies past the end and is never touched. The wheel
        // value is 8192 + 2048, which the rows list as 2048 from the centre.
        AddTrack(0,
                 {CC(0, 10, 40), Wheel(10, 8192 + 64 * 32), N(480, 60, 30, 50), N(600, 62, 200, 90),
                  CC(700, 7, 20), CC(800, 7, 110), EventRecord::ChannelMessage(900, 0xD0, 33, 0),
                  EventRecord::ChannelMessage(1000, 0xC0, 5, 0), N(1500, 64, 10)},
                 1600);
        Attach(ws, {0}, 480, 1440);
        // The rows are read once here, so tests change them in place through Find before calling
        // Run.
        FilterStats s = Stats();
        deletion = DeletionRows(s, nullptr);
        initial = InitialRows(s, nullptr);
    }
    // Stats of the combined block as the working set holds it at the moment of the call; the
    // handle is freed before returning.
    FilterStats Stats() {
        QvHandle h = ws.BuildCombined();
        FilterStats s = MeasureFilterStats(BlockRecords(h), BlockCapacity(h));
        mem::Free(h);
        return s;
    }
    // Returns the first row of the given kind, or null when the list has none.
    FilterRow* Find(std::vector<FilterRow>& rows, int kind) {
        for (auto& r : rows)
            if (r.kind == kind) return &r;
        return nullptr;
    }
    // Runs one apply over every track with the rows as they stand now, and returns false if any
    // step of Apply fails.
    bool Run() {
        const FilterParams p = FilterParamsFromRows(deletion, initial);
        return Apply(ws, [&](int, EventRecord* r, CWorkingSet& w) { return FilterWorkBlock(w, r, p); });
    }
    CWorkingSet ws;
    std::vector<FilterRow> deletion, initial;
};

TEST_F(Filter, ListsEveryKindFoundWithItsRangeIncludingTheStateAtTheStart) {
    struct Row {
        int kind;
        std::string item, text;
    };
    // Deletion rows come in a fixed order, with controllers ascending by number. The note labels
    // read one above the shortest duration (30) and the lowest velocity (50). A kind with a single
    // value, such as controller 10 at 40, shows that value alone.
    const std::vector<Row> expect = {{kFilterTempo, "Tempo", "100...130"},
                                     {kFilterShortNotes, "Short Notes < 31", "30...200"},
                                     {kFilterQuietNotes, "Quiet Notes < 51", "50...90"},
                                     {7, "Controller 7", "20...110"},
                                     {10, "Controller 10", "40"},
                                     {kFilterProgram, "Program change", "5"},
                                     {kFilterChannelAft, "Channel Aft.", "33"},
                                     {kFilterWheel, "Pitch Wheel", "2048"}};
    ASSERT_EQ(deletion.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(deletion[i].kind, expect[i].kind) << i;
        EXPECT_EQ(deletion[i].item, expect[i].item) << i;
        EXPECT_EQ(deletion[i].text, expect[i].text) << i;
    }
    std::vector<int> kinds;
    for (auto& r : initial) kinds.push_back(r.kind);
    // The initial rows include controllers 11, 91 and 94, which the track never uses, alongside 7
    // and 10, which it does.
    EXPECT_EQ(kinds, (std::vector<int>{kFilterTempo, kFilterTimeOffset, kFilterVelocity, 7, 11, 10, kFilterWheel, 91, 94}));
}

TEST_F(Filter, RowsLeftOutWhenNothingVaries) {
    song.m_Tracks.clear();
    SetTempos({EventRecord::Tempo(0, 100)});
    // The controller at 0 lies before the range [480, 960), yet it still gives a row of kind 1.
    AddTrack(0, {CC(0, 1, 5)}, 960);
    CWorkingSet w;
    Attach(w, {0}, 480, 960);
    QvHandle h = w.BuildCombined();
    const FilterStats s = MeasureFilterStats(BlockRecords(h), BlockCapacity(h));
    mem::Free(h);
    auto rows = DeletionRows(s, nullptr);
    ASSERT_EQ(rows.size(), 1u) << "only the initial tempo: no tempo row; no notes: no note rows";
    EXPECT_EQ(rows[0].kind, 1);
    auto init = InitialRows(s, nullptr);
    EXPECT_EQ(init.size(), 7u) << "no time offset or velocity rows without notes";
}

TEST_F(Filter, DeletesTickedKindsInsideTheRangeOnly) {
    // A quiet-note threshold of 60 removes the note of velocity 50 at 480 and keeps the one of 90
    // at 600. Both controller 7 changes, the program change and the tempo change at 960 go; the
    // channel pressure, left unticked, stays.
    for (int kind : {kFilterQuietNotes, 7, kFilterProgram, kFilterTempo}) Find(deletion, kind)->on = true;
    Find(deletion, kFilterQuietNotes)->value = 60;
    ASSERT_TRUE(Run());
    std::vector<EventRecord> expect = {CC(0, 10, 40),
                                       Wheel(10, 8192 + 64 * 32),
                                       N(600, 62, 200, 90),
                                       EventRecord::ChannelMessage(900, 0xD0, 33, 0),
                                       N(1500, 64, 10),
                                       EventRecord::End(1600)};  // the track's own end
    EXPECT_EQ(Track(0), expect);
    // With its tempo change deleted, the conductor's end moves back to 0.
    EXPECT_EQ(RecordsOf(*song.m_pConductor), (std::vector<EventRecord>{EventRecord::Tempo(0, 100), EventRecord::End(0)}));
}

TEST_F(Filter, ShortNoteLimitPastSixteenBitsStillDeletesEveryNote) {
    // The longest duration + 1 is 65536: a limit kept in 16 bits would be 0 and delete nothing.
    song.m_Tracks.clear();
    AddTrack(0, {N(0, 60, 10), N(100, 62, 65535)}, 70000);
    CWorkingSet w;
    // Over [0, 480) the conductor's change at 960 falls outside, so there is no tempo row and
    // rows[0] is the short-note row.
    Attach(w, {0}, 0, 480);
    QvHandle h = w.BuildCombined();
    const FilterStats s = MeasureFilterStats(BlockRecords(h), BlockCapacity(h));
    mem::Free(h);
    bool ok = false;
    const ValueLimits lim = ThresholdLimits(kFilterShortNotes, s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(lim.max, 65536);
    auto rows = DeletionRows(s, nullptr);
    rows[0].on = true;
    rows[0].value = lim.max;
    const FilterParams p = FilterParamsFromRows(rows, {});
    ASSERT_TRUE(Apply(w, [&](int, EventRecord* r, CWorkingSet& ws2) { return FilterWorkBlock(ws2, r, p); }));
    // Both notes are deleted, so only the end record is left.
    EXPECT_EQ(Track(0).size(), 1u);
}

TEST_F(Filter, InitialValuesAreWrittenAtTheRangeStart) {
    // Controllers 7 and 10 are ticked with the values their rows already hold, which the
    // expectations below show as 100 and 64.
    for (int kind : {kFilterTempo, 7, 10, kFilterWheel, kFilterVelocity}) Find(initial, kind)->on = true;
    Find(initial, kFilterTempo)->value = 140;
    Find(initial, kFilterWheel)->value = 8192;  // one step above the 14-bit range once encoded
    Find(initial, kFilterVelocity)->value = 77;
    ASSERT_TRUE(Run());
    const auto t = Track(0);
    // Returns the first record at the given time that matches, or End(0), which fails each
    // comparison below.
    auto at = [&](uint32_t time, auto pred) {
        for (auto& r : t)
            if (r.Time() == time && pred(r)) return r;
        return EventRecord::End(0);
    };
    EXPECT_EQ(at(480, [](auto& r) { return r.IsController(7); }), CC(480, 7, 100));
    EXPECT_EQ(at(480, [](auto& r) { return r.IsController(10); }), CC(480, 10, 64));
    EXPECT_EQ(at(480, [](auto& r) { return r.StatusType() == 0xE0; }), Wheel(480, 16383));
    // The velocity of 77 reaches only the note at 600, which lies inside the range.
    EXPECT_EQ(at(600, [](auto& r) { return r.IsNote(); }).Velocity(), 77);
    EXPECT_EQ(at(1500, [](auto& r) { return r.IsNote(); }).Velocity(), 100) << "outside the range";
    // The new tempo goes in at the range start and the change at 960 is kept, so the conductor
    // ends up with three tempos.
    EXPECT_EQ(RecordsOf(*song.m_pConductor),
              (std::vector<EventRecord>{EventRecord::Tempo(0, 100), EventRecord::Tempo(480, 140),
                                        EventRecord::Tempo(960, 130), EventRecord::End(960)}));
}

TEST_F(Filter, TimeOffsetStaysInsideTheRange) {
    auto* off = Find(initial, kFilterTimeOffset);
    off->on = true;
    off->value = -30;
    ASSERT_TRUE(Run());
    auto t = Track(0);
    // The index is 2 because the controller at 0 and the wheel at 10 sort first. Moving 480 by -30
    // would give 450, so the note stays at 480, while 600 and 700 become 570 and 670.
    EXPECT_EQ(t[2], N(480, 60, 30, 50)) << "never before the range start";
    EXPECT_EQ(t[3], N(570, 62, 200, 90));
    EXPECT_EQ(t[4], CC(670, 7, 20));
    song.m_Tracks.clear();
    AddTrack(0, {N(1300, 60, 130), N(1420, 62, 10)}, 1600);
    CWorkingSet w;
    Attach(w, {0}, 480, 1440);
    FilterParams p;
    p.timeOffset = 30;
    ASSERT_TRUE(Apply(w, [&](int, EventRecord* r, CWorkingSet& ws2) { return FilterWorkBlock(ws2, r, p); }));
    // With +30, the note at 1300 moves to 1330 and its end at 1460 is cut to 1440, leaving 110
    // ticks. The note at 1420 would start at 1450 and is removed.
    EXPECT_EQ(Track(0), (std::vector<EventRecord>{N(1330, 60, 110), EventRecord::End(1600)}))
        << "shortened to end at the range end; a note with nothing left is deleted; the track keeps its end";
}

TEST_F(Filter, InitialValuesHoldFromTheRangeStartAfterATimeOffset) {
    // Pan and wheel held from before the start, a pan change just inside the range.
    struct Case {
        int offset;
        std::vector<EventRecord> pan;
    };
    // With +30, the pan change at 490 lands at 520 after the initial 64 at 480, and 800 moves to
    // 830. With -30 it would land at 460, so the initial 64 is the only pan at 480, and 800 moves
    // to 770.
    for (const Case& c : {Case{30, {CC(480, 10, 64), CC(520, 10, 90), CC(830, 10, 20)}},
                          Case{-30, {CC(480, 10, 64), CC(770, 10, 20)}}}) {
        song.m_Tracks.clear();
        AddTrack(0, {CC(0, 10, 40), Wheel(10, 8192 + 64 * 32), CC(490, 10, 90), N(600, 62, 200), CC(800, 10, 20)},
                 1600);
        CWorkingSet w;
        Attach(w, {0}, 480, 1440);
        FilterParams p;
        p.timeOffset = c.offset;
        p.initialCtrl[10] = 64;
        p.setWheel = true;
        p.initialWheel = 8192;
        ASSERT_TRUE(Apply(w, [&](int, EventRecord* r, CWorkingSet& ws2) { return FilterWorkBlock(ws2, r, p); }));
        std::vector<EventRecord> pan, wheel;
        for (const auto& r : Track(0)) {
            // The state before the range, including the wheel at 10, is skipped so that only what
            // sits at or after 480 is compared.
            if (r.IsEnd() || r.Time() < 480) continue;
            if (r.IsController(10)) pan.push_back(r);
            if (r.IsChannelMessage() && r.StatusType() == 0xE0) wheel.push_back(r);
        }
        EXPECT_EQ(wheel, (std::vector<EventRecord>{Wheel(480, 16383)})) << "offset " << c.offset;
        EXPECT_EQ(pan, c.pan) << "offset " << c.offset;
    }
}

TEST_F(Filter, EditValueLimitsByKind) {
    struct Case {
        int kind, min, max;
        const char* message;
    };
    // A plain controller number such as 64 gets 0...127, and Message() prints the bounds as
    // Integer min...max.
    for (const Case& c : {Case{kFilterTempo, 10, 250, "Integer 10...250"}, Case{kFilterTimeOffset, -30, 30, "Integer -30...30"},
                          Case{kFilterVelocity, 1, 127, "Integer 1...127"}, Case{kFilterWheel, -8192, 8192, "Integer -8192...8192"},
                          Case{64, 0, 127, "Integer 0...127"}}) {
        const ValueLimits l = InitialValueLimits(c.kind, 120, nullptr);
        EXPECT_EQ(l.min, c.min) << c.kind;
        EXPECT_EQ(l.max, c.max) << c.kind;
        EXPECT_EQ(l.Message(), c.message);
    }
    EXPECT_FALSE(InitialValueLimits(kFilterVelocity, 120, nullptr).Contains(0)) << "a velocity of 0 is a note-off";
    bool ok = true;
    // ok starts true so that the call is seen to clear it.
    ThresholdLimits(7, Stats(), &ok);
    EXPECT_FALSE(ok) << "only the note rows have a threshold to edit";
    // The quiet-note limits are the lowest and highest velocity in the range, 50 and 90, whereas
    // the short-note maximum reaches the longest duration plus one.
    const ValueLimits q = ThresholdLimits(kFilterQuietNotes, Stats(), &ok);
    EXPECT_EQ(q.min, 50);
    EXPECT_EQ(q.max, 90);
}

}  // namespace
}  // namespace qv::tools
