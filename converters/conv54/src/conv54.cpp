#include "conv54/conv54.h"

#include "convkit/levels.h"
#include "pernote/per_note_converter.h"
#include "pernote/selection.h"

namespace qv::conv54 {

using namespace qv::conv;
using namespace qv::pernote;

namespace {

// Distance from the phrase-begin marker before the note (or the block's first record); false when
// another note comes between, for then the note does not open its phrase.
bool DistanceFromPhraseBegin(EventBlock& block, size_t note, int64_t& d) {
    const int64_t t = block[note].Time();
    for (size_t j = note; j > 0;) {
        const EventRecord& r = block[--j];
        if (r.IsMarker() && !r.MarkerIsEnd()) {
            d = t - r.Time();
            return true;
        }
        if (r.IsNote()) return false;
    }
    d = t - block[0].Time();
    return true;
}

// Distance to the phrase marker or end record after the note (zero or negative); false when
// another note comes first.
bool DistanceToPhraseEnd(EventBlock& block, size_t note, int64_t& d) {
    for (size_t j = note + 1;; ++j) {
        const EventRecord& r = block[j];
        if (block.IsEnd(j) || r.IsMarker()) {
            d = int64_t(block[note].Time()) - r.Time();
            return true;
        }
        if (r.IsNote()) return false;
    }
}

}  // namespace

int32_t RunConv54(const ConvCall& call, uint32_t seed) {
    Conv54Blob b;
    if (!LoadBlob(call, b)) return 1;
    // Phrase positions other than first and last pick nothing.
    if (b.phrasePosition != 0 && b.phrasePosition != 1) return 1;
    PerNoteSetup s = PerNoteSetupOf(b, ParamBits({0, 2, 3, 4, 5, 6}));
    s.overrideOn = b.overrideOn != 0;

    auto pick = [&](NoteWalk& w, const Timing& timing) {
        const EventRecord& n = w.Current();
        // A scoop, vibrato or phrase ending on the drum channel would act on the whole kit.
        if (OnDrumChannel(n) || !PitchPasses(w, b.pitchMin, b.pitchMax, b.pitchMode != 0)) return false;
        if (b.durationTest && !WithinSixtyFourths(n.Duration(), b.durationMin, b.durationMax, timing.division))
            return false;
        int64_t d = 0;
        const bool opens = b.phrasePosition == 0;
        if (!(opens ? DistanceFromPhraseBegin(w.Block(), w.Note(), d) : DistanceToPhraseEnd(w.Block(), w.Note(), d)))
            return false;
        if (b.distanceTestOff) return true;
        return SixtyFourthsTruncated(b.distanceMin, timing.division) <= d &&
               d <= SixtyFourthsTruncated(b.distanceMax, timing.division);
    };
    return RunPerNote(call, seed, s, pick, NothingPassed);
}

}  // namespace qv::conv54
