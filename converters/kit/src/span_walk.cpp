/*
 * Sets a span back to its unshaped value at a tick. It appends a record of the span's kind unless
 * one is already at that tick or the tick lies past the end record.
 */
#include "convkit/span_walk.h"

#include <algorithm>

namespace qv::conv {

bool RestoreAt(EventBlock& block, size_t from, int64_t end, const SpanKind& kind, int last, int unshaped) {
    // A span that already ends unshaped needs no record.
    if (last == unshaped) return true;
    const int64_t at = std::clamp<int64_t>(end, 0, qv::kMaxTick);
    if (at > int64_t(block.EndRecord().Time())) return true;
    for (size_t i = from; !block.IsEnd(i) && block[i].Time() <= at; ++i)
        if (block[i].Time() == at && kind.Matches(block[i])) return true;
    // AppendEvent frees the block and fails when capacity is full.
    return block.AppendEvent(kind.Make(at, unshaped));
}

}  // namespace qv::conv
