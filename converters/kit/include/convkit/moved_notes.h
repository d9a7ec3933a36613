#pragma once
// The clean-up of the converters that move onsets.
#include "convkit/event_block.h"

namespace qv::conv {

// Sorts, trims every note that now runs into the next note of its key (a note trimmed to nothing
// is deleted), then finishes with or without the end-record rule.
void FinishMovedNotes(EventBlock& block, bool endRule);

}  // namespace qv::conv
