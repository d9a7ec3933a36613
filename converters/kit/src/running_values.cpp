/*
 * Reads a block's starting state: the values set by records at tick 0, and the first note's
 * channel, which is 0 when the block has no note.
 */
#include "convkit/running_values.h"

namespace qv::conv {

RunningValues InitialValues(EventBlock& block, uint8_t chosen, bool withModulation) {
    RunningValues v;
    for (size_t i = 0; !block.IsEnd(i) && block[i].Time() == 0; ++i) v.Update(block[i], chosen, withModulation);
    return v;
}

uint8_t FirstNoteChannel(EventBlock& block) {
    for (size_t i = 0; !block.IsEnd(i); ++i)
        if (block[i].IsNote()) return block[i].NoteChannel();
    return 0;
}

}  // namespace qv::conv
