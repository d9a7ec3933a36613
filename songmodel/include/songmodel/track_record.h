#pragma once
// One row of the document's track table.
#include <cstdint>

namespace qv {

struct TrackRecord {
    char name[32];    // up to 31 characters and a terminator
    // A byte each: a song may have tens of thousands of rows, and every value is 0..127 or -1.
    int8_t muted;
    int8_t channel;   // -1 when several or none
    int8_t program;   // -1 when absent
    int8_t volume;    // -1 when absent
    int8_t pan;       // -1 when absent
    int8_t selected;
};
static_assert(sizeof(TrackRecord) == 38, "a row is its name and a byte a value");

}  // namespace qv
