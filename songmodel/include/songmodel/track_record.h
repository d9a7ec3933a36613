#pragma once
// One row of the document's track table.
#include <cstdint>

namespace qv {

// The name is not kept here: it is read from the track when shown (CSong::TrackName), as a
// song may have tens of thousands of rows.
struct TrackRecord {
    // A byte each: every value is 0..127 or -1.
    int8_t named;     // the track had events when the row was read: it shows its name, else "---"
    int8_t muted;
    int8_t channel;   // -1 when several or none
    int8_t program;   // -1 when absent
    int8_t volume;    // -1 when absent
    int8_t pan;       // -1 when absent
    int8_t selected;
};
static_assert(sizeof(TrackRecord) == 7, "a row is a byte a value");

}  // namespace qv
