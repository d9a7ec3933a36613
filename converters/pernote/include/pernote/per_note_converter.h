#pragma once
// The body every per-note converter shares: pairs, override, activity, timing, the note walk with
// the converter's own pick rule, the treatment of each picked note and the finish.
#include <cstdint>

#include "convkit/call.h"
#include "convkit/event_block.h"
#include "convkit/params.h"
#include "convkit/random.h"
#include "convkit/timing.h"
#include "pernote/note_shaper.h"
#include "pernote/note_walk.h"

namespace qv::pernote {

struct PerNoteSetup {
    ShapingFields fields;
    CurveMode mode = CurveMode::Bend;
    bool mark = false;
    unsigned level = 0;
    bool separate = true;
    bool overrideOn = true;
    int overrideSelector = -1;
    int16_t overrideRandom = 0;
    qv::conv::ParamMask overrideAllowed = 0;
};

// The setup from a per-note blob: its curves, factors, grid, mark, level and override words (and
// legato where the blob has it).
template <class Blob>
PerNoteSetup PerNoteSetupOf(const Blob& b, qv::conv::ParamMask overrideAllowed) {
    PerNoteSetup s;
    s.fields.controllerCurve = b.controllerCurve;
    s.fields.bendCurve = b.bendCurve;
    s.fields.modulationCurve = b.modulationCurve;
    s.fields.tempoFactor = b.tempoFactor;
    s.fields.durationFactor = b.durationFactor;
    s.fields.velocityFactor = b.velocityFactor;
    if constexpr (requires { b.legato; }) s.fields.legato = b.legato != 0;
    s.fields.grid = b.grid;
    s.mark = b.markFlag != 0;
    s.level = b.level;
    s.overrideSelector = b.overrideSelector;
    s.overrideRandom = b.overrideRandom;
    s.overrideAllowed = overrideAllowed;
    return s;
}

// pick(walk, timing) is the converter's selection rule; passed(walk) sees every note after its turn.
template <class Pick, class Passed>
int32_t RunPerNote(const qv::conv::ConvCall& call, uint32_t seed, const PerNoteSetup& s, Pick&& pick,
                   Passed&& passed) {
    using namespace qv::conv;
    ShapingSetup shaping;
    shaping.fields = s.fields;
    shaping.mode = s.mode;
    shaping.mark = s.mark;
    shaping.level = s.level;
    if (!LoadPairs(call, shaping.pairs)) return 1;
    if (s.overrideOn) ApplyOverride(shaping.pairs, s.overrideSelector, s.overrideRandom, s.overrideAllowed);
    shaping.chosen = ChosenController(call);
    ParamMask candidates = ShapingCandidates(s.fields);
    // The controller and bend walks could not advance on a grid of 0; a number above 127 names
    // no controller.
    if (s.fields.grid <= 0) candidates &= ~ParamBits({kPairExpression, kPairPitchBend});
    if (shaping.chosen > 127) candidates &= ~ParamBit(kPairExpression);
    shaping.active = FindActiveParams(shaping.pairs, candidates);
    if (!shaping.active) return 1;
    shaping.timing = DeriveTiming(call.timeSignature, call.division);
    // Every window is a multiple of the division: without one there is nothing to measure by.
    if (shaping.timing.division <= 0) return 1;

    KitRandom rng(seed);
    EventBlock block;
    if (!block.LockForFinishKnown(call)) return 0;
    NoteShaper shaper(block, call, shaping, rng);
    WalkOptions options;
    options.level = s.level;
    options.separate = s.separate;
    options.chosen = shaping.chosen;
    options.values = UsedValues(shaping);
    options.checkOrder = MayAppend(shaping);
    NoteWalk walk(block, options);
    const Timing& timing = shaping.timing;
    const bool done = walk.Run([&](NoteWalk& w) { return pick(w, timing); },
                               [&](NoteWalk& w) { return shaper.Treat(w); }, passed);
    if (!done) return 0;
    // The shaper moves no onset, deletes nothing before the end record and changes no note but
    // the one it treats: the walk knows the latest note end unless a note got shorter.
    if (walk.KeptInOrder()) block.KeptInOrder();
    const bool endRule = Has(shaping.active, kPairDurations);
    if (walk.NoteEnd() >= 0) block.FinishKnown(endRule, uint64_t(walk.NoteEnd()));
    else block.Finish(endRule);
    return 1;
}

}  // namespace qv::pernote
