/*
 * Drives the Player against a virtual clock, so every due time it checks is exact to the
 * microsecond. The fixture's RecordingOutput reads its time from the member now, and RunUntil
 * calls Advance at each wake time the player returns. Images are built with ImageBuilder, parsed
 * by ParsePlaybackImage and loaded. The tests then read back the recorded MIDI bytes and the
 * positions, ends and errors that the Reports sink gathered. The last tests cover the images
 * ParsePlaybackImage refuses and the file-backed RecordingOutput, which writes its events to disk
 * through a ring.
 */
#include "sequencer/player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "sequencer/testing/image_builder.h"
#include "platform/seqproto.h"
#include "platform/midierrors.h"
#include "sequencer/recording_output.h"

using namespace qv::seq;
using qv::seq::testing::ImageBuilder;

namespace {

// Collects the player's callbacks. OnPosition also stamps each report with the fixture's clock, so
// clock must point somewhere before the first report arrives.
struct Reports : IPlayerReports {
    std::vector<uint32_t> positions;
    std::vector<int64_t> positionTimes;
    int ends = 0;
    std::vector<int> errors;
    int64_t* clock = nullptr;
    void OnPosition(uint32_t tick) override {
        positions.push_back(tick);
        positionTimes.push_back(*clock);
    }
    void OnEnd() override { ++ends; }
    void OnDeviceError(int code) override { errors.push_back(code); }
};

class PlayerTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so now, out and reports already exist when
    // player is given their addresses. The output's clock is the lambda that reads now.
    PlayerTest() : out([this] { return now; }), player(&out, &reports) { reports.clock = &now; }

    // sysexState goes straight to ParsePlaybackImage. Calling this while the player is playing
    // swaps the image at the current virtual time.
    void Load(ImageBuilder b, int sysexState = 0) {
        auto bytes = b.Build();
        std::string why;
        auto img = ParsePlaybackImage(bytes.data(), bytes.size(), sysexState, &why);
        ASSERT_TRUE(img) << why;
        player.Load(img, now);
    }
    // Runs the virtual clock up to limit, waking exactly when the player asks.
    void RunUntil(int64_t limit) {
        // Advance plays what is due at its argument and returns the next time it wants to be
        // woken, or kNever. A wake time equal to limit is still run, and the first one past it
        // ends the loop.
        int64_t next = player.Advance(now);
        while (next != kNever && next <= limit) {
            now = next;
            next = player.Advance(now);
        }
        // Leaves now at limit even when the player finished earlier, so a following RunUntil(now +
        // x) counts from limit.
        if (limit > now) now = limit;
    }
    // Due times of the messages whose first byte is status.
    std::vector<int64_t> TimesOf(uint8_t status, uint8_t d1) const {
        std::vector<int64_t> t;
        // d1 selects the key or controller number. Note-ons with velocity 0 are skipped because
        // they act as releases.
        for (auto& e : out.Events())
            if (e.bytes[0] == status && e.bytes.size() > 1 && e.bytes[1] == d1 && ((status & 0xF0) != 0x90 || e.bytes[2] > 0))
                t.push_back(e.due);
        return t;
    }
    // True when every note-on is matched by a later note-off, or by a velocity-0 note-on, for the
    // same channel and key.
    bool AllNotesReleased() const {
        int balance[16 * 128] = {};
        for (auto& e : out.Events()) {
            auto& b = e.bytes;
            if ((b[0] & 0xF0) == 0x90 && b[2] > 0) balance[(b[0] & 15) * 128 + b[1]]++;
            // A release with no open note is ignored rather than counted below zero. Otherwise an
            // extra release could cancel a later note that is never released.
            if ((b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0))
                if (balance[(b[0] & 15) * 128 + b[1]] > 0) balance[(b[0] & 15) * 128 + b[1]]--;
        }
        for (int v : balance)
            if (v) return false;
        return true;
    }

    int64_t now = 1'000'000;
    RecordingOutput out;
    Reports reports;
    Player player;
};

}  // namespace

// At 120 ppq, the 240 ticks at 120 bpm take 1 s and the 120 ticks at 60 bpm take another 1 s, so
// x1.0 puts the note at 2 s. The case names show that factor codes 0..4 mean x0.5, x0.75, x1.0,
// x1.5 and x2.0. For example, x0.75 gives 2'000'000 / 0.75, rounded to 2'666'667.
TEST_F(PlayerTest, TimesFollowTempoMapFactorAndTimebase) {
    struct Case {
        const char* name;
        int division;
        int factor;
        int64_t expectUs;  // of the note at tick 360, with 60 bpm from tick 240
    };
    // 120 bpm for 240 ticks, then 60 bpm for the last 120.
    const Case cases[] = {
        {"x1.0 at 120 ppq", 120, 2, 2'000'000},
        {"x2.0 halves every span", 120, 4, 1'000'000},
        {"x0.5 doubles it", 120, 0, 4'000'000},
        {"x0.75", 120, 1, 2'666'667},
        {"x1.5", 120, 3, 1'333'333},
        {"240 ppq plays the ticks twice as fast", 240, 2, 1'000'000},
        {"a division that is no multiple of 4", 90, 2, 2'666'667},
    };
    // Division and factor are set before each Load. At 90 ppq, the 240 ticks are 2.667 quarters of
    // 0.5 s and the 120 ticks are 1.333 quarters of 1 s, 2'666'667 us in all.
    for (auto& c : cases) {
        out.Clear();
        player.SetDivision(c.division, now);
        player.SetTempoFactor(c.factor, now);
        Load(ImageBuilder().Tempo(0, 120).Tempo(240, 60).Note(360, 10, 0, 60, 100).End(480));
        int64_t t0 = now;
        player.Play(false, 0, now);
        RunUntil(now + 10'000'000);
        auto on = TimesOf(0x90, 60);
        ASSERT_FALSE(on.empty()) << c.name;
        EXPECT_EQ(on[0] - t0, c.expectUs) << c.name;
        EXPECT_FALSE(player.Playing()) << c.name;
    }
    // Each of the seven cases plays through to its end record, so each case adds one end report.
    EXPECT_EQ(reports.ends, 7);
}

// With no tempo record, 500 ms reaches tick 120, so 240 ticks take 1 s. Switching to x2.0 at that
// point makes the remaining 120 ticks take 250 ms, which puts key 62 at 750 ms instead of 1 s.
TEST_F(PlayerTest, TempoFactorChangeMidwayKeepsThePosition) {
    Load(ImageBuilder().Note(0, 10, 0, 60, 100).Note(240, 10, 0, 62, 100).End(480));
    int64_t t0 = now;
    player.Play(false, 0, now);
    RunUntil(t0 + 500'000);  // tick 120
    player.SetTempoFactor(4, now);
    RunUntil(t0 + 2'000'000);
    // The second half of the way to tick 240 runs at double speed.
    EXPECT_EQ(TimesOf(0x90, 62).at(0) - t0, 750'000);
}

// The 480 ticks last 2 s, so reports every 50 ms come to about 40, and the 21st lands 1 s in at
// tick 240. The spacing can be checked exactly because RunUntil wakes precisely when the player
// asks.
TEST_F(PlayerTest, PositionReportsAboutEvery50msAndOneEnd) {
    Load(ImageBuilder().Note(0, 480, 0, 60, 100).End(480));  // 2 s
    int64_t t0 = now;
    player.Play(false, 0, now);
    RunUntil(t0 + 3'000'000);
    ASSERT_GE(reports.positions.size(), 39u);
    EXPECT_LE(reports.positions.size(), 41u);
    for (size_t i = 1; i < reports.positionTimes.size(); ++i) {
        EXPECT_EQ(reports.positionTimes[i] - reports.positionTimes[i - 1], 50'000);
        EXPECT_GE(reports.positions[i], reports.positions[i - 1]);
    }
    EXPECT_EQ(reports.positions[20], 240u);
    EXPECT_EQ(reports.ends, 1);
    EXPECT_TRUE(AllNotesReleased());
}

// Starting at tick 240 first sends the latest values set before that tick, in record order:
// controller 0, program 5, and volume 70, where the tick-100 value replaces 90. The tick-0 note is
// over by tick 60, so it is not sounded, and the tick-240 note comes at the start time.
TEST_F(PlayerTest, StartsAtThePointerAndChasesSettings) {
    Load(ImageBuilder()
             .Event(0, 0xB0, 0, 1)
             .Event(0, 0xC0, 5)
             .Event(0, 0xB0, 7, 90)
             .Event(0, 0xB0, 6, 64)  // data entry is not chased
             .Event(100, 0xB0, 7, 70)
             .Note(0, 60, 0, 50, 100)
             .Note(240, 60, 0, 60, 100)
             .End(480));
    player.Play(false, 240, now);
    int64_t t0 = now;
    RunUntil(now + 3'000'000);
    const auto& ev = out.Events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[0].bytes, (std::vector<uint8_t>{0xB0, 0, 1}));
    EXPECT_EQ(ev[1].bytes, (std::vector<uint8_t>{0xC0, 5}));
    EXPECT_EQ(ev[2].bytes, (std::vector<uint8_t>{0xB0, 7, 70}));
    EXPECT_TRUE(TimesOf(0x90, 50).empty());
    EXPECT_TRUE(TimesOf(0xB0, 6).empty());
    EXPECT_EQ(TimesOf(0x90, 60).at(0), t0);
}

// The range is ticks 480..960, 2 s per pass. The tick-480 note would last until tick 1080, so it
// must be released at each wrap, t0 + 2 s, before it starts again. Three starts fit in 5 s.
TEST_F(PlayerTest, LoopWrapsTheRangeAndSilencesAtTheWrap) {
    // A note that would still sound at the range end must be cut there.
    Load(ImageBuilder().Note(480, 600, 0, 60, 100).Note(700, 10, 0, 62, 100).End(1920));
    player.SetPlayStart(480);
    player.SetPlayEnd(960);
    int64_t t0 = now;
    player.Play(true, 0, now);  // a pointer outside the range starts at its start
    RunUntil(t0 + 5'000'000);   // 2.5 loops of 2 s
    EXPECT_TRUE(player.Playing());
    auto on60 = TimesOf(0x90, 60);
    ASSERT_EQ(on60.size(), 3u);
    EXPECT_EQ(on60[0], t0);
    EXPECT_EQ(on60[1], t0 + 2'000'000);
    EXPECT_EQ(on60[2], t0 + 4'000'000);
    auto off60 = TimesOf(0x80, 60);
    ASSERT_GE(off60.size(), 2u);
    EXPECT_EQ(off60[0], t0 + 2'000'000);
    // A looping play never reports an end.
    EXPECT_EQ(reports.ends, 0);
    player.Stop(now);
    EXPECT_TRUE(AllNotesReleased());
    EXPECT_FALSE(player.Playing());
}

// The stop releases each sounding key on channel 3 and then lifts the sustain pedal on that
// channel, in exactly that order.
TEST_F(PlayerTest, StopSilencesNotesAndPedal) {
    Load(ImageBuilder().Event(0, 0xB3, 64, 127).Note(0, 960, 3, 60, 100).Note(0, 960, 3, 64, 100).End(1920));
    player.Play(false, 0, now);
    RunUntil(now + 100'000);
    size_t before = out.Events().size();
    player.Stop(now);
    std::vector<std::vector<uint8_t>> after;
    for (size_t i = before; i < out.Events().size(); ++i) after.push_back(out.Events()[i].bytes);
    EXPECT_EQ(after, (std::vector<std::vector<uint8_t>>{{0x83, 60, 0}, {0x83, 64, 0}, {0xB3, 64, 0}}));
    // Nothing more is played or reported after the stop.
    size_t reportsBefore = reports.positions.size();
    RunUntil(now + 5'000'000);
    EXPECT_EQ(out.Events().size(), before + 3);
    EXPECT_EQ(reports.positions.size(), reportsBefore);
}

// The swap happens once tick 240 has been played. The new image's notes at ticks 0 and 240 count
// as passed, and its tick-360 note comes 0.5 s later, at t0 + 1.5 s. Only one end is reported
// across both images.
TEST_F(PlayerTest, ImageSwapWhilePlayingGoesOnFromTheSameTick) {
    Load(ImageBuilder().Note(0, 480, 0, 60, 100).Note(240, 10, 0, 61, 100).End(960));
    int64_t t0 = now;
    player.Play(false, 0, now);
    RunUntil(t0 + 1'000'000);  // tick 240: key 61 just sounded
    Load(ImageBuilder().Note(0, 480, 0, 70, 100).Note(240, 10, 0, 71, 100).Note(360, 10, 0, 72, 100).End(960));
    EXPECT_EQ(TimesOf(0x80, 60).size(), 1u);  // the old image's note is cut at the swap
    RunUntil(t0 + 5'000'000);
    EXPECT_TRUE(TimesOf(0x90, 70).empty());  // passed already
    EXPECT_TRUE(TimesOf(0x90, 71).empty());
    EXPECT_EQ(TimesOf(0x90, 72).at(0), t0 + 1'500'000);
    EXPECT_EQ(reports.ends, 1);
}

// A preview note sounds at the moment of the call, without any image loaded. It is released only
// kPreviewHoldUs after FlushNotes, which the test checks one microsecond on either side.
TEST_F(PlayerTest, PreviewSoundsAtOnceAndIsReleasedAfterTheHold) {
    int64_t t0 = now;
    player.NoteOn(uint32_t(PackNoteOn(2, 64, 90)), now);
    player.NoteOn(uint32_t(PackNoteOn(2, 67, 0)), now);  // velocity 0 sounds nothing
    ASSERT_EQ(out.Events().size(), 1u);
    EXPECT_EQ(out.Events()[0].bytes, (std::vector<uint8_t>{0x92, 64, 90}));
    RunUntil(t0 + 2'000'000);  // held until flushed
    EXPECT_EQ(out.Events().size(), 1u);
    player.FlushNotes(now);
    RunUntil(now + kPreviewHoldUs - 1);
    EXPECT_EQ(out.Events().size(), 1u);
    RunUntil(now + 1);
    ASSERT_EQ(out.Events().size(), 2u);
    EXPECT_EQ(out.Events()[1].bytes, (std::vector<uint8_t>{0x82, 64, 0}));
}

TEST_F(PlayerTest, PreviewBeyondItsRoomReleasesTheOldestNoteAtOnce) {
    // 300 keys over three channels, more than the player holds.
    for (int i = 0; i < 300; ++i) player.NoteOn(uint32_t(0x90 | i / 128) | uint32_t(i % 128) << 8 | 100u << 16, now);
    const size_t beforeFlush = out.Events().size();
    EXPECT_EQ(beforeFlush, 300u + 44u) << "each note past the room releases one held note";
    // The oldest were released first, in their order.
    for (int i = 0; i < 44; ++i) {
        SCOPED_TRACE(i);
        // The 300 + 44 count means there is room for 256 held notes. From the 257th note on, each
        // note-on is preceded by the release of the oldest held note, so release i sits at index
        // 256 + 2i.
        const auto& off = out.Events()[size_t(256 + 2 * i)];
        EXPECT_EQ(off.bytes, (std::vector<uint8_t>{0x80, uint8_t(i), 0}));
    }
    player.FlushNotes(now);
    RunUntil(now + kPreviewHoldUs + 1000);
    // After the flush and the hold, all 300 notes are released: 300 note-ons and 300 note-offs.
    EXPECT_EQ(out.Events().size(), 600u);
    EXPECT_TRUE(AllNotesReleased());
}

// The state given at parse time chooses how SysEx is handled. SetSysExDelay and SetSysExReact take
// milliseconds, as the 40 ms gap and the first note at 240 ms (40 + 200) show.
TEST_F(PlayerTest, SysExStateDecidesHowTickZeroSysExGoesOut) {
    const std::vector<uint8_t> gs = {0xF0, 0x41, 0x10, 0x42, 0xF7}, late = {0xF0, 0x7D, 0x01, 0xF7};
    auto image = [&] { return ImageBuilder().SysEx(0, gs).SysEx(0, gs).Note(0, 10, 0, 60, 100).End(480); };
    player.SetSysExDelay(40);
    player.SetSysExReact(200);
    // State 1: sent once before playing, 40 ms apart, the song starting 200 ms after the last.
    Load(image(), 1);
    int64_t t0 = now;
    player.Play(false, 0, now);
    RunUntil(t0 + 3'000'000);
    auto sx = TimesOf(0xF0, 0x41);
    ASSERT_EQ(sx.size(), 2u);
    EXPECT_EQ(sx[1] - sx[0], 40'000);
    EXPECT_EQ(TimesOf(0x90, 60).at(0), t0 + 240'000);
    // Played again from the same upload: the set-up is not repeated.
    out.Clear();
    player.Play(false, 0, now);
    RunUntil(now + 3'000'000);
    EXPECT_TRUE(TimesOf(0xF0, 0x41).empty());
    // State 2: every SysEx goes out in time.
    out.Clear();
    Load(ImageBuilder().SysEx(0, gs).SysEx(240, late).End(480), 2);
    t0 = now;
    player.Play(false, 0, now);
    RunUntil(now + 3'000'000);
    EXPECT_EQ(TimesOf(0xF0, 0x41).at(0), t0);
    ASSERT_EQ(TimesOf(0xF0, 0x7D).size(), 1u);
    EXPECT_EQ(TimesOf(0xF0, 0x7D)[0], t0 + 1'000'000);
}

// With nothing loaded, Play reports an end at once instead of starting.
TEST_F(PlayerTest, PlayWithoutImageEndsAtOnce) {
    player.Play(false, 0, now);
    EXPECT_EQ(reports.ends, 1);
    EXPECT_FALSE(player.Playing());
}

// The short reset (option true) sends two controller messages on each of 16 channels, 32 in all,
// beginning with controllers 123 and 121 on channel 0. The full reset sends 130 messages per
// channel and ends with one SysEx.
TEST_F(PlayerTest, ResetShortAndFull) {
    player.SetResetOption(true);
    player.ResetDevice(now);
    EXPECT_EQ(out.Events().size(), 32u);
    EXPECT_EQ(out.Events()[0].bytes, (std::vector<uint8_t>{0xB0, 123, 0}));
    EXPECT_EQ(out.Events()[1].bytes, (std::vector<uint8_t>{0xB0, 121, 0}));
    out.Clear();
    player.SetResetOption(false);
    player.ResetDevice(now);
    EXPECT_EQ(out.Events().size(), 16u * 130 + 1);
    EXPECT_EQ(out.Events().back().bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
}

// Each case patches one byte of a known-good image so that it breaks a single rule, and every
// refusal must also fill in the reason string.
TEST(PlaybackImage, RefusesDamagedImages) {
    auto good = ImageBuilder().SysEx(0, {0xF0, 1, 0xF7}).Note(0, 10, 0, 60, 100).End(480).Build();
    std::string why;
    ASSERT_TRUE(ParsePlaybackImage(good.data(), good.size(), 1, &why)) << why;
    auto patched = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Records: sysex at 0, note-on at 8, note-off at 16, end at 24; the SysEx record at 32.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int state;
    };
    const Case cases[] = {
        {"no end record", std::vector<uint8_t>(good.begin(), good.begin() + 24), 0},
        {"empty", {}, 0},
        {"SysEx offset inside the records", patched(5, 8), 0},
        {"SysEx offset past the end", patched(6, 0x10), 0},
        {"SysEx length past the end", patched(36, 200), 0},
        {"SysEx zero length", patched(36, 0), 0},
        {"SysEx record not starting with F0", patched(40, 0x41), 0},
        {"unknown status", patched(12, 0xF4), 0},
        {"data byte with the top bit", patched(14, 0x80), 0},
        {"out of time order", patched(17, 0x10), 0},
        {"unknown SysEx state", good, 3},
    };
    for (auto& c : cases) {
        why.clear();
        EXPECT_FALSE(ParsePlaybackImage(c.bytes.data(), c.bytes.size(), c.state, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    std::vector<uint8_t> huge(kMaxImageSize + 1);
    EXPECT_FALSE(ParsePlaybackImage(huge.data(), huge.size(), 0, &why));
}

// At 32767 ppq, 120 bpm and x2.0, a quarter lasts 250 ms, so one tick is about 7.6 us. An Advance
// half a second behind must return that same time, meaning it is still due, after playing a single
// pass of 1 to 3 messages.
TEST_F(PlayerTest, ALoopShorterThanItsWorkHandsTheClockBackAfterEachPass) {
    // A one-tick loop at the largest division and x2.0 lasts under 8 us; half a second behind,
    // one call would otherwise play tens of thousands of passes before a command got in.
    player.SetDivision(0x7FFF, now);
    player.SetTempoFactor(4, now);
    Load(ImageBuilder().Tempo(0, 120).Note(0, 1, 0, 60, 100).End(480));
    player.SetPlayStart(0);
    player.SetPlayEnd(1);
    player.Play(true, 0, now);
    const int64_t behind = now + 500'000;
    for (int call = 0; call < 3; ++call) {
        const size_t before = out.Events().size();
        EXPECT_EQ(player.Advance(behind), behind) << "still behind after call " << call;
        const size_t played = out.Events().size() - before;
        EXPECT_GE(played, 1u) << call;
        EXPECT_LE(played, 3u) << "more than one pass in call " << call;
    }
    player.Stop(behind);
    EXPECT_EQ(player.Advance(behind), kNever);
    EXPECT_TRUE(AllNotesReleased());
}

// Each recorded event keeps its due time, the clock at Send as sent, and its bytes. Both ring
// sizes must keep 20'000 events in order, and the destructor must write the last 100 that are
// still in the ring.
TEST(RecordingOutput, TheWriterKeepsOrderLosesNothingAndFinishesTheFile) {
    const std::string path = ::testing::TempDir() + "qvrec-through-" + std::to_string(::getpid());
    const auto msgOf = [](int i) { return std::vector<uint8_t>{uint8_t(0x90 | (i % 16)), uint8_t(i & 0x7F), uint8_t(i % 100 + 1)}; };
    const auto expectAll = [&](const std::vector<RecordedEvent>& all, int n, const char* when) {
        ASSERT_EQ(all.size(), size_t(n)) << when;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(all[size_t(i)].due, 1000 + i) << when;
            ASSERT_EQ(all[size_t(i)].sent, i) << when;
            ASSERT_EQ(all[size_t(i)].bytes, msgOf(i)) << when;
        }
    };
    // A ring of a few records, so the player side runs into a full ring all the time.
    for (size_t ring : {size_t(128), RecordingOutput::kDefaultRingBytes}) {
        SCOPED_TRACE(ring);
        int64_t clock = 0;
        {
            // Given a path, the output writes to that file through a ring of the given byte size
            // and does not keep Events in memory.
            RecordingOutput out([&] { return clock; }, path, ring);
            ASSERT_TRUE(out.Opened());
            for (int i = 0; i < 20'000; ++i) {
                const auto m = msgOf(i);
                clock = i;
                out.Send(m.data(), m.size(), 1000 + i);
            }
            EXPECT_TRUE(out.Events().empty()) << "a file recording kept its events in memory";
            out.Drain();
            expectAll(ReadRecording(path), 20'000, "after Drain");
            // Closing writes what is still in the ring without being asked.
            for (int i = 20'000; i < 20'100; ++i) {
                const auto m = msgOf(i);
                clock = i;
                out.Send(m.data(), m.size(), 1000 + i);
            }
        }
        expectAll(ReadRecording(path), 20'100, "after closing");
        // The file is removed on each pass, so the second ring size starts with no file.
        EXPECT_EQ(std::remove(path.c_str()), 0);
    }
}

// A 100-byte SysEx does not fit a 64-byte ring. It is dropped, TakeError returns
// kMidiErrWriteFailed, and the note sent after it is still written.
TEST(RecordingOutput, AMessageLargerThanTheRingIsAnErrorNotAHang) {
    const std::string path = ::testing::TempDir() + "qvrec-large-" + std::to_string(::getpid());
    {
        RecordingOutput out([] { return 0; }, path, 64);
        std::vector<uint8_t> sysex(100, 0x10);
        sysex.front() = 0xF0;
        sysex.back() = 0xF7;
        out.Send(sysex.data(), sysex.size(), 5);
        const uint8_t on[3] = {0x90, 60, 100};
        out.Send(on, 3, 6);
        out.Drain();
        EXPECT_EQ(out.TakeError(), qv::kMidiErrWriteFailed);
        const auto all = ReadRecording(path);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));
    }
    std::remove(path.c_str());
}
