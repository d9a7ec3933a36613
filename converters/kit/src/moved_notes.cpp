/*
 * Marks the block changed, then sorts it, trims overlapping notes and unlocks it.
 */
#include "convkit/moved_notes.h"

namespace qv::conv {

void FinishMovedNotes(EventBlock& block, bool endRule) {
    block.MarkChanged();
    block.FinishTrimmingNotes(endRule);
}

}  // namespace qv::conv
