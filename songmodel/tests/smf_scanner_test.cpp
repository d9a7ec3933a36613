// The event classifier, delta rescaling, and the scan and parse passes on their own.
#include <gtest/gtest.h>

#include <vector>

#include "songmodel/smf_scanner.h"
#include "songmodel/testing/smf_builder.h"

namespace qv {
namespace {

using testing::Bytes;
using testing::Smf;
using testing::TrackBytes;

// Starts the cursor over the whole buffer at division 96 with a target of 0, so deltas are not
// rescaled, then seeds the running status so a case can begin with bare data bytes, as if an
// earlier channel message had set it.
SmfTrackCursor CursorOver(const Bytes& b, uint8_t running = 0) {
    SmfTrackCursor c;
    c.Start(b.data(), b.data(), b.data() + b.size(), 96, 0);
    c.running = running;
    return c;
}

// Each case gives the bytes, the running status in effect, and the expected fields; a note-on with
// velocity 0 comes out as a note-off, channel messages carry their status high nibble in key, and
// the tempo case checks 0x07A120 = 500000 microseconds per quarter, read as 120.
TEST(SmfEventClassifier, TypesAndValues) {
    struct Case {
        Bytes bytes;
        uint8_t running;
        int type, key, channel;
        uint32_t value;
        uint8_t value2;
        size_t taken;
    } cases[] = {
        {{0x93, 60, 100}, 0, kSmfNoteOn, 60, 3, 100, 0, 3},
        {{0x93, 60, 0}, 0, kSmfNoteOff, 60, 3, 0, 0, 3},
        {{60, 0}, 0x95, kSmfNoteOff, 60, 5, 0, 0, 2},
        {{0x82, 61, 64}, 0, kSmfNoteOff, 61, 2, 64, 0, 3},
        {{0xC4, 7}, 0, kSmfChannel, 0xC0, 4, 7, 0, 2},
        {{9}, 0xD1, kSmfChannel, 0xD0, 1, 9, 0, 1},
        {{0xE0, 0, 64}, 0, kSmfChannel, 0xE0, 0, 0, 64, 3},
        {{0xF2, 1, 2}, 0, kSmfSystem, 0, 0, 0, 0, 3},
        {{0xF8}, 0, kSmfSystem, 0, 0, 0, 0, 1},
        {{0xFF, 0x51, 3, 0x07, 0xA1, 0x20}, 0, kSmfTempo, 0, 0, 120, 0, 6},
        {{0xFF, 0x58, 4, 6, 3, 24, 8}, 0, kSmfTimeSig, 0, 0, 6, 3, 7},
        {{0xFF, 0x59, 2, 0, 0}, 0, kSmfKeySig, 0, 0, 2, 0, 5},
        {{0xFF, 0x21, 1, 0}, 0, kSmfPort, 0, 0, 1, 0, 4},
        {{0xFF, 0x07, 1, 'c'}, 0, kSmfText, 0, 0, 1, 0x07, 4},
        {{0xFF, 0x05, 2, 'l', 'a'}, 0, kSmfText, 0, 0, 2, 0x05, 5},
        {{0xFF, 0x08, 1, 'p'}, 0, kSmfMeta, 0, 0, 1, 0, 4},
        {{0xFF, 0x2F, 0}, 0, kSmfEndOfTrack, 0, 0, 0, 0, 3},
        {{0xFD}, 0, kSmfUndefined, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SmfTrackCursor cur = CursorOver(c.bytes, c.running);
        SmfEvent ev;
        ASSERT_EQ(ParseSmfEvent(cur, &ev), kSmfEventOk) << int(c.bytes[0]);
        EXPECT_EQ(ev.type, c.type) << int(c.bytes[0]);
        EXPECT_EQ(ev.key, c.key) << int(c.bytes[0]);
        EXPECT_EQ(ev.channel, c.channel) << int(c.bytes[0]);
        EXPECT_EQ(ev.value, c.value) << int(c.bytes[0]);
        EXPECT_EQ(ev.value2, c.value2) << int(c.bytes[0]);
        // The cursor must stop exactly after the event, counting the status byte only when it is
        // present, or the next event would be read from the wrong place.
        EXPECT_EQ(size_t(cur.p - c.bytes.data()), c.taken) << int(c.bytes[0]);
    }
}

// The meta text between the note-on and the bytes 62 5 must leave the running status 0x90 in
// place; if it reset it, the third parse would meet a data byte with no status and fail.
TEST(SmfEventClassifier, RunningStatusIsSetByChannelMessagesOnly) {
    Bytes b = {0x90, 60, 0, 0xFF, 0x01, 0, 62, 5};
    SmfTrackCursor cur = CursorOver(b);
    SmfEvent ev;
    ASSERT_EQ(ParseSmfEvent(cur, &ev), kSmfEventOk);
    ASSERT_EQ(ParseSmfEvent(cur, &ev), kSmfEventOk);
    ASSERT_EQ(ParseSmfEvent(cur, &ev), kSmfEventOk);
    EXPECT_EQ(ev.type, kSmfNoteOn);
    EXPECT_EQ(ev.key, 62);
}

// Every damaged event must be refused, and the cursor must never be left past the end of the
// buffer, even when a declared length runs beyond it.
TEST(SmfEventClassifier, RefusesDamagedEvents) {
    const Bytes cases[] = {
        {60, 100},               // data byte with no running status
        {0x90, 60},              // cut short
        {0x90, 0x80, 100},       // data byte with the high bit set
        {0xFF, 0x03, 5, 'a'},    // meta length past the end
        {0xFF, 0x03, 2, 'a'},    // meta payload one byte short
        {0xF0, 0x02, 0x7E},      // SysEx payload one byte short
        {0xF0, 0x81, 0x00, 1},   // SysEx length past the end
        {0xFF, 0x03, 0x81, 0x81, 0x81, 0x81, 0x01},  // length of five bytes
        {0xFF, 0x51, 2, 1, 2},   // tempo too short for its value
        {0xF2, 1},               // song position cut short
    };
    for (const Bytes& b : cases) {
        SmfTrackCursor cur = CursorOver(b);
        SmfEvent ev;
        EXPECT_EQ(ParseSmfEvent(cur, &ev), kSmfEventBad) << int(b[0]) << " " << int(b[1]);
        EXPECT_LE(cur.p, cur.end);
    }
}

// Cumulative exact times 1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75 and 10 come out as 1, 2, 3, 5, 6, 7,
// 8 and 10: the remainder is carried forward, so the error never builds up.
TEST(SmfDeltaTime, RescalingCarriesTheRemainder) {
    // Deltas of 1 at division 96 read at 120: 1.25 ticks each, exact every fourth event.
    Bytes b(8, 1);
    SmfTrackCursor c;
    c.Start(b.data(), b.data(), b.data() + b.size(), 96, 120);
    std::vector<uint64_t> times;
    while (ReadDeltaTime(c)) times.push_back(c.time);
    EXPECT_EQ(times, (std::vector<uint64_t>{1, 2, 3, 5, 6, 7, 8, 10}));

    // The largest four-byte variable-length delta, read with no rescaling, must come back whole as
    // 0x0FFFFFFF.
    Bytes big = {0xFF, 0xFF, 0xFF, 0x7F};
    c.Start(big.data(), big.data(), big.data() + big.size(), 96, 0);
    ASSERT_TRUE(ReadDeltaTime(c));
    EXPECT_EQ(c.time, 0x0FFFFFFFu);
}

// A sink of the parse that keeps what it is handed; refuse: it stops at the first event.
struct Seen {
    int format = 1;
    bool refuse = false;
    // The pairs record the index each event was routed to; a callback that returns 0 tells the
    // parse to stop.
    std::vector<std::pair<int, SmfEvent>> f0, f1;
    int newTracks = 0;
    int Format0(int i, const SmfEvent& ev) {
        f0.push_back({i, ev});
        return refuse ? 0 : 1;
    }
    int Format1(int i, const SmfEvent& ev) {
        f1.push_back({i, ev});
        return refuse ? 0 : 1;
    }
    // Channel messages are turned back into an SmfEvent and sent down the same path as other
    // events, so the tests can compare event types across both kinds.
    int Channel(int index, uint64_t time, const SmfChannelMessage& m) {
        SmfEvent ev;
        ev.time = time;
        ClassifyChannelMessage(m, &ev);
        return format == 0 ? Format0(index, ev) : Format1(index, ev);
    }
    void NewTrack() { ++newTracks; }
    void EndTrack(int) {}
    void Passed(const uint8_t*) {}
};

// Track 1 holds a program change and two volume controllers on channel 2 and a note-on on channel
// 4, giving 4 channel events, mask bits 2 and 4, and the first volume 33; End(40) sets the last
// time to 40.
TEST(SmfScanner, ScanFillsTheStatistics) {
    auto file = Smf(1, 96, {TrackBytes().Tempo(0, 500000).TimeSig(0, 3, 3).Text(0, 3, "abc").On(0, 1).End(),
                            TrackBytes().Raw(0, {0xC2, 9}).Cc(0, 7, 33, 2).Cc(0, 7, 34, 2).On(0, 60, 1, 4).End(40),
                            TrackBytes().Sysex(3, 0xF0, {1, 2, 0xF7}).End()});
    CSmfScanner scanner(file.data(), file.size());
    SmfScanInfo* info = nullptr;
    ASSERT_EQ(scanner.Scan(&info), kSmfOk);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->division, 96);
    EXPECT_EQ(info->numerator, 3);
    EXPECT_EQ(info->denomPower, 3);
    EXPECT_EQ(info->tempoCount, 1u);
    EXPECT_EQ(info->textCount, 1u);
    EXPECT_EQ(info->textBytes, 4u);
    EXPECT_EQ(info->sysexCount, 1u);
    EXPECT_EQ(info->sysexBytes, 4u);
    EXPECT_EQ(info->lastTime, 40u);
    // The first track's note makes it an ordinary track too.
    EXPECT_TRUE(info->firstTrackIsOrdinary);
    EXPECT_EQ(info->trackCount, 3);
    const SmfTrackStats& s = info->TrackStats(1);
    EXPECT_EQ(s.channelEvents, 4u);
    EXPECT_EQ(s.channelMask, (1u << 2) | (1u << 4));
    EXPECT_EQ(s.programCount, 1u);
    EXPECT_EQ(s.firstProgram, 9);
    EXPECT_TRUE(s.volumeSeen);
    EXPECT_EQ(s.firstVolume, 33);
    EXPECT_FALSE(s.panSeen);
}

// ParseInto before Scan returns kSmfNoImage, so Scan has to run first; at target 480 the factor is
// 5, so the conductor end at 96 and the track's note-off at 48 + 48 both land on 480.
TEST(SmfScanner, ParseRoutesEventsAndRescales) {
    auto file = Smf(1, 96, {TrackBytes().Tempo(0, 500000).Text(0, 3, "c").End(96),
                            TrackBytes().Tempo(0, 1).On(48, 60).Off(48, 60).End()});
    CSmfScanner scanner(file.data(), file.size());
    Seen seen;
    EXPECT_EQ(scanner.ParseInto(seen), kSmfNoImage);
    ASSERT_EQ(scanner.Scan(), kSmfOk);
    ASSERT_EQ(scanner.ParseInto(seen, 480), kSmfOk);
    EXPECT_TRUE(seen.f0.empty());
    EXPECT_EQ(seen.newTracks, 1);
    // Conductor: tempo, text, end (index -1); track: notes and end (index 0), its tempo to the
    // conductor.
    std::vector<std::pair<int, int>> got;
    for (auto& [i, ev] : seen.f1) got.push_back({i, ev.type});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{-1, kSmfTempo}, {-1, kSmfText}, {-1, kSmfEndOfTrack},
                                                     {-1, kSmfTempo}, {0, kSmfNoteOn}, {0, kSmfNoteOff},
                                                     {0, kSmfEndOfTrack}}));
    EXPECT_EQ(seen.f1[2].second.time, 480u);
    EXPECT_EQ(seen.f1[5].second.time, 480u);

    // A sink that refuses the very first event makes the parse fail as a whole with kSmfBadHeader.
    Seen refused;
    refused.refuse = true;
    EXPECT_EQ(scanner.ParseInto(refused), kSmfBadHeader);
}

// In format 0 the stats and the sink index are per channel: the notes on channel 7 go to index 7,
// while the tempo and the end of track go to -1.
TEST(SmfScanner, Format0ChannelsAndConductorEvents) {
    auto file = Smf(0, 96, {TrackBytes().Tempo(0, 500000).On(0, 60, 9, 7).Off(1, 60, 7).End()});
    CSmfScanner scanner(file.data(), file.size());
    SmfScanInfo* info = nullptr;
    ASSERT_EQ(scanner.Scan(&info), kSmfOk);
    EXPECT_EQ(info->trackCount, 1);
    EXPECT_EQ(info->stats[7].channelEvents, 1u);
    Seen seen;
    seen.format = 0;
    ASSERT_EQ(scanner.ParseInto(seen), kSmfOk);
    std::vector<std::pair<int, int>> got;
    for (auto& [i, ev] : seen.f0) got.push_back({i, ev.type});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{-1, kSmfTempo}, {7, kSmfNoteOn}, {7, kSmfNoteOff}, {-1, kSmfEndOfTrack}}));
}

}  // namespace
}  // namespace qv
