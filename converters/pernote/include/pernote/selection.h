#pragma once
// The tests the per-note converters pick notes by: pitch step, duration and distance windows.
// Window bounds come in 64ths; products are 64-bit and shifts arithmetic, so negative bounds
// round down as the converters expect.
#include <cstdint>

#include "convkit/levels.h"
#include "convkit/timing.h"
#include "pernote/note_walk.h"

namespace qv::pernote {

// n 64ths in ticks as (n * division) >> 4.
inline int64_t SixtyFourths(int64_t n, int32_t division) { return (n * division) >> 4; }
// n 64ths in ticks as (n * division) / 16, truncated toward zero.
inline int64_t SixtyFourthsTruncated(int64_t n, int32_t division) { return (n * division) / 16; }

// Non-negative remainder: (-3) mod 12 is 9.
inline int Mod12(int v) { return ((v % 12) + 12) % 12; }

// ref + min <= key <= ref + max, ref 0 (absolute) or the previous note's key (n's own when first).
// Inline, like the window test: the walks ask them of every note.
inline bool PitchPasses(const NoteWalk& walk, int min, int max, bool relative) {
    const int key = walk.Current().Key();
    // On the drum channel keys name sounds, not pitches: from a kick to a hi-hat is no leap.
    if (relative && qv::conv::OnDrumChannel(walk.Current())) return false;
    int ref = 0;
    if (relative) ref = walk.Previous() ? walk.Previous()->Key() : key;
    return ref + min <= key && key <= ref + max;
}

// (min * division) >> 4 <= d <= (max * division) >> 4.
inline bool WithinSixtyFourths(int64_t value, int min, int max, int32_t division) {
    return SixtyFourths(min, division) <= value && value <= SixtyFourths(max, division);
}

// Position of a tick in its measure; false when the timing gives no usable measure.
bool MeasurePosition(int64_t tick, const qv::conv::Timing& timing, int64_t& position);

// Distance rules of the step-and-distance selection.
enum DistanceRule : int {
    kNoDistance = 0,
    kMeasurePosition = 1,
    kFromPreviousOnset = 2,
    kFromPreviousEnd = 3,
    kFromPhraseBegin = 4,
    kToNextMarker = 5,
};

// The distance test: D by rule, then D = -1 or within the window in 64ths (>> 4). Rules 2 and 3
// pass when there is no previous note; unknown rules and unusable measures never pass.
bool DistancePasses(NoteWalk& walk, int rule, int min, int max, const qv::conv::Timing& timing);

// The selection shared by the step-and-distance converters and the doubling generator.
struct StepSelection {
    int pitchMin = 0, pitchMax = 0;
    bool relative = false;
    int distanceMin = 0, distanceMax = 0, distanceRule = 0;
    int durationMin = 0, durationMax = 0;
    bool durationTest = false;

    bool Passes(NoteWalk& walk, const qv::conv::Timing& timing) const {
        if (!PitchPasses(walk, pitchMin, pitchMax, relative)) return false;
        if (durationTest && !WithinSixtyFourths(walk.Current().Duration(), durationMin, durationMax, timing.division))
            return false;
        return distanceRule == kNoDistance || DistancePasses(walk, distanceRule, distanceMin, distanceMax, timing);
    }
};

// The selection from a blob that carries its words under the usual names.
template <class Blob>
StepSelection StepSelectionOf(const Blob& b) {
    StepSelection rule;
    rule.pitchMin = b.pitchMin;
    rule.pitchMax = b.pitchMax;
    rule.relative = b.pitchMode != 0;
    rule.distanceMin = b.distanceMin;
    rule.distanceMax = b.distanceMax;
    rule.distanceRule = b.distanceRule;
    rule.durationMin = b.durationMin;
    rule.durationMax = b.durationMax;
    rule.durationTest = b.durationTest != 0;
    return rule;
}

}  // namespace qv::pernote
