#include "pernote/selection.h"

#include "convkit/levels.h"

namespace qv::pernote {

bool PitchPasses(const NoteWalk& walk, int min, int max, bool relative) {
    const int key = walk.Current().Key();
    // On the drum channel keys name sounds, not pitches: from a kick to a hi-hat is no leap.
    if (relative && qv::conv::OnDrumChannel(walk.Current())) return false;
    int ref = 0;
    if (relative) ref = walk.Previous() ? walk.Previous()->Key() : key;
    return ref + min <= key && key <= ref + max;
}

bool WithinSixtyFourths(int64_t value, int min, int max, int32_t division) {
    return SixtyFourths(min, division) <= value && value <= SixtyFourths(max, division);
}

bool MeasurePosition(int64_t tick, const qv::conv::Timing& timing, int64_t& position) {
    if (!timing.HasMeasure()) return false;
    position = tick % timing.measure;
    return true;
}

bool DistancePasses(NoteWalk& walk, int rule, int min, int max, const qv::conv::Timing& timing) {
    const int64_t t = walk.Current().Time();
    const EventRecord* previous = walk.Previous();
    int64_t d = 0;
    switch (rule) {
        case kNoDistance: return true;
        case kMeasurePosition:
            if (!MeasurePosition(t, timing, d)) return false;
            break;
        case kFromPreviousOnset:
            if (!previous) return true;
            d = t - int64_t(previous->Time());
            break;
        case kFromPreviousEnd:
            if (!previous) return true;
            d = t - (int64_t(previous->Time()) + previous->Duration());
            break;
        case kFromPhraseBegin: d = t - walk.LastBeginTick(); break;
        case kToNextMarker: d = t - walk.NextMarkerTick(); break;
        default: return false;
    }
    // One tick before the mark is always close enough.
    return d == -1 || WithinSixtyFourths(d, min, max, timing.division);
}

bool StepSelection::Passes(NoteWalk& walk, const qv::conv::Timing& timing) const {
    if (!PitchPasses(walk, pitchMin, pitchMax, relative)) return false;
    if (durationTest && !WithinSixtyFourths(walk.Current().Duration(), durationMin, durationMax, timing.division))
        return false;
    return DistancePasses(walk, distanceRule, distanceMin, distanceMax, timing);
}

}  // namespace qv::pernote
