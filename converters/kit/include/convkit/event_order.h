#pragma once
// The plug-in side's order of records: tick, then marker, tempo, other, note, end.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "songmodel/event_record.h"

namespace qv::conv {

using qv::EventRecord;

// A record's tick read as one word where the layout allows (the byte after it masked off): the
// same as Time(), which reads three bytes one by one. For the walks that read one for nearly
// every record.
inline uint32_t TickOf(const EventRecord& r) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t w;
        std::memcpy(&w, r.b, sizeof w);
        return w & 0xFFFFFF;
    } else {
        return r.Time();
    }
}
// EndTime the same way.
inline uint32_t EndTickOf(const EventRecord& r) { return r.IsNote() ? TickOf(r) + r.Duration() : TickOf(r); }

// 0 phrase marker, 1 tempo, 2 any other non-note record, 3 note, 4 end record.
inline int EventClass(const EventRecord& r) {
    if (r.IsNote()) return 3;
    if (!r.IsSpecial()) return 2;  // a channel message never counts as a special, whatever byte 4
    switch (r.b[4]) {
        case kSpecialMarker: return 0;
        case kSpecialTempo: return 1;
        case kSpecialEnd: return 4;
        default: return 2;
    }
}

// Negative, 0 or positive like a qsort comparator. Inline: the sorts call it for every pair.
inline int CompareEvents(const EventRecord& a, const EventRecord& b) {
    uint32_t ta = TickOf(a), tb = TickOf(b);
    if (ta != tb) return ta < tb ? -1 : 1;
    int ca = EventClass(a), cb = EventClass(b);
    return ca == cb ? 0 : (ca < cb ? -1 : 1);
}
inline bool EventLess(const EventRecord& a, const EventRecord& b) { return CompareEvents(a, b) < 0; }

// CompareEvents' order as one number: tick, then class. A note (class 3) or another channel message
// (2) is told by the top bit of its kind, without a branch: whether a record is a note is as
// random as its place. Only a special needs a look at its second byte.
inline uint64_t OrderKey(const EventRecord& r) {
    uint64_t w;
    std::memcpy(&w, r.b, sizeof w);
    const uint32_t kind = uint32_t(w >> 24) & 0xFF;
    const uint64_t tick = (w & 0xFFFFFF) << 3;
    if (kind == 0xFF) [[unlikely]]
        return tick | uint64_t(EventClass(r));
    return tick | (3 - (kind >> 7));
}

// Whether each record in [from, to) sorts at or after the one before it.
inline bool InOrder(const EventRecord* r, size_t from, size_t to) {
    if (from == 0) from = 1;
    if (from >= to) return true;
    bool out = false;
    uint64_t before = OrderKey(r[from - 1]);
    for (size_t j = from; j < to; ++j) {
        const uint64_t key = OrderKey(r[j]);
        out |= key < before;
        before = key;
    }
    return !out;
}

}  // namespace qv::conv
