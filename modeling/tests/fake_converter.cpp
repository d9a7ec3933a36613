// Stand-in plug-ins for the runner tests; FAKE_MODE picks the behaviour.
//   901 raises every note's velocity by 10 and appends a controller 74 behind the end record,
//       then moves the end record last again
//   902 frees the block and clears the handle (output would not fit)
//   903 reports success with a used size that is not a whole number of records
//   904 exports nothing under the contract's name
//   905 adds more controllers at the end tick than the fixed headroom holds; when they do not
//       fit it frees the block and clears the handle
//   906 raises every tempo record by 1 bpm, so each track hands the next a tempo list of its own
//   907 frees the block and clears the handle when the block holds a note on channel 2
//   908 lays a controller 11 curve over [0, 384) every 120 ticks (90, 80, 70, 60) on channel 0
//       and restores 100 at 384, as a span window does
#include <algorithm>
#include <cstring>

#include "convkit/contract.h"
#include "songmodel/event_record.h"

#if FAKE_MODE == 904
extern "C" __attribute__((visibility("default"))) int32_t SomethingElse() { return 1; }
#else
extern "C" __attribute__((visibility("default"))) int32_t QV12Convert(uint32_t, const void*, QvHandle* block,
                                                                      const int32_t* capacity, int32_t* used,
                                                                      const ConvParams*, const DepthPair*, uint32_t,
                                                                      uint32_t, uint32_t, uint32_t) {
#if FAKE_MODE == 901
    auto* r = static_cast<qv::EventRecord*>(qv::mem::Lock(*block));
    int n = *used / 8;
    for (int k = 0; k < n; ++k)
        if (r[k].IsNote()) r[k].b[4] = uint8_t(r[k].b[4] + 10 > 127 ? 127 : r[k].b[4] + 10);
    if (*used + 8 <= *capacity) {
        qv::EventRecord end = r[n - 1];
        r[n - 1] = qv::EventRecord::ChannelMessage(end.Time(), 0xB0, 74, 99);
        r[n] = end;
        *used += 8;
    }
    qv::mem::Unlock(*block);
    return 1;
#elif FAKE_MODE == 905
    constexpr int32_t kAdded = 130000;
    if (int64_t(*used) + int64_t(kAdded) * 8 > *capacity) {
        qv::mem::Free(*block);
        *block = nullptr;
        return 0;
    }
    auto* r = static_cast<qv::EventRecord*>(qv::mem::Lock(*block));
    const int n = *used / 8;
    const qv::EventRecord end = r[n - 1];
    for (int k = 0; k < kAdded; ++k) r[n - 1 + k] = qv::EventRecord::ChannelMessage(end.Time(), 0xB0, 74, uint8_t(k % 128));
    r[n - 1 + kAdded] = end;
    *used += kAdded * 8;
    qv::mem::Unlock(*block);
    return 1;
#elif FAKE_MODE == 906 || FAKE_MODE == 907
    (void)capacity;
    auto* r = static_cast<qv::EventRecord*>(qv::mem::Lock(*block));
    const int n = *used / 8;
    bool fail = false;
    for (int k = 0; k < n; ++k) {
        if (FAKE_MODE == 906 && r[k].IsTempo()) r[k].b[5] = uint8_t(r[k].b[5] + 1);
        fail |= FAKE_MODE == 907 && r[k].IsNote() && r[k].NoteChannel() == 2;
    }
    qv::mem::Unlock(*block);
    if (fail) {
        qv::mem::Free(*block);
        *block = nullptr;
        return 0;
    }
    return 1;
#elif FAKE_MODE == 908
    auto* r = static_cast<qv::EventRecord*>(qv::mem::Lock(*block));
    int n = *used / 8;
    const qv::EventRecord end = r[n - 1];
    const uint8_t values[5] = {90, 80, 70, 60, 100};
    if (*used + 40 > *capacity) {
        qv::mem::Unlock(*block);
        return 1;
    }
    const uint32_t times[5] = {0, 120, 240, 360, 384};
    for (int k = 0; k < 5; ++k) r[n - 1 + k] = qv::EventRecord::ChannelMessage(times[k], 0xB0, 11, values[k]);
    r[n + 4] = end;
    *used += 40;
    std::stable_sort(r, r + n + 4, [](const qv::EventRecord& a, const qv::EventRecord& b) {
        return qv::CompareTrackEvents(a, b) < 0;
    });
    qv::mem::Unlock(*block);
    return 1;
#elif FAKE_MODE == 902
    (void)capacity;
    (void)used;
    qv::mem::Free(*block);
    *block = nullptr;
    return 0;
#else
    (void)capacity;
    *used += 4;
    (void)block;
    return 1;
#endif
}
#endif
