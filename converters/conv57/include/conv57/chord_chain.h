#pragma once
// Whether the notes before a note complete a figure with it: walking back from the note, each
// chain note must follow the next one within the gap window and lie an allowed interval class
// away, until the required number of distinct classes is hit.
//
// The walk back is answered from what the notes so far left behind (the unbroken run of chain
// notes and the latest position of each pitch class in it), so a long track costs one pass.
#include <cstdint>

#include "songmodel/event_record.h"

namespace qv::conv57 {

struct ChainRule {
    int64_t gapMin = 0, gapMax = 0;  // ticks
    int64_t minDuration = 0;         // ticks; shorter notes are passed over
    unsigned mask = 0;               // bit i: interval class i allowed (bit 0 never)
    int count = 0;                   // distinct classes to hit
    unsigned level = 0;              // a note of this level or more ends every walk through it
};

class ChordChain {
public:
    explicit ChordChain(const ChainRule& rule);

    // True when walking back from note over the notes added so far picks it.
    bool Completes(const qv::EventRecord& note) const;
    // Adds a note behind which later walks look, as it stands after its own turn.
    void Add(const qv::EventRecord& note);

private:
    void Reset();
    bool GapFits(int64_t gap) const { return rule_.gapMin <= gap && gap <= rule_.gapMax; }

    ChainRule rule_;
    bool empty_ = true;
    int64_t lastOnset_ = 0;  // onset of the latest chain note of the run
    int64_t stamp_ = 0;
    int64_t latest_[12];     // order of the latest chain note of each pitch class in the run, -1 none
};

}  // namespace qv::conv57
