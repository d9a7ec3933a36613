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

}  // namespace qv::tools
