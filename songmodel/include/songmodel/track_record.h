#pragma once
// One row of the document's track table (56 bytes).
#include <cstdint>

namespace qv {

struct TrackRecord {
    char name[32];     // up to 31 characters and a terminator
    int32_t muted;
    int32_t channel;   // -1 when several or none
    int32_t program;   // -1 when absent
    int32_t volume;    // -1 when absent
    int32_t pan;       // -1 when absent
    int32_t selected;
};
static_assert(sizeof(TrackRecord) == 56, "track records are 56 bytes");

}  // namespace qv
