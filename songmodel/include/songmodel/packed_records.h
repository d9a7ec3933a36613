#pragma once
// A compact form of a track's records for the undo levels, which hold whole songs before a
// transformation: each record as its tick step from the one before and its other bytes, leaving
// out the two last bytes where they are zero. Most records take 4 to 6 bytes instead of 8.
#include <cstddef>
#include <cstdint>

#include "songmodel/event_record.h"

namespace qv {

// One record packed after one at tick previous: its size, and writing it (returns the end).
size_t PackedRecordSize(const EventRecord& r, uint32_t previous);
uint8_t* PackRecord(const EventRecord& r, uint32_t previous, uint8_t* out);
// Bytes the n records take packed.
size_t PackedSize(const EventRecord* records, size_t n);
// Writes the n records packed to out (PackedSize bytes); returns the end of what was written.
uint8_t* PackRecords(const EventRecord* records, size_t n, uint8_t* out);
// Reads n records from the size bytes at in; false when they do not hold exactly n records.
bool UnpackRecords(const uint8_t* in, size_t size, EventRecord* records, size_t n);

}  // namespace qv
