/*
 * Reads and writes a note's treatment level, capped at 15, over record ranges that stop early at
 * the end record, and tests a note's channel against a 1-based channel number.
 */
#include "convkit/levels.h"

namespace qv::conv {

bool IsTreated(const qv::EventRecord& note, unsigned level) {
    // A level of 20 is tested as 15, so a note at 15 counts as treated for it.
    return note.TreatmentLevel() >= (level > 15 ? 15 : level);
}

bool HoldsLevelAtLeast(EventBlock& block, size_t first, size_t last, unsigned level) {
    // The scan stops at the end record even when last lies beyond it.
    for (size_t i = first; i < last && !block.IsEnd(i); ++i)
        if (block[i].IsNote() && IsTreated(block[i], level)) return true;
    return false;
}

void SetLevel(qv::EventRecord& note, unsigned level) {
    // A level above 15 still has to read as treated.
    const unsigned nibble = level > 15 ? 15 : level;
    note.SetTreatmentLevel(uint8_t(nibble));
}

void MarkLevel(EventBlock& block, size_t first, size_t last, unsigned level) {
    for (size_t i = first; i < last && !block.IsEnd(i); ++i)
        if (block[i].IsNote()) SetLevel(block[i], level);
}

bool InChannelScope(const qv::EventRecord& note, int channel) {
    // A channel of 0 or 17 lets every note through; channel 3 matches notes whose channel byte is
    // 2.
    return channel < 1 || channel > 16 || note.NoteChannel() == channel - 1;
}

}  // namespace qv::conv
