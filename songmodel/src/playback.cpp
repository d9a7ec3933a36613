/*
 * Gives playback records a total order: by tick, then by a class rank within one tick. At a tick,
 * tempo and SysEx come first, then note releases. Next come controller steps in the order they
 * must reach the synth: bank select 0 then 32, parameter number MSBs 99/101 before LSBs 98/100,
 * data entry 6 then 38. Other messages and note starts follow.
 */
#include "songmodel/playback.h"

namespace qv {

int PlaybackEventClass(const PlaybackRecord& r) {
    switch (r.status) {
        case 0xFE: return 0;
        case 0xF0: return 1;
        case 0xFF: return 11;
        default: break;
    }
    if ((r.status & 0xF0) == 0x90) return r.data2 == 0 ? 2 : 10;
    if ((r.status & 0xF0) == 0xB0) {
        switch (r.data1) {
            case 0: return 3;
            case 32: return 4;
            case 99: case 101: return 5;
            case 98: case 100: return 6;
            case 6: return 7;
            case 38: return 8;
            default: return 9;
        }
    }
    return 9;
}

int ComparePlaybackRecords(const PlaybackRecord& a, const PlaybackRecord& b) {
    // Ticks compare as signed values, so a tick above 0x7FFFFFFF sorts before tick 0.
    int32_t ta = int32_t(a.tick), tb = int32_t(b.tick);
    if (ta != tb) return ta < tb ? -1 : 1;
    int ca = PlaybackEventClass(a), cb = PlaybackEventClass(b);
    // Bank select pairs are ordered by channel first, so each channel's pair stays together:
    // channel 1's 0 and 32 both come before channel 2's 0.
    if ((ca == 3 || ca == 4) && (cb == 3 || cb == 4)) {
        int cha = a.status & 0x0F, chb = b.status & 0x0F;
        if (cha != chb) return cha < chb ? -1 : 1;
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    // SysEx records carry a 24-bit offset in data1..data3, low byte first, and SysEx events at one
    // tick keep the order of those offsets.
    if (ca == 1) {
        uint32_t oa = a.data1 | (uint32_t(a.data2) << 8) | (uint32_t(a.data3) << 16);
        uint32_t ob = b.data1 | (uint32_t(b.data2) << 8) | (uint32_t(b.data3) << 16);
        if (oa != ob) return oa < ob ? -1 : 1;
    }
    return 0;
}

}  // namespace qv
