#include "convkit/moved_notes.h"

#include "convkit/durations.h"

namespace qv::conv {

void FinishMovedNotes(EventBlock& block, bool endRule) {
    block.MarkChanged();
    block.Sort();
    for (size_t i = 0; !block.IsEnd(i); ++i) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        const int64_t d = TrimDuration(r.Duration(), block, i);
        if (d > 0) r.SetDuration(d);
        else r.MarkDeleted();
    }
    block.Finish(endRule);
}

}  // namespace qv::conv
