#include "songmodel/packed_records.h"

namespace qv {

namespace {

// The tick step, zigzagged so that a step back stays small, and two flags for bytes 6 and 7.
uint64_t Head(const EventRecord& r, uint32_t previous) {
    const int64_t step = int64_t(r.Time()) - int64_t(previous);
    const uint64_t zigzag = (uint64_t(step) << 1) ^ uint64_t(step >> 63);
    return zigzag << 2 | uint64_t(r.b[6] != 0) | uint64_t(r.b[7] != 0) << 1;
}

size_t VarintSize(uint64_t v) {
    size_t n = 1;
    while (v >>= 7) ++n;
    return n;
}

}  // namespace

size_t PackedRecordSize(const EventRecord& r, uint32_t previous) {
    return VarintSize(Head(r, previous)) + 3 + (r.b[6] != 0) + (r.b[7] != 0);
}

uint8_t* PackRecord(const EventRecord& r, uint32_t previous, uint8_t* out) {
    uint64_t v = Head(r, previous);
    for (; v >= 0x80; v >>= 7) *out++ = uint8_t(v | 0x80);
    *out++ = uint8_t(v);
    *out++ = r.b[3];
    *out++ = r.b[4];
    *out++ = r.b[5];
    if (r.b[6]) *out++ = r.b[6];
    if (r.b[7]) *out++ = r.b[7];
    return out;
}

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

bool UnpackRecords(const uint8_t* in, size_t size, EventRecord* records, size_t n) {
    const uint8_t* end = in + size;
    int64_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            if (in == end || shift > 28) return false;  // a step beyond any 24-bit tick
            v |= uint64_t(*in & 0x7F) << shift;
            if (!(*in++ & 0x80)) break;
        }
        const bool has6 = v & 1, has7 = v & 2;
        const uint64_t zigzag = v >> 2;
        const int64_t time = previous + (int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1));
        if (time < 0 || time > int64_t(kMaxTick) || size_t(end - in) < size_t(3 + has6 + has7)) return false;
        EventRecord& r = records[i];
        r.SetTime(uint64_t(time));
        r.b[3] = *in++;
        r.b[4] = *in++;
        r.b[5] = *in++;
        r.b[6] = has6 ? *in++ : 0;
        r.b[7] = has7 ? *in++ : 0;
        previous = time;
    }
    return in == end;
}

}  // namespace qv
