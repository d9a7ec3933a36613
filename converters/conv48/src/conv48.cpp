/*
 * Runs Conv48 as a per-note converter. The blob gives the shaping setup, with the override limited
 * to pairs 0 and 2 through 6, and a step selection rule decides which notes pass. A blob that
 * fails to load returns 1.
 */
#include "conv48/conv48.h"

#include "pernote/per_note_converter.h"
#include "pernote/selection.h"

namespace qv::conv48 {

using namespace qv::conv;
using namespace qv::pernote;

int32_t RunConv48(const ConvCall& call, uint32_t seed) {
    Conv48Blob b;
    if (!LoadBlob(call, b)) return 1;
    const PerNoteSetup s = PerNoteSetupOf(b, ParamBits({0, 2, 3, 4, 5, 6}));
    const StepSelection rule = StepSelectionOf(b);
    return RunPerNote(call, seed, s, [&](NoteWalk& w, const Timing& timing) { return rule.Passes(w, timing); },
                      NothingPassed);
}

}  // namespace qv::conv48
