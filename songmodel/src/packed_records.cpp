/*
 * Encodes runs of event records into a packed byte form, where each record is stored against the
 * previous record's time, and decodes them back. PackedSize follows the same previous-time chain
 * as PackRecords, so a buffer can be sized before packing.
 */
#include "songmodel/packed_records.h"

namespace qv {

size_t PackedSize(const EventRecord* records, size_t n) {
    size_t size = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
        size += PackedRecordSize(records[i], previous);
        previous = records[i].Time();
    }
    return size;
}

uint8_t* PackRecords(const EventRecord* records, size_t n, uint8_t* out) {
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
        out = PackRecord(records[i], previous, out);
        previous = records[i].Time();
    }
    return out;
}

// Succeeds only if all n records decode and exactly size bytes are used. With records null the
// bytes are only checked.
bool UnpackRecords(const uint8_t* in, size_t size, EventRecord* records, size_t n) {
    const uint8_t* end = in + size;
    int64_t previous = 0;
    EventRecord scratch;
    for (size_t i = 0; i < n; ++i)
        if (!UnpackRecord(in, end, previous, records ? records[i] : scratch)) return false;
    return in == end;
}

}  // namespace qv
