/*
 * Checks the transport commands against the fixture's seq object, which records each call and each
 * uploaded song. The tests cover which range Play sends with and without loop, and uploading only
 * when m_bResend is set. They also cover how SysEx state goes out with uploads and what a refused
 * upload does. Further tests cover rewind and fast-forward stops, the enable and check rules,
 * behaviour without a running sequencer, and tempo changes.
 */
#include <gtest/gtest.h>

#include "document/testing/doc_fixture.h"
#include "resources/strings.h"

using namespace qv;
using namespace qv::testing;

namespace {

class Transport : public DocFixture {
protected:
    // Every test starts from LoadThree's 4800-tick song with m_bResend set, so the first OnPlay
    // uploads.
    void SetUp() override {
        DocFixture::SetUp();
        LoadThree();  // 10 measures of 480 ticks
        doc.m_bResend = true;
    }
    std::vector<std::string> Calls() const { return seq.calls; }
};

}  // namespace

// With loop on and a selection, Play moves the pointer to the selection start. It then uploads,
// sets the range to the selection and plays from 960, clearing m_bResend.
TEST_F(Transport, LoopWithSelectionPlaysTheSelectionFromItsStart) {
    doc.m_bLoop = true;
    doc.SetSelection(960, 1920);
    ClearCalls();
    doc.OnPlay();
    EXPECT_EQ(doc.m_nSongPtr, 960);
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].rfind("upload ", 0), 0u);
    EXPECT_EQ(Calls()[1], "range 960 1920");
    EXPECT_EQ(Calls()[2], "play 1 960");
    EXPECT_TRUE(doc.m_bPlaying);
    EXPECT_FALSE(doc.m_bResend);
    EXPECT_EQ(views[kNotesView].Count("play 960 1"), 1);
}

// Without loop the range is the whole song and play starts from the pointer, 1500, which stays;
// the first call is the upload, whatever its text.
TEST_F(Transport, WithoutLoopTheSelectionDoesNotLimitTheRange) {
    doc.SetSelection(960, 1920);
    doc.SetSongPointer(1500, 1, 1);
    ClearCalls();
    doc.OnPlay();
    EXPECT_EQ(Calls(), (std::vector<std::string>{Calls()[0], "range 0 4800", "play 0 1500"}));
    EXPECT_EQ(doc.m_nSongPtr, 1500);
}

// With m_bResend clear, a second Play sends only range and play, so there is still just one
// upload.
TEST_F(Transport, UploadsOnlyWhenTheSongChanged) {
    doc.OnPlay();
    doc.OnStop();
    EXPECT_FALSE(doc.m_bPlaying);
    ClearCalls();
    doc.OnPlay();
    EXPECT_FALSE(seq.Has("upload"));
    EXPECT_EQ(seq.uploads.size(), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"range 0 4800", "play 0 0"}));
    // An edit while playing re-sends at once, and nothing else.
    ClearCalls();
    doc.m_bResend = true;
    doc.SendSongToSequencer();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].rfind("upload ", 0), 0u);
    EXPECT_TRUE(doc.m_bPlaying);
    // Stopped, it waits for the next Play.
    doc.OnStop();
    ClearCalls();
    doc.m_bResend = true;
    doc.SendSongToSequencer();
    EXPECT_TRUE(Calls().empty());
}

// State 1 goes out with one upload and 0 with the next, while state 2 goes out every time. After
// m_nSysexState = 1 and MarkForResendWithSysex, the next two plays send 1 then 0.
TEST_F(Transport, SysExStateGoesOutOnceThenZero) {
    doc.m_nUploadSysexState = 1;
    doc.OnPlay();
    doc.OnStop();
    doc.m_bResend = true;
    doc.OnPlay();
    EXPECT_EQ(seq.uploadSysexStates, (std::vector<int>{1, 0}));
    doc.OnStop();
    // State 2 stays.
    doc.m_nUploadSysexState = 2;
    doc.m_bResend = true;
    doc.OnPlay();
    doc.OnStop();
    doc.m_bResend = true;
    doc.OnPlay();
    EXPECT_EQ(seq.uploadSysexStates, (std::vector<int>{1, 0, 2, 2}));
    // A new sequencer or device is sent the song's SysEx again, once.
    doc.OnStop();
    doc.m_nSysexState = 1;
    doc.MarkForResendWithSysex();
    for (int play = 0; play < 2; ++play) {
        doc.OnPlay();
        doc.OnStop();
        doc.MarkForResend();
    }
    EXPECT_EQ(seq.uploadSysexStates, (std::vector<int>{1, 0, 2, 2, 1, 0}));
}

// A refused upload keeps m_bResend and state 1, shows the no-memory message and does not play, so
// the next Play retries the upload with the same state.
TEST_F(Transport, RefusedUploadShowsNoMemoryAndDoesNotPlay) {
    seq.acceptUpload = false;
    doc.m_nUploadSysexState = 1;
    doc.OnPlay();
    EXPECT_FALSE(doc.m_bPlaying);
    EXPECT_TRUE(doc.m_bResend);
    EXPECT_EQ(doc.m_nUploadSysexState, 1);
    EXPECT_FALSE(seq.Has("play 0 0"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
    seq.acceptUpload = true;
    doc.OnPlay();
    EXPECT_TRUE(doc.m_bPlaying);
    EXPECT_EQ(seq.uploads.size(), 2u);
}

// With selection 480 to 960, rewind stops at the nearest selection end or song start below the
// pointer, and fast-forward at the nearest above or the song end. At 0 or 4800 the pointer stays.
TEST_F(Transport, RewindAndFastForwardStepThroughTheSelection) {
    doc.SetSelection(480, 960);
    struct Step {
        bool rewind;
        long from;
        long to;
    };
    const Step steps[] = {{true, 1500, 960}, {true, 960, 480}, {true, 480, 0}, {true, 0, 0},
                          {false, 100, 480}, {false, 480, 960}, {false, 960, 4800}, {false, 4800, 4800}};
    for (auto& s : steps) {
        if (doc.m_nSongPtr != s.from) doc.SetSongPointer(s.from, 1, 1);
        s.rewind ? doc.OnRewind() : doc.OnFastForward();
        EXPECT_EQ(doc.m_nSongPtr, s.to) << (s.rewind ? "rewind from " : "ff from ") << s.from;
    }
    doc.SetSelection(0, 0);
    doc.SetSongPointer(1500, 1, 1);
    doc.OnFastForward();
    EXPECT_EQ(doc.m_nSongPtr, 4800);
    doc.OnRewind();
    EXPECT_EQ(doc.m_nSongPtr, 0);
}

// Rewind while playing stops the sequencer first, and "stop" is the only call it sends.
TEST_F(Transport, RewindStopsPlaybackFirst) {
    doc.OnPlay();
    doc.SetSongPointer(700, 1, 1);
    ClearCalls();
    doc.OnRewind();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(doc.m_bPlaying);
    EXPECT_EQ(doc.m_nSongPtr, 0);
}

// Loop is disabled while playing, and OnLoop then leaves m_bLoop as it was.
TEST_F(Transport, EnableAndCheckRules) {
    bool checked = false;
    EXPECT_TRUE(doc.OnUpdatePlay(&checked));
    EXPECT_FALSE(checked);
    EXPECT_TRUE(doc.OnUpdateStop(&checked));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(doc.OnUpdateRewind());  // pointer at 0
    EXPECT_TRUE(doc.OnUpdateFastForward());
    doc.OnLoop();
    EXPECT_TRUE(doc.OnUpdateLoop(&checked));
    EXPECT_TRUE(checked);
    doc.OnPlay();
    EXPECT_TRUE(doc.OnUpdatePlay(&checked));
    EXPECT_TRUE(checked);
    // Loop is locked while playing, but still shows its state.
    EXPECT_FALSE(doc.OnUpdateLoop(&checked));
    EXPECT_TRUE(checked);
    doc.OnLoop();
    EXPECT_TRUE(doc.m_bLoop);
    doc.OnStop();
    doc.SetSongPointer(4800, 1, 1);
    EXPECT_FALSE(doc.OnUpdateFastForward());
    EXPECT_TRUE(doc.OnUpdateRewind());
}

// Without a running sequencer, play, reset and tempo send nothing, but pointer, loop and selection
// still work. Fast-forward from 0 goes 480, 960, 4800, and rewind from 4800 goes to 960.
TEST_F(Transport, WithoutSequencerNothingPlaysButThePointerAndLoopMove) {
    seq.running = false;
    bool checked = false;
    EXPECT_FALSE(doc.OnUpdatePlay());
    EXPECT_FALSE(doc.OnUpdateDeviceReset());
    EXPECT_TRUE(doc.OnUpdateStop(&checked));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(doc.OnUpdateLoop(&checked));
    EXPECT_FALSE(doc.OnUpdateRewind());
    EXPECT_TRUE(doc.OnUpdateFastForward());
    doc.OnPlay();
    doc.OnDeviceReset();
    doc.OnTempo(kCmdTempo05);
    doc.OnLoop();
    doc.SetSelection(480, 960);
    doc.OnFastForward();
    EXPECT_EQ(doc.m_nSongPtr, 480);
    doc.OnFastForward();
    doc.OnFastForward();
    EXPECT_EQ(doc.m_nSongPtr, 4800);
    EXPECT_FALSE(doc.OnUpdateFastForward());
    EXPECT_TRUE(doc.OnUpdateRewind());
    doc.OnRewind();
    EXPECT_EQ(doc.m_nSongPtr, 960);
    doc.OnStop();
    EXPECT_TRUE(seq.calls.empty());
    EXPECT_FALSE(doc.m_bPlaying);
    EXPECT_TRUE(doc.m_bLoop);
    // Without a song there is nothing to move.
    doc.DeleteContents();
    doc.OnFastForward();
    EXPECT_EQ(doc.m_nSongPtr, 0);
    EXPECT_FALSE(doc.OnUpdateFastForward());
    EXPECT_FALSE(doc.OnUpdateStop());
    EXPECT_FALSE(doc.OnUpdateLoop(&checked));
    // Device reset needs the sequencer, not a song.
    seq.running = true;
    doc.DeleteContents();
    ClearCalls();
    EXPECT_FALSE(doc.CanPlay());
    EXPECT_TRUE(doc.OnUpdateDeviceReset());
    doc.OnDeviceReset();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"reset"}));
}

// The current tempo item sends nothing and a repeat of the new one sends nothing more. kCmdTempo05
// + 5 is past the items and is ignored, so only "tempo 4" is recorded.
TEST_F(Transport, TempoFactorIsSentOnlyOnChange) {
    bool checked = false;
    EXPECT_TRUE(doc.OnUpdateTempo(kCmdTempo10, &checked));
    EXPECT_TRUE(checked);
    doc.OnTempo(kCmdTempo10);
    EXPECT_TRUE(seq.calls.empty());
    doc.OnTempo(kCmdTempo05 + 4);
    doc.OnTempo(kCmdTempo05 + 4);
    doc.OnTempo(kCmdTempo05 + 5);  // no such item
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tempo 4"}));
    EXPECT_EQ(doc.m_nTempoIndex, 4);
    EXPECT_TRUE(doc.OnUpdateTempo(kCmdTempo05 + 4, &checked));
    EXPECT_TRUE(checked);
}
