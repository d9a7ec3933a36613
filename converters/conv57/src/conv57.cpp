/*
 * Picks non-drum notes whose duration and bar position fit the blob and which complete an
 * interval-class chain with the notes before them. The chain rule is converted to ticks once.
 * RunPerNote asks the pick lambda about each note, then hands the note to the second lambda, which
 * adds it to the chain, so a note's own pick never sees itself.
 */
#include "conv57/conv57.h"

#include "conv57/chord_chain.h"
#include "convkit/levels.h"
#include "pernote/per_note_converter.h"
#include "pernote/selection.h"

namespace qv::conv57 {

using namespace qv::conv;
using namespace qv::pernote;

int32_t RunConv57(const ConvCall& call, uint32_t seed) {
    Conv57Blob b;
    if (!LoadBlob(call, b)) return 1;
    const PerNoteSetup s = PerNoteSetupOf(b, ParamBits({0, 2, 3, 4, 5, 6}));
    const int32_t division = DeriveTiming(call.timeSignature, call.division).division;
    ChainRule rule;
    rule.gapMin = SixtyFourths(b.gapMin, division);
    rule.gapMax = SixtyFourths(b.gapMax, division);
    rule.minDuration = SixtyFourths(b.chainMinDuration, division);
    // Casting through uint16_t first stops a negative field from sign-extending, and 0xFFE keeps
    // only classes 1..11.
    rule.mask = uint16_t(b.intervalMask) & 0xFFEu;
    rule.count = b.classCount;
    rule.level = b.level;
    ChordChain chain(rule);

    auto pick = [&](NoteWalk& w, const Timing& timing) {
        const EventRecord& n = w.Current();
        // Drum keys name sounds, not pitches: they neither complete a triad nor take part in one.
        if (OnDrumChannel(n)) return false;
        int64_t position = 0;
        if (!WithinSixtyFourths(n.Duration(), b.durationMin, b.durationMax, timing.division)) return false;
        if (!MeasurePosition(n.Time(), timing, position)) return false;
        if (!WithinSixtyFourths(position, b.positionMin, b.positionMax, timing.division)) return false;
        return chain.Completes(n);
    };
    return RunPerNote(call, seed, s, pick, [&](NoteWalk& w) {
        if (!OnDrumChannel(w.Current())) chain.Add(w.Current());
    });
}

}  // namespace qv::conv57
