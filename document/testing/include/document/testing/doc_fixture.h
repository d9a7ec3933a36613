#pragma once
// A document wired to recording fakes, with songs built by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "document/testing/doc_fakes.h"
#include "platform/testing/recorders.h"
#include "songmodel/testing/track_builder.h"

namespace qv::testing {

class DocFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kDocViewCount; ++i) doc.SetView(i, &views[i]);
        doc.SetSequencer(&seq);
        doc.SetClipboard(&clipboard);
        doc.SetMessageSink(&messages);
        doc.SetWaitCursor(&cursor);
        doc.SetMainWindow(&frame);
        frame.onSend = [this](int id) {
            if (id == kCmdFileNew && allowClose) doc.OnNewDocument();
        };
        g_nEditMode = 0;
        g_nCtrls2 = 252;
        // What a save keeps for the next open goes to a folder of the test's, not the user's.
        stateHome = ::testing::TempDir() + "qv_state_" + std::to_string(::getpid());
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    }
    void TearDown() override { qv::mem::FailNthAllocation(0); }

    // Gives the document a format 1 song of 4/4 at division 120, 10 measures long, with the given
    // tracks (index = position), and brings the table up to date as a load would.
    void Load(std::vector<std::unique_ptr<CMidiTrack>> tracks, std::vector<EventRecord> conductor = {}) {
        doc.DeleteContents();
        CSong& s = doc.m_song;
        s.m_nFormat = 1;
        s.m_nDivision = 120;
        s.m_nNumerator = 4;
        s.m_nDenomPower = 2;
        s.m_nLength = 4800;
        s.m_pConductor = MakeTrack(-1, std::move(conductor), 4800);
        s.m_Tracks = std::move(tracks);
        for (auto& t : s.m_Tracks) s.RefreshTrackInitials(t->m_nIndex);
        doc.m_bSongPresent = true;
        doc.TakeSongInfo();
        doc.UpdateSongPtrText();
        doc.UpdateSelectionText();
        ClearCalls();
    }

    // Three tracks on channels 0, 1 and 2: notes, and a program change on track 0.
    void LoadThree() {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {EventRecord::ChannelMessage(0, 0xC0, 5, 0), N(0, 60, 100)}, 480));
        t.push_back(MakeTrack(1, {N(0, 62, 100, 90, 1), N(480, 64, 100, 90, 1)}, 960));
        t.push_back(MakeTrack(2, {N(120, 65, 50, 80, 2)}, 480));
        for (int c = 0; c < 3; ++c) t[size_t(c)]->m_nChannelMask = 1u << c;
        Load(std::move(t));
    }

    void ClearCalls() {
        for (auto& v : views) v.calls.clear();
        seq.calls.clear();
        messages.shown.clear();
    }

    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (int r = 0; r < int(doc.m_TrackTable.size()); ++r)
            if (doc.m_TrackTable[size_t(r)].selected) rows.push_back(r);
        return rows;
    }
    std::vector<int> Muted() const {
        std::vector<int> rows;
        for (int r = 0; r < int(doc.m_TrackTable.size()); ++r)
            if (doc.m_TrackTable[size_t(r)].muted) rows.push_back(r);
        return rows;
    }
    std::vector<EventRecord> Events(int index) { return RecordsOf(*doc.m_song.GetTrack(index)); }

    // Leaves every selected track that has records its end record alone, in a block of that one
    // record, so that putting back a level taken before needs new blocks (a track whose block is
    // large enough takes its records back in it, which cannot run out of memory).
    void EmptySelectedTracks() {
        for (int row = 0; row < int(doc.m_TrackTable.size()); ++row) {
            CMidiTrack* t = doc.m_song.GetTrack(row);
            if (!doc.m_TrackTable[size_t(row)].selected || !t || !t->HasBlock() || t->m_nEventCount == 0) continue;
            EventRecord* r = t->Lock();
            r[0] = r[t->m_nEventCount];
            t->Unlock();
            t->m_nEventCount = 0;
            ASSERT_TRUE(qv::mem::Realloc(t->Handle(), sizeof(EventRecord)));
        }
    }

    CQV130Doc doc;
    RecordingView views[kDocViewCount];
    RecordingSequencer seq;
    FakeClipboard clipboard;
    RecordingMessages messages;
    RecordingCursor cursor;
    RecordingMainWindow frame;
    bool allowClose = true;
    std::string stateHome;
};

}  // namespace qv::testing
