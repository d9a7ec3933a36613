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
        if (!records) {
            in += 3 + has6 + has7;
            previous = time;
            continue;
        }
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
