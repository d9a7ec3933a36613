/*
 * Decides whether the current note's distance in ticks from a reference point passes a selection
 * rule, checking the distance against the min..max range through WithinSixtyFourths.
 */
#include "pernote/selection.h"

namespace qv::pernote {

bool MeasurePosition(int64_t tick, const qv::conv::Timing& timing, int64_t& position) {
    if (!timing.HasMeasure()) return false;
    // For example, a measure of 1920 ticks puts tick 4000 at position 160.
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
            // The first note has no previous note, so it always passes.
            if (!previous) return true;
            d = t - int64_t(previous->Time());
            break;
        case kFromPreviousEnd:
            if (!previous) return true;
            d = t - (int64_t(previous->Time()) + previous->Duration());
            break;
        case kFromPhraseBegin: d = t - walk.LastBeginTick(); break;
        // The distance is negative while the note lies before the next marker.
        case kToNextMarker: d = t - walk.NextMarkerTick(); break;
        // An unknown rule never passes.
        default: return false;
    }
    // One tick before the mark is always close enough.
    return d == -1 || WithinSixtyFourths(d, min, max, timing.division);
}

}  // namespace qv::pernote
