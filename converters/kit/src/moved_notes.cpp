#include "convkit/moved_notes.h"

#include "convkit/durations.h"

namespace qv::conv {

void FinishMovedNotes(EventBlock& block, bool endRule) {
    block.MarkChanged();
    // The trims ride on the finish's own walk over the sorted block.
    block.Finish(endRule, [&](size_t i) {
        EventRecord& r = block[i];
        if (!r.IsNote()) return;
        const int64_t d = TrimDuration(r.Duration(), block, i);
        if (d > 0) r.SetDuration(d);
        else r.MarkDeleted();
    });
}

}  // namespace qv::conv
