/*
 * Appends one copy of each note that the step selection picks. The copy is shifted in time,
 * transposed from its own key or the previous note's, and scaled in velocity. A blob or timing
 * that fails returns 1 before the block is locked, while a failed lock or a failed walk returns 0.
 * FinishGenerated settles the appended notes once the walk is done.
 */
#include "conv56/conv56.h"

#include <algorithm>

#include "convkit/levels.h"
#include "pernote/generated_notes.h"
#include "pernote/note_shaper.h"
#include "pernote/selection.h"

namespace qv::conv56 {

using namespace qv::conv;
using namespace qv::pernote;

namespace {
// Octaves up into 0..11 or down into 116..127.
int FoldKey(int k) {
    if (k < 0) return Mod12(k);
    // Key 132 (120 up an octave) gives 116 + 16 % 12 = 120.
    if (k > 127) return 116 + (k - 116) % 12;
    return k;
}
}  // namespace

int32_t RunConv56(const ConvCall& call, uint32_t) {
    Conv56Blob b;
    if (!LoadBlob(call, b)) return 1;
    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    if (timing.division <= 0) return 1;
    EventBlock block;
    if (!block.Lock(call)) return 0;

    const StepSelection rule = StepSelectionOf(b);
    const double factor = BlobDouble(b.velocityFactor);
    // A 64th is division/16 ticks, so -1 at division 120 is -7.5, truncated to -7.
    const int64_t shift = SixtyFourthsTruncated(b.timeShift, timing.division);
    const int64_t setDuration = SixtyFourthsTruncated(b.setDuration, timing.division);

    auto add = [&](NoteWalk& w) {
        EventRecord& p = block[w.Note()];
        // The mark is set before any early return and before the copy is taken, so the picked note
        // and its copy both carry it.
        if (b.markFlag) SetLevel(p, b.level);
        int base = p.Key();
        if (b.transpositionBase) {
            if (!w.Previous()) return true;
            base = w.Previous()->Key();
        }
        const int64_t onset = std::max<int64_t>(0, int64_t(p.Time()) + shift);
        // A note there could not end by the largest tick.
        if (onset >= int64_t(qv::kMaxTick)) return true;
        int64_t d = b.keepDuration ? int64_t(p.Duration()) : setDuration;
        const int64_t pEnd = int64_t(p.Time()) + p.Duration();
        // A note lasting 0..60 shifted by 30 ticks keeps 30; shifted by 120 it gets -60 and is
        // dropped below.
        if (b.clip && onset + d > pEnd) d = pEnd - onset;
        if (d < 1) return true;
        EventRecord note = p;
        note.SetTime(uint64_t(onset));
        note.SetKey(uint8_t(FoldKey(base + b.transposition)));
        note.SetVelocity(uint8_t(GeneratedVelocity(p.Velocity() * factor)));
        note.SetDuration(WritableDuration(onset, d));
        return block.AppendEvent(note);
    };
    WalkOptions options;
    options.level = b.level;
    options.withModulation = false;
    NoteWalk walk(block, options);
    if (!walk.Run([&](NoteWalk& w) { return rule.Passes(w, timing); }, add, NothingPassed)) return 0;
    FinishGenerated(block, true);
    return 1;
}

}  // namespace qv::conv56
