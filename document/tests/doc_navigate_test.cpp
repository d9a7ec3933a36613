#include <gtest/gtest.h>

#include "document/testing/doc_fixture.h"

using namespace qv;
using namespace qv::testing;

namespace {

class Navigate : public DocFixture {
protected:
    // One track (channel 0) in a 10-measure song of 480-tick measures; it becomes the single track.
    void LoadTrack(std::vector<EventRecord> records) {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, std::move(records), 480));
        t[0]->m_nChannelMask = 1;
        Load(std::move(t));
        doc.SelectTrack(kSelectOnly, 0);
        ClearCalls();
    }
    void From(long p) {
        doc.m_nSongPtr = p;
        ClearCalls();
    }
    static EventRecord Begin(uint32_t t) { return EventRecord::Marker(t, false, 0); }
    static EventRecord End(uint32_t t) { return EventRecord::Marker(t, true, 0); }
};

TEST_F(Navigate, PhrasesStopAtEveryMarkerAndAtTheEnds) {
    LoadTrack({Begin(480), N(480, 60, 100), End(960), N(1000, 62, 50)});
    struct Case {
        bool next;
        long from, to;
    } cases[] = {
        {false, 960, 480}, {false, 961, 960}, {false, 480, 0}, {false, 4800, 960},
        {true, 0, 480},    {true, 480, 960},  {true, 959, 960}, {true, 960, 4800},
    };
    for (const Case& c : cases) {
        From(c.from);
        if (c.next) doc.OnNextPhrase();
        else doc.OnPrevPhrase();
        EXPECT_EQ(doc.m_nSongPtr, c.to) << (c.next ? "next" : "previous") << " from " << c.from;
        EXPECT_TRUE(seq.calls.empty()) << "phrases play nothing";
    }
    // Both time panes follow by measure.
    From(0);
    doc.OnNextPhrase();
    EXPECT_TRUE(views[kMeasuresView].Has("play 480 1"));
    EXPECT_TRUE(views[kNotesView].Has("play 480 1"));
}

TEST_F(Navigate, NotesStopAtStartsAndEndsAndPreviewOnlyAtStarts) {
    // Two notes from 0 ending at 100 and 200, then the last note [300, 400).
    LoadTrack({N(0, 60, 100, 90), N(0, 64, 200, 80, 3), N(300, 67, 100, 70, 1)});
    const std::vector<std::string> both = {"noteon 0 60 90", "noteon 3 64 80", "flush"};
    struct Case {
        bool next;
        long from, to;
        std::vector<std::string> sent;
    } cases[] = {
        {false, 250, 200, {}},
        {false, 200, 100, {}},
        {false, 100, 0, both},
        {false, 4800, 400, {}},
        {true, 50, 200, {}},  // the notes sounding at 50 end before the next one starts
        {true, 200, 300, {"noteon 1 67 70", "flush"}},
        {true, 300, 400, {}},
        {true, 400, 4800, {}},
        {true, 0, 200, {}},  // the notes starting at the pointer are waited out first
    };
    for (const Case& c : cases) {
        From(c.from);
        if (c.next) doc.OnNextNote(480);
        else doc.OnPrevNote(480);
        EXPECT_EQ(doc.m_nSongPtr, c.to) << (c.next ? "next" : "previous") << " from " << c.from;
        EXPECT_EQ(seq.calls, c.sent) << (c.next ? "next" : "previous") << " from " << c.from;
    }
}

TEST_F(Navigate, PreviewLooksBackOneStepForNotesStillSounding) {
    LoadTrack({N(100, 50, 200),           // started 100 before: beyond the look-back
               N(150, 52, 150, 60, 2),    // started 50 before, still sounds
               N(160, 57, 40),            // ends at 200: silent there
               N(200, 55, 100), N(200, 56, 0)});  // at the tick; the empty one never sounds
    From(199);
    doc.OnNextNote(60);
    EXPECT_EQ(doc.m_nSongPtr, 200);
    EXPECT_EQ(seq.calls, (std::vector<std::string>{"noteon 2 52 60", "noteon 0 55 100", "flush"}));

    // A look-back past the song start starts at the first record.
    From(199);
    doc.OnNextNote(100000);
    EXPECT_EQ(seq.calls.front(), "noteon 0 50 100");
}

TEST_F(Navigate, NeedsOneStoppedTrack) {
    LoadTrack({Begin(480), N(480, 60, 100)});
    struct Case {
        const char* what;
        bool playing;
        long from;
        bool back, forward;
    } cases[] = {
        {"stopped", false, 480, true, true},
        {"at the start", false, 0, false, true},
        {"at the end", false, 4800, true, false},
        {"playing", true, 480, false, false},
    };
    for (const Case& c : cases) {
        doc.m_bPlaying = c.playing;
        From(c.from);
        EXPECT_EQ(doc.OnUpdateGoBack(), c.back) << c.what;
        EXPECT_EQ(doc.OnUpdateGoForward(), c.forward) << c.what;
        doc.OnNextNote(480);
        doc.OnPrevPhrase();
        if (!c.forward && !c.back) {
            EXPECT_EQ(doc.m_nSongPtr, c.from) << c.what;
        }
    }
    doc.m_bPlaying = false;
    doc.m_nSingleTrack = -1;
    From(480);
    EXPECT_FALSE(doc.CanEditTrack());
    doc.OnPrevNote(480);
    EXPECT_EQ(doc.m_nSongPtr, 480);
}

}  // namespace
