#include "conv49/conv49.h"

#include "convkit/levels.h"
#include "pernote/per_note_converter.h"
#include "pernote/selection.h"

namespace qv::conv49 {

using namespace qv::conv;
using namespace qv::pernote;

namespace {
// This converter's four distance rules are a subset of the step-and-distance rules.
int SharedRule(int rule) {
    switch (rule) {
        case 0: return kNoDistance;
        case 1: return kMeasurePosition;
        case 2: return kFromPhraseBegin;
        case 3: return kToNextMarker;
        default: return -1;
    }
}
}  // namespace

int32_t RunConv49(const ConvCall& call, uint32_t seed) {
    Conv49Blob b;
    if (!LoadBlob(call, b)) return 1;
    const int rule = SharedRule(b.distanceRule);
    if (rule < 0) return 1;
    PerNoteSetup s = PerNoteSetupOf(b, ParamBits({2, 3, 4, 5, 6}));
    s.mode = CurveMode::Replace;
    s.separate = false;

    auto pick = [&](NoteWalk& w, const Timing& timing) {
        const EventRecord& n = w.Current();
        // A swell or vibrato on the drum channel would act on the whole kit.
        if (OnDrumChannel(n) || n.Key() < b.lowKey || n.Key() > b.highKey) return false;
        if (b.durationTest && !WithinSixtyFourths(n.Duration(), b.durationMin, b.durationMax, timing.division))
            return false;
        return DistancePasses(w, rule, b.distanceMin, b.distanceMax, timing);
    };
    return RunPerNote(call, seed, s, pick, NothingPassed);
}

}  // namespace qv::conv49
