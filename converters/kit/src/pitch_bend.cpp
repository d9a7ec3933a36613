#include "convkit/pitch_bend.h"

namespace qv::conv {

int ReadBend(const qv::EventRecord& r) {
    const int v14 = ((r.b[5] & 0x7F) << 7) | (r.b[4] & 0x7F);
    return (v14 - 8192) >> 5;
}

void WriteBend(qv::EventRecord& r, int v) {
    v = v < -256 ? -256 : (v > 255 ? 255 : v);
    r.b[4] = uint8_t((v & 3) << 5);
    r.b[5] = uint8_t((v >> 2) + 64);
}

}  // namespace qv::conv
