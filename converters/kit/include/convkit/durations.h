#pragma once
// Duration limits against the notes that follow in the block (the end record stops every scan).
// Inline: the clean-ups call them for every note.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convkit/event_block.h"

namespace qv::conv {

// As LimitDuration but may give 0 (a note of the same key and channel at the same tick).
inline int64_t TrimDuration(int64_t duration, EventBlock& block, size_t note) {
    const EventRecord& n = block[note];
    const int64_t onset = n.Time(), limit = onset + duration;
    for (size_t i = note + 1; !block.IsEnd(i) && block[i].Time() < limit; ++i) {
        const EventRecord& r = block[i];
        // A key sounds once per channel: the same key on another channel is a unison.
        if (r.IsNote() && r.Key() == n.Key() && r.NoteChannel() == n.NoteChannel())
            return std::max<int64_t>(0, int64_t(r.Time()) - onset);
    }
    return duration;
}

// duration clipped to the onset of the first note of the same key and channel starting before
// onset + duration; at least 1.
inline int64_t LimitDuration(int64_t duration, EventBlock& block, size_t note) {
    return std::max<int64_t>(1, TrimDuration(duration, block, note));
}

// Ticks to the next note of any key, or to the end record when none follows.
inline int64_t LegatoDuration(EventBlock& block, size_t note) {
    const int64_t onset = block[note].Time();
    size_t i = note + 1;
    while (!block.IsEnd(i) && !block[i].IsNote()) ++i;
    return std::max<int64_t>(0, int64_t(block[i].Time()) - onset);
}

}  // namespace qv::conv
