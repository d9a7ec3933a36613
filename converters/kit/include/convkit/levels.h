#pragma once
// The treatment-level rule: a span holding a note of level L or more is left alone; a treated
// span's notes may be marked with L (the channel nibble is kept).
#include <cstddef>

#include "convkit/event_block.h"

namespace qv::conv {

// Inline: the converters ask for every note.

// True when the note has level L or more. A level above 15 is stored as 15, so that is what it
// reads as: a note a step marked stays treated for that step.
inline bool IsTreated(const qv::EventRecord& note, unsigned level) {
    return note.TreatmentLevel() >= (level > 15 ? 15 : level);
}
// True when a note in [first, last) has level L or more (always, for L = 0 and any note).
inline bool HoldsLevelAtLeast(EventBlock& block, size_t first, size_t last, unsigned level) {
    for (size_t i = first; i < last && !block.IsEnd(i); ++i)
        if (block[i].IsNote() && IsTreated(block[i], level)) return true;
    return false;
}
// Level nibble of a note set to L (levels above 15 are stored as 15).
inline void SetLevel(qv::EventRecord& note, unsigned level) {
    // A level above 15 still has to read as treated.
    const unsigned nibble = level > 15 ? 15 : level;
    note.SetTreatmentLevel(uint8_t(nibble));
}
inline void MarkLevel(EventBlock& block, size_t first, size_t last, unsigned level) {
    for (size_t i = first; i < last && !block.IsEnd(i); ++i)
        if (block[i].IsNote()) SetLevel(block[i], level);
}
// A step confined to one MIDI channel (1..16; 10 for a drum kit) leaves the notes of the other
// channels alone. Any other value leaves it on every channel, as steps that do not say are.
inline bool InChannelScope(const qv::EventRecord& note, int channel) {
    return channel < 1 || channel > 16 || note.NoteChannel() == channel - 1;
}

// Channel 10 as the user counts: a drum kit, whose keys name sounds, not pitches, and on which a
// controller or the wheel acts on every sound of the kit at once.
inline constexpr uint8_t kDrumChannel = 9;
inline bool OnDrumChannel(const qv::EventRecord& note) { return note.NoteChannel() == kDrumChannel; }

}  // namespace qv::conv
