// The editor's link against the real qv21seq (recording output) and against misbehaving stand-ins.
#include "sequencer/seq_link.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "document/doc.h"
#include "platform/mididevices.h"
#include "platform/midierrors.h"
#include "platform/testing/recorders.h"
#include "resources/strings.h"
#include "sequencer/player.h"
#include "sequencer/recording_output.h"
#include "sequencer/testing/image_builder.h"
#include "sequencer/testing/link_support.h"

using namespace qv;
using namespace qv::seq;
using qv::seq::testing::ImageBuilder;
using qv::seq::testing::Notes;
using qv::seq::testing::PumpUntil;

namespace {

// Appends the process id to the name in the system temp directory, so test runs in parallel
// processes each get their own file; "qvrec" in process 4242 becomes <tmp>/qvrec-4242.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

class RealSequencer : public ::testing::Test {
protected:
    // The listener is set before Start so that no report sent during start-up is missed. At
    // division 120 and 120 bpm a quarter of 0.5 s spans 120 ticks, so one tick is about 4167 us
    // and 60 ticks are 0.25 s, which the expected timings below rely on.
    void StartWith(std::vector<std::string> args) {
        SeqLinkOptions opt;
        opt.program = QV_SEQ_PROGRAM;
        opt.extraArgs = std::move(args);
        link = std::make_unique<CSeqLink>(opt);
        link->SetListener(&notes);
        // A failed Start ends this helper early, but link has already been assigned, so TearDown
        // still finds it and shuts it down.
        ASSERT_TRUE(link->Start(&messages));
        link->SeqSetNotifyWindow();
        link->SeqSetDevice(0, kMidiMapper);
        link->SeqSetTimebase(120);
    }
    void SetUp() override {
        record = TempPath("qvrec");
        StartWith({"--record", record});
    }
    // Shutdown comes first so the sequencer has stopped writing before its recording is removed;
    // removing a file that was never created just fails quietly.
    void TearDown() override {
        if (link) link->Shutdown();
        std::remove(record.c_str());
    }
    // The first Note argument is the tick and the fourth the key, so notes at ticks 0, 60 and 120
    // are due at 0, 250 000 and 500 000 us, and End at 240 ticks is one second.
    std::vector<uint8_t> Song() {
        // One second at 120 bpm: notes at 0, 0.25 s and 0.5 s.
        return ImageBuilder()
            .Tempo(0, 120)
            .Note(0, 60, 0, 60, 100)
            .Note(60, 60, 0, 62, 100)
            .Note(120, 200, 0, 64, 100)
            .End(240)
            .Build();
    }
    std::string record;
    // Notes collects the listener callbacks; messages records what the link shows the user, which
    // several tests expect to stay empty.
    Notes notes;
    qv::testing::RecordingMessages messages;
    std::unique_ptr<CSeqLink> link;
};

// Only three-byte note-ons with a nonzero velocity count, since a note-on with velocity 0 is a
// release under MIDI.
std::vector<RecordedEvent> NoteOns(const std::vector<RecordedEvent>& ev) {
    std::vector<RecordedEvent> out;
    for (auto& e : ev)
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes.size() == 3 && e.bytes[2] > 0) out.push_back(e);
    return out;
}

}  // namespace

TEST_F(RealSequencer, PlaysTheSongInTimeAndReportsTheEnd) {
    auto img = Song();
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    link->SeqSetPlayRange(0, 240);
    link->SeqPlay(0, 0);
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.ends > 0; }, 5000));
    EXPECT_EQ(notes.ends, 1);
    // At least ten position reports over the one-second song, never going backwards.
    EXPECT_GE(notes.positions.size(), 10u);
    for (size_t i = 1; i < notes.positions.size(); ++i) EXPECT_GE(notes.positions[i], notes.positions[i - 1]);
    auto played = ReadRecording(record);
    auto ons = NoteOns(played);
    ASSERT_EQ(ons.size(), 3u);
    const int64_t want[3] = {0, 250'000, 500'000};
    for (int i = 0; i < 3; ++i) {
        // Times are measured from the first note, so the delay before playback starts does not
        // matter.
        EXPECT_EQ(ons[i].due - ons[0].due, want[i]);
        // Never early; how late on a busy machine is the timing benchmark's business.
        EXPECT_GE(ons[i].sent, ons[i].due) << i;
        EXPECT_EQ(ons[i].bytes[1], 60 + 2 * i);
    }
    // Every note ended.
    int offs = 0;
    // A release is either 0x8n or a note-on with velocity 0; three notes must give exactly three
    // releases.
    for (auto& e : played) offs += ((e.bytes[0] & 0xF0) == 0x80) || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0);
    EXPECT_EQ(offs, 3);
    EXPECT_TRUE(messages.shown.empty());
}

// A track as a write-back leaves it, played: notes of one key that touch, a flam's one-tick grace
// stroke and a unison of two channels each sound for their whole length, the release of a note
// going out before the next stroke of its key and channel on the same tick.
TEST_F(RealSequencer, WrittenBackNotesThatTouchSoundWhole) {
    CSong song;
    song.m_nLength = 480;
    song.m_pConductor = std::make_unique<CMidiTrack>(-1);
    ASSERT_TRUE(song.m_pConductor->Alloc(2));
    song.m_pConductor->Lock();
    song.m_pConductor->AppendTempo(0, 120);
    song.m_pConductor->AppendEnd(480);
    song.m_pConductor->Unlock();
    auto track = std::make_unique<CMidiTrack>(0);
    ASSERT_TRUE(track->Alloc(7));
    track->Lock();
    track->AppendNote(0, 60, 100, 120, 0);
    track->AppendNote(0, 60, 90, 240, 1);  // the unison
    track->AppendNote(120, 60, 100, 120, 0);
    track->AppendNote(239, 38, 60, 1, 9);  // the flam
    track->AppendNote(240, 38, 110, 60, 9);
    track->AppendEnd(480);
    track->Unlock();
    track->m_nChannelMask = 1u << 0 | 1u << 1 | 1u << 9;
    song.m_Tracks.push_back(std::move(track));
    // The notes must come through the merge as five events, with the two touching notes on channel
    // 0, key 60 kept separate.
    ASSERT_TRUE(song.MergeEvents(0, 0, nullptr, false));  // what every write-back ends with
    ASSERT_EQ(song.GetTrackEventCount(0), 5u);

    size_t size = 0;
    // The image is a malloc'd buffer. The upload result is saved first so the buffer is freed
    // before an ASSERT can leave the test.
    uint8_t* img = song.BuildPlaybackImage(&size);
    ASSERT_TRUE(img);
    const bool uploaded = link->SeqUploadImage(img, size, 0);
    std::free(img);
    ASSERT_TRUE(uploaded);
    link->SeqSetPlayRange(0, 480);
    link->SeqPlay(0, 0);
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.ends > 0; }, 5000));

    // Per channel and key, in the order sent: whether a note-on, and its due time from the first.
    using Sent = std::vector<std::pair<bool, int64_t>>;
    // The key combines channel and key as channel*128 + key, which is unique because keys are
    // below 128; channel 9, key 38 gives 1190.
    std::map<int, Sent> sent;
    auto played = ReadRecording(record);
    ASSERT_FALSE(played.empty());
    int64_t t0 = -1;
    for (auto& e : played) {
        const int type = e.bytes[0] & 0xF0;
        if (e.bytes.size() != 3 || (type != 0x80 && type != 0x90)) continue;
        // t0 is the due time of the first note event, and every due time is stored relative to it.
        if (t0 < 0) t0 = e.due;
        sent[(e.bytes[0] & 0x0F) * 128 + e.bytes[1]].push_back({type == 0x90 && e.bytes[2] > 0, e.due - t0});
    }
    constexpr double kTick = 500'000.0 / 120;  // us, at 120 bpm and 120 ticks per quarter
    // Ticks 120 and 240 are 500 000 and 1 000 000 us. The vector keeps send order, so the release
    // at 500 000 must come before the new stroke at the same time.
    EXPECT_EQ(sent[0 * 128 + 60], (Sent{{true, 0}, {false, 500'000}, {true, 500'000}, {false, 1'000'000}}));
    // The unison on channel 1 is held for the full 240 ticks, untouched by the release on channel
    // 0.
    EXPECT_EQ(sent[1 * 128 + 60], (Sent{{true, 0}, {false, 1'000'000}}));
    const Sent& flam = sent[9 * 128 + 38];
    ASSERT_EQ(flam.size(), 4u);
    EXPECT_TRUE(flam[0].first && !flam[1].first && flam[2].first && !flam[3].first) << "released before the main hit";
    // One tick is a fractional number of microseconds, so a 1 us tolerance allows for rounding.
    EXPECT_NEAR(double(flam[1].second - flam[0].second), kTick, 1) << "the grace stroke sounds one tick";
    EXPECT_EQ(flam[2].second, flam[1].second);
    // The main hit lasts 60 ticks, 60 * 4166.67 = 250 000 us.
    EXPECT_EQ(flam[3].second - flam[2].second, 250'000);
}

TEST_F(RealSequencer, StopSilencesAndDropsStaleReports) {
    auto img = ImageBuilder().Note(0, 2400, 0, 60, 100).End(4800).Build();  // 20 s
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    link->SeqSetPlayRange(0, 4800);
    link->SeqPlay(0, 0);
    // Waiting for three reports makes sure playback is under way before the stop.
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.positions.size() >= 3; }, 5000));
    link->SeqStop();
    EXPECT_TRUE(link->IsRunning());
    size_t seen = notes.positions.size();
    // An upload is answered only after the stop before it was handled, so every report the
    // sequencer sent before stopping is queued by the time it returns.
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    // Pump hands over everything queued; the report count must not grow, so reports sent before
    // the stop are dropped.
    link->Pump();
    EXPECT_EQ(notes.positions.size(), seen);
    EXPECT_EQ(notes.ends, 0);
    auto played = ReadRecording(record);
    ASSERT_GE(played.size(), 2u);
    // The last thing recorded is the release of the sounding key 60, which is how the stop
    // silences it.
    EXPECT_EQ(played.back().bytes, (std::vector<uint8_t>{0x80, 60, 0}));
}

TEST_F(RealSequencer, RefusedImageLeavesTheLinkUp) {
    std::vector<uint8_t> noEnd = {0, 0, 0, 0, 0x90, 60, 100, 0};
    // A refused upload returns false, but the link and sequencer must stay usable for the valid
    // upload that follows.
    EXPECT_FALSE(link->SeqUploadImage(noEnd.data(), noEnd.size(), 0));
    auto img = Song();
    EXPECT_FALSE(link->SeqUploadImage(img.data(), img.size(), 7));  // unknown SysEx state
    EXPECT_TRUE(link->IsRunning());
    EXPECT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
}

TEST_F(RealSequencer, PreviewNotesAndResetReachTheOutput) {
    link->SeqNoteOn(9, 36, 110);
    link->SeqFlushNotes();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls the recording every 10 ms, for up to 5 s, until the preview note and the release the
    // sequencer adds after it have both been written.
    while (ReadRecording(record).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link->SeqResetDevice();  // a send: done once it returns
    auto played = ReadRecording(record);
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[0].bytes, (std::vector<uint8_t>{0x99, 36, 110}));
    EXPECT_EQ(played[1].bytes, (std::vector<uint8_t>{0x89, 36, 0}));
    // The release follows the note by at least the preview hold time, less 5 ms of slack.
    EXPECT_GE(played[1].sent - played[0].sent, kPreviewHoldUs - 5'000);
    // The reset sent by SeqResetDevice is the last event in the recording.
    EXPECT_EQ(played.back().bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
}

TEST_F(RealSequencer, ShutdownEndsOnlyOurChild) {
    pid_t pid = link->ChildPid();
    ASSERT_GT(pid, 0);
    // Shutdown reaps the child, so its pid no longer names a process and ChildPid reports -1.
    link->Shutdown();
    EXPECT_FALSE(link->IsRunning());
    EXPECT_EQ(link->ChildPid(), -1);
    EXPECT_TRUE(qv::seq::testing::ProcessGone(pid));
    // Everything after shut-down is skipped silently.
    link->SeqPlay(0, 0);
    link->SeqStop();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RealSequencer, CrashedSequencerIsNoticedOnce) {
    auto img = Song();
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    link->SeqPlay(1, 0);
    const pid_t pid = link->ChildPid();
    // The sequencer is killed mid-play, and the link must notice this on its own while pumping.
    kill(pid, SIGKILL);
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.lost > 0; }, 5000));
    EXPECT_FALSE(link->IsRunning());
    EXPECT_EQ(link->ChildPid(), -1);
    EXPECT_TRUE(qv::seq::testing::ProcessGone(pid)) << "the dead sequencer was left a zombie";
    link->SeqStop();  // no wait, no second message
    link->Pump();
    // The later stop and pump after the death add no second lost report and no second user
    // message.
    EXPECT_EQ(notes.lost, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_SEQUENCER_LOST);
}

TEST_F(RealSequencer, CommandsAreServedWhileAShortLoopCatchesUp) {
    // A one-tick loop at the largest division and x2.0 lasts under 8 us, and each pass chases the
    // thousands of notes before it, so the player is always behind.
    ImageBuilder b;
    b.Tempo(0, 120);
    // Ten thousand two-tick notes four ticks apart, on keys cycling 40 to 79, fill the 40 000
    // ticks before the looped tick.
    for (uint32_t i = 0; i < 10'000; ++i) b.Note(i * 4, 2, 0, uint8_t(40 + i % 40), 60);
    const uint32_t start = 40'000;
    auto img = b.Note(start, 1, 0, 60, 100).End(start + 10).Build();
    link->SeqSetTimebase(0x7FFF);
    link->SeqSetTempoFactor(4);
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    // The play range covers a single tick, from start to start + 1.
    link->SeqSetPlayRange(start, start + 1);
    link->SeqPlay(1, start);
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.positions.size() >= 3; }, 10000))
        << "no reports while the loop catches up";
    link->SeqStop();  // a send: the link goes down when it is not answered in time
    EXPECT_TRUE(link->IsRunning()) << "Stop was not served during the catch-up";
    link->SeqResetDevice();
    EXPECT_TRUE(link->IsRunning());
    const auto played = ReadRecording(record);
    ASSERT_FALSE(played.empty());
    // The reset arrived after the loop stopped, so both commands were served in order.
    EXPECT_EQ(played.back().bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    // The sequencer was never reported lost, even though the player was behind the whole time.
    EXPECT_EQ(notes.lost, 0);
}

TEST(SequencerDevices, DeviceThatCannotOpenIsReportedAndPlayStillEnds) {
    SeqLinkOptions opt;
    opt.program = QV_SEQ_PROGRAM;
    CSeqLink link(opt);
    Notes notes;
    link.SetListener(&notes);
    ASSERT_TRUE(link.Start(nullptr));
    link.SeqSetNotifyWindow();
    // Device 999 cannot be opened. The error must arrive as exactly one report, and playback must
    // still reach its end report.
    link.SeqSetDevice(0, 999);
    auto img = ImageBuilder().Note(0, 10, 0, 60, 100).End(24).Build();
    ASSERT_TRUE(link.SeqUploadImage(img.data(), img.size(), 0));
    link.SeqPlay(0, 0);
    ASSERT_TRUE(PumpUntil(link, [&] { return notes.ends > 0; }, 5000));
    ASSERT_EQ(notes.errors.size(), 1u);
    EXPECT_EQ(notes.errors[0], (std::pair<int, int>{kNotifyDeviceOpenError, kMidiErrNoDevice}));
    // The text sent with the report matches the editor's own text for that error code.
    EXPECT_EQ(notes.lastErrorText, MidiErrorText(kMidiErrNoDevice));
}

TEST(SequencerStart, FailuresShowOneMessageAndLeaveNoChild) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
    };
    // Covers four failures: a relative path, a program that does not exist, a peer that never says
    // hello and a program that exits at once.
    const Case cases[] = {
        {"relative path", "qv21seq", {}},
        {"missing program", "/nonexistent/qv21seq", {}},
        {"never says hello", QV_FAKE_SEQ, {"silent"}},
        {"exits at once", "/bin/false", {}},
    };
    for (auto& c : cases) {
        SeqLinkOptions opt;
        opt.program = c.program;
        opt.extraArgs = c.args;
        opt.helloTimeoutMs = 300;
        CSeqLink link(opt);
        qv::testing::RecordingMessages messages;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(link.Start(&messages)) << c.name;
        // Each failure must be reported within 3 s.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << c.name;
        EXPECT_FALSE(link.IsRunning()) << c.name;
        EXPECT_EQ(link.ChildPid(), -1) << c.name;
        // Each case shows exactly one message, with the fixed id and text.
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(messages.shown[0].id, IDS_CANT_LOAD_SEQUENCER);
        EXPECT_EQ(messages.shown[0].text, "Can't load QV30 Sequencer");
        link.SeqPlay(0, 0);  // skipped
    }
}

TEST(SequencerStart, MisbehavingPeerTakesTheLinkDown) {
    struct Case {
        const char* name;
        const char* mode;
    };
    for (auto c : {Case{"answers nothing", "mute"}, Case{"sends garbage", "garbage"}, Case{"bad frame", "stranger"}}) {
        SeqLinkOptions opt;
        opt.program = QV_FAKE_SEQ;
        opt.extraArgs = {c.mode};
        // The stop waits at most this long for an answer, which keeps the 2 s bound below.
        opt.sendTimeoutMs = 300;
        CSeqLink link(opt);
        Notes notes;
        qv::testing::RecordingMessages messages;
        link.SetListener(&notes);
        ASSERT_TRUE(link.Start(&messages)) << c.name;
        pid_t pid = link.ChildPid();  // -1 when the link has already noticed and reaped it
        auto t0 = std::chrono::steady_clock::now();
        link.SeqStop();  // a send: never waits past its timeout
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.name;
        // The lost report must still arrive, within 3 s, however the peer failed.
        ASSERT_TRUE(PumpUntil(link, [&] { return notes.lost > 0; }, 3000)) << c.name;
        EXPECT_FALSE(link.IsRunning()) << c.name;
        EXPECT_EQ(messages.shown.size(), 1u) << c.name;
        // Shutdown on a link that is already down must still leave no child pid.
        link.Shutdown();
        EXPECT_EQ(link.ChildPid(), -1) << c.name;
        if (pid > 0) {
            EXPECT_TRUE(qv::seq::testing::ProcessGone(pid)) << c.name;
        }
    }
}

TEST(SequencerStart, HungWhilePlayingIsDetected) {
    SeqLinkOptions opt;
    opt.program = QV_FAKE_SEQ;
    opt.extraArgs = {"mute"};
    opt.hangTimeoutMs = 300;
    CSeqLink link(opt);
    Notes notes;
    link.SetListener(&notes);
    ASSERT_TRUE(link.Start(nullptr));
    link.SeqPlay(0, 0);  // a post: no reply expected, but reports are
    ASSERT_TRUE(PumpUntil(link, [&] { return notes.lost > 0; }, 3000));
    EXPECT_FALSE(link.IsRunning());
}

TEST(SequencerTimebase, TheSongsExactDivisionSetsTheSpeed) {
    // Division 30 (no multiple of 4) at 120 bpm: a note at 0 and one 300 ticks (ten quarters,
    // five seconds) later.
    const uint8_t smf[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 30,                                  //
        'M', 'T', 'r', 'k', 0, 0, 0, 21,                                                    //
        0x00, 0x90, 60, 100, 0x0A, 0x80, 60, 0, 0x82, 0x22, 0x90, 62, 100, 0x0A, 0x80, 62, 0,  //
        0x00, 0xFF, 0x2F, 0x00,                                                             //
    };
    const std::string record = TempPath("qvdivision");
    SeqLinkOptions opt;
    opt.program = QV_SEQ_PROGRAM;
    // Each test records to its own file, built with TempPath as above.
    opt.extraArgs = {"--record", record, "--virtual-clock"};
    CSeqLink link(opt);
    Notes notes;
    link.SetListener(&notes);
    ASSERT_TRUE(link.Start(nullptr));
    link.SeqSetNotifyWindow();
    link.SeqSetDevice(0, kMidiMapper);
    CQV130Doc doc;
    // The document drives the link itself: it loads the standard MIDI file, and it is OnPlay that
    // sets the timebase and starts playback.
    doc.SetSequencer(&link);
    ASSERT_TRUE(doc.LoadSongImage(smf, sizeof smf));
    // The division must stay exactly 30 and not be rounded.
    ASSERT_EQ(doc.m_nDivision, 30);
    doc.OnPlay();
    ASSERT_TRUE(doc.m_bPlaying);
    ASSERT_TRUE(PumpUntil(link, [&] { return notes.ends > 0; }, 20000));
    link.Shutdown();
    const auto ons = NoteOns(ReadRecording(record));
    std::remove(record.c_str());
    ASSERT_EQ(ons.size(), 2u);
    // 300 ticks at 30 per quarter are ten quarters of 0.5 s, so 5 000 000 us. A division rounded
    // to 32 would give 300/32 * 0.5 s = 4.6875 s.
    EXPECT_EQ(ons[1].due - ons[0].due, 5'000'000);
}
