#pragma once
// A test's song built from record lists: an empty conductor, tracks added by index, tempos set.
#include <gtest/gtest.h>

#include <vector>

#include "songmodel/midi_track.h"
#include "songmodel/song.h"
#include "songmodel/testing/track_builder.h"

namespace qv::testing {

inline EventRecord Wheel(uint32_t t, int raw, uint8_t ch = 0) {
    return EventRecord::ChannelMessage(t, uint8_t(0xE0 | ch), uint8_t(raw & 0x7F), uint8_t(raw >> 7));
}

struct SongTest : ::testing::Test {
    CSong song;
    void SetUp() override {
        song.m_pConductor = MakeTrack(-1, {}, 0);
    }
    void AddTrack(int index, std::vector<EventRecord> recs, uint32_t end) {
        song.m_Tracks.push_back(MakeTrack(index, std::move(recs), end));
    }
    void SetTempos(std::vector<EventRecord> recs) { song.m_pConductor = MakeTrack(-1, std::move(recs), 0); }
};

}  // namespace qv::testing
