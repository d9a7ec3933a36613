#pragma once
// Duration limits against the notes that follow in the block (the end record stops every scan).
#include <cstddef>
#include <cstdint>

#include "convkit/event_block.h"

namespace qv::conv {

// duration clipped to the onset of the first note of the same key and channel starting before
// onset + duration; at least 1.
int64_t LimitDuration(int64_t duration, EventBlock& block, size_t note);
// As LimitDuration but may give 0 (a note of the same key and channel at the same tick).
int64_t TrimDuration(int64_t duration, EventBlock& block, size_t note);
// Ticks to the next note of any key, or to the end record when none follows.
int64_t LegatoDuration(EventBlock& block, size_t note);

}  // namespace qv::conv
