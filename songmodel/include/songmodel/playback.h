#pragma once
// The flat, time-sorted image of the song that the sequencer plays.
#include <cstdint>

namespace qv {

struct PlaybackRecord {
    uint32_t tick;
    uint8_t status;  // MIDI status; 0xFE tempo, 0xF0 SysEx, 0xFF end
    uint8_t data1;
    uint8_t data2;
    uint8_t data3;   // 0; high byte of the offset for SysEx
};
static_assert(sizeof(PlaybackRecord) == 8, "playback records are 8 bytes");

inline bool operator==(const PlaybackRecord& a, const PlaybackRecord& b) {
    return a.tick == b.tick && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 &&
           a.data3 == b.data3;
}

int PlaybackEventClass(const PlaybackRecord& r);
// qsort-style comparator of the image order.
int ComparePlaybackRecords(const PlaybackRecord& a, const PlaybackRecord& b);

}  // namespace qv
