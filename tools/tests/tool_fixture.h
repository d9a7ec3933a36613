#pragma once
// A small song and the apply loop of a tool dialog over its working set, for the tools' tests.
#include <gtest/gtest.h>

#include <vector>

#include "songmodel/song.h"
#include "songmodel/testing/song_test.h"
#include "songmodel/testing/track_builder.h"
#include "songmodel/working_set.h"
#include "tools/block_walk.h"

namespace qv::tools::testing {

using qv::testing::CC;
using qv::testing::MakeTrack;
using qv::testing::N;
using qv::testing::RecordsOf;

using qv::testing::Wheel;

struct ToolSong : qv::testing::SongTest {
    std::vector<EventRecord> Track(int index) { return RecordsOf(*song.GetTrack(index)); }

    // The working set over rows in [from, to), extracted.
    void Attach(CWorkingSet& ws, std::vector<int> rows, uint32_t from, uint32_t to) {
        ws.AttachSong(&song, std::move(rows), from, to);
        ASSERT_TRUE(ws.Extract());
    }
    // The combined block as a record list, end record included.
    static std::vector<EventRecord> Combined(const CWorkingSet& ws) {
        QvHandle h = ws.BuildCombined();
        const EventRecord* r = BlockRecords(h);
        std::vector<EventRecord> v(r, r + BlockCapacity(h));
        mem::Free(h);
        return v;
    }
    // One apply as the tool frame runs it: edit(i, records, ws) on each prepared work block.
    template <class Edit>
    static bool Apply(CWorkingSet& ws, Edit edit, bool writeTempo = true) {
        if (!ws.PrepareTempo()) return false;
        for (int i = 0; i < ws.TrackCount(); ++i) {
            if (!ws.PrepareTrack(i)) return false;
            auto* r = static_cast<EventRecord*>(mem::Lock(*ws.WorkBlockHandle()));
            const bool ok = edit(i, r, ws);
            mem::Unlock(*ws.WorkBlockHandle());
            if (!ok || !ws.CollectTrack(i) || !ws.WriteBackTrack(i)) return false;
        }
        if (writeTempo && !ws.WriteBackTempo()) return false;
        ws.Finish();
        return true;
    }
};

}  // namespace qv::tools::testing
