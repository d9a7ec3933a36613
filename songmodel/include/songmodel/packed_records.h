#pragma once
// A compact form of a track's records for the undo levels, which hold whole songs before a
// transformation: each record as its tick step from the one before and its other bytes, leaving
// out the two last bytes where they are zero. Most records take 4 to 6 bytes instead of 8.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "songmodel/event_record.h"

namespace qv {

namespace packed_detail {
// The tick step, zigzagged so that a step back stays small, and two flags for bytes 6 and 7.
inline uint64_t Head(const EventRecord& r, uint32_t previous) {
    const int64_t step = int64_t(r.Time()) - int64_t(previous);
    const uint64_t zigzag = (uint64_t(step) << 1) ^ uint64_t(step >> 63);
    return zigzag << 2 | uint64_t(r.b[6] != 0) | uint64_t(r.b[7] != 0) << 1;
}
}  // namespace packed_detail

// The most bytes one record takes packed: a step of 24-bit ticks takes four with its flags.
constexpr size_t kMostPackedRecordBytes = 4 + 5;

// A record's eight bytes as one number, byte 0 its lowest, and back: built in a register rather
// than byte by byte.
inline uint64_t RecordWord(const EventRecord& r) {
    static_assert(std::endian::native == std::endian::little, "records are packed little-endian");
    uint64_t v;
    std::memcpy(&v, r.b, sizeof v);
    return v;
}
inline EventRecord WordRecord(uint64_t v) {
    EventRecord r;
    std::memcpy(r.b, &v, sizeof v);
    return r;
}

// One record packed after one at tick previous: its size, and writing it (returns the end).
// Inline, since they run once for every record of a copy.
inline size_t PackedRecordSize(const EventRecord& r, uint32_t previous) {
    size_t n = 1;
    for (uint64_t v = packed_detail::Head(r, previous); v >>= 7;) ++n;
    return n + 3 + (r.b[6] != 0) + (r.b[7] != 0);
}

inline uint8_t* PackRecord(const EventRecord& record, uint32_t previous, uint8_t* out) {
    // Read apart: a byte stored to out might otherwise be one of the record's.
    const EventRecord r = record;
    uint64_t v = packed_detail::Head(r, previous);
    for (; v >= 0x80; v >>= 7) *out++ = uint8_t(v | 0x80);
    *out++ = uint8_t(v);
    *out++ = r.b[3];
    *out++ = r.b[4];
    *out++ = r.b[5];
    if (r.b[6]) *out++ = r.b[6];
    if (r.b[7]) *out++ = r.b[7];
    return out;
}

// Reads the record packed at in after one at tick previous as its word, moving in and previous
// past it; false when [in, end) does not begin with one.
inline bool UnpackWord(const uint8_t*& in, const uint8_t* end, int64_t& previous, uint64_t& word) {
    // The longest record a reader accepts: a five-byte step and five bytes. Where that much is
    // left, no byte needs its own bound check.
    constexpr std::ptrdiff_t kLongest = 5 + 5;
    const uint8_t* p = in;
    uint64_t v = 0;
    if (end - p >= kLongest) {
        v = p[0] & 0x7Fu;
        if (p[0] & 0x80) {
            v |= uint64_t(p[1] & 0x7F) << 7;
            if (p[1] & 0x80) {
                v |= uint64_t(p[2] & 0x7F) << 14;
                if (p[2] & 0x80) {
                    v |= uint64_t(p[3] & 0x7F) << 21;
                    if (p[3] & 0x80) {
                        if (p[4] & 0x80) return false;  // a step beyond any 24-bit tick
                        v |= uint64_t(p[4]) << 28;
                        ++p;
                    }
                    ++p;
                }
                ++p;
            }
            ++p;
        }
        ++p;
    } else {
        for (int shift = 0;; shift += 7) {
            if (p == end || shift > 28) return false;  // a step beyond any 24-bit tick
            v |= uint64_t(*p & 0x7F) << shift;
            if (!(*p++ & 0x80)) break;
        }
    }
    const bool has6 = v & 1, has7 = v & 2;
    const uint64_t zigzag = v >> 2;
    const int64_t time = previous + (int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1));
    if (time < 0 || time > int64_t(kMaxTick) || size_t(end - p) < size_t(3 + has6 + has7)) return false;
    uint64_t w = uint64_t(time) | uint64_t(p[0]) << 24 | uint64_t(p[1]) << 32 | uint64_t(p[2]) << 40;
    p += 3;
    if (has6) w |= uint64_t(*p++) << 48;
    if (has7) w |= uint64_t(*p++) << 56;
    word = w;
    in = p;
    previous = time;
    return true;
}

// The same as a record.
inline bool UnpackRecord(const uint8_t*& in, const uint8_t* end, int64_t& previous, EventRecord& r) {
    uint64_t word;
    if (!UnpackWord(in, end, previous, word)) return false;
    r = WordRecord(word);
    return true;
}

// Bytes the n records take packed.
size_t PackedSize(const EventRecord* records, size_t n);
// Writes the n records packed to out (PackedSize bytes); returns the end of what was written.
uint8_t* PackRecords(const EventRecord* records, size_t n, uint8_t* out);
// Reads n records from the size bytes at in; false when they do not hold exactly n records.
// records null: only checks that they do.
bool UnpackRecords(const uint8_t* in, size_t size, EventRecord* records, size_t n);

}  // namespace qv
