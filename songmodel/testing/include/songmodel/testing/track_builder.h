#pragma once
// Builds tracks from record lists for the song-model tests.
#include <memory>
#include <vector>

#include "songmodel/midi_track.h"

namespace qv::testing {

// A track whose block holds records plus an end record at endTime, count = records.size().
inline std::unique_ptr<CMidiTrack> MakeTrack(int index, std::vector<EventRecord> records, uint32_t endTime) {
    auto t = std::make_unique<CMidiTrack>(index);
    t->Alloc(records.size() + 1);
    EventRecord* r = t->Lock();
    for (const auto& e : records) *r++ = e;
    *r = EventRecord::End(endTime);
    t->m_nEventCount = uint32_t(records.size());
    t->Unlock();
    return t;
}

// The count + 1 records of a track's block.
inline std::vector<EventRecord> RecordsOf(CMidiTrack& t) {
    if (!t.HasBlock()) return {};
    EventRecord* r = t.Lock();
    std::vector<EventRecord> v(r, r + t.m_nEventCount + 1);
    t.Unlock();
    return v;
}

inline EventRecord N(uint32_t t, uint8_t key, uint32_t dur, uint8_t vel = 100, uint8_t ch = 0) {
    return EventRecord::Note(t, key, vel, dur, ch);
}
inline EventRecord CC(uint32_t t, uint8_t num, uint8_t val, uint8_t ch = 0) {
    return EventRecord::ChannelMessage(t, uint8_t(0xB0 | ch), num, val);
}

}  // namespace qv::testing
