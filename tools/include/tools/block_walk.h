#pragma once
// How the tools walk a block of event records: up to its end record, never past its capacity.
#include <cstddef>
#include <cstdint>

#include "platform/memblock.h"
#include "songmodel/event_record.h"

namespace qv::tools {

// Records of a block before its end record (all of them when it has none).
inline size_t RecordsBeforeEnd(const EventRecord* r, size_t capacity) {
    size_t n = 0;
    while (n < capacity && !r[n].IsEnd()) ++n;
    return n;
}

inline const EventRecord* BlockRecords(QvHandle h) { return h ? static_cast<const EventRecord*>(h->data) : nullptr; }
inline size_t BlockCapacity(QvHandle h) { return h ? mem::Size(h) / sizeof(EventRecord) : 0; }

// 14-bit pitch-wheel value of a message, -8192..8191.
inline int Wheel14(const EventRecord& r) { return (r.Data2() & 0x7F) * 128 + (r.Data1() & 0x7F) - 8192; }
inline void SetWheel14(EventRecord& r, int w) {
    int raw = w + 8192;
    raw = raw < 0 ? 0 : raw > 0x3FFF ? 0x3FFF : raw;
    r.b[4] = uint8_t(raw & 0x7F);
    r.b[5] = uint8_t(raw >> 7);
}

}  // namespace qv::tools
