#include "conv38/conv38.h"

#include <algorithm>

#include "conv38/blob.h"
#include "convkit/levels.h"
#include "convkit/event_block.h"
#include "convkit/params.h"
#include "convkit/timing.h"
#include "figure_treatment.h"

namespace qv::conv38 {

using namespace qv::conv;

namespace {

ParamMask Candidates(const Conv38Blob& blob, int n) {
    ParamMask m = 0;
    for (int i = 0; i < n; ++i) {
        if (blob.tempoFactor[i] != 100) m |= ParamBit(kPairTempo);
        if (blob.durationFactor[i] != 100) m |= ParamBit(kPairDurations);
        if (blob.velocityFactor[i] != 100) m |= ParamBit(kPairVelocity);
        if (blob.bendOffset[i] != 0) m |= ParamBit(kPairPitchBend);
    }
    return m;
}

struct Occurrence {
    bool matched = false;
    bool reachedEnd = false;
    size_t last = 0;
};

class FigureSearch {
public:
    FigureSearch(EventBlock& block, const Conv38Blob& blob, int32_t division)
        : block_(block), blob_(blob), division_(division) {}

    size_t NextNote(size_t i) const {
        while (!block_.IsEnd(i) && !block_[i].IsNote()) ++i;
        return i;
    }

    Occurrence Test(size_t first, uint8_t channel) const {
        Occurrence o;
        const EventRecord& head = block_[first];
        // Drum keys make no melodic figure, and a bend on the drum channel would bend the kit.
        if (OnDrumChannel(head) || head.Key() < blob_.lowestKey || head.Key() > blob_.highestKey) return o;
        size_t c = first;
        for (int j = 0; j + 1 < blob_.figureNotes; ++j) {
            const size_t x = NextNote(c + 1);
            if (block_.IsEnd(x)) {
                o.reachedEnd = true;
                return o;
            }
            const EventRecord& from = block_[c];
            const EventRecord& to = block_[x];
            const int interval = int(to.Key()) - int(from.Key());
            const int64_t gap = int64_t(to.Time()) - int64_t(from.Time());
            const int64_t gapMin = (int64_t(blob_.gapMin[j]) * division_) >> 4;
            const int64_t gapMax = (int64_t(blob_.gapMax[j]) * division_) >> 4;
            if (to.NoteChannel() != channel || interval < blob_.intervalMin[j] || interval > blob_.intervalMax[j] ||
                gap < gapMin || gap > gapMax || gap < from.Duration() || IsTreated(to, blob_.level))
                return o;
            c = x;
        }
        o.matched = true;
        o.last = c;
        return o;
    }

private:
    EventBlock& block_;
    const Conv38Blob& blob_;
    int32_t division_;
};

// The tempo and bend in effect before a record, read once as the search moves on.
class Running {
public:
    explicit Running(EventBlock& block) : block_(block) {}
    InEffect At(size_t to) {
        for (; pos_ < to && !block_.IsEnd(pos_); ++pos_) values_.Update(block_[pos_]);
        return values_;
    }

private:
    EventBlock& block_;
    size_t pos_ = 0;
    InEffect values_;
};

// Starts the search already knows to fail. When a run of k occurrences from note f falls short of
// the minimum, a search from the head of a later matched occurrence of that run would match the
// same occurrences, fail on the same one with fewer, and move on one note (on another channel
// than f's it fails at once and moves on all the same): those heads are passed over instead of
// matched again, which would make a long run cost its length squared. The failed head itself is
// passed over only when its own channel is f's (or the figure has one note and tests no
// channel), for it may have failed on f's channel alone. Heads are told by their note ordinal
// (every occurrence takes exactly N notes), one run per residue.
class KnownFailures {
public:
    explicit KnownFailures(int figureNotes) : n_(figureNotes) {}

    bool Covers(int64_t ordinal) const {
        const Run& r = runs_[ordinal % n_];
        return ordinal > r.from && ordinal <= r.to;
    }
    void Record(int64_t ordinal, int count, bool failedHeadToo) {
        const int64_t heads = count - (failedHeadToo ? 0 : 1);
        if (heads > 0) runs_[ordinal % n_] = Run{ordinal, ordinal + heads * n_};
    }

private:
    struct Run {
        int64_t from = -1, to = -1;  // note ordinals of the failed run's first and last known head
    };
    int n_;
    Run runs_[kMaxFigure];
};

// The number of notes before a record, for records met in block order.
class NoteOrdinals {
public:
    explicit NoteOrdinals(EventBlock& block) : block_(block) {}
    int64_t Of(size_t i) {
        for (; at_ < i; ++at_)
            if (block_[at_].IsNote()) ++notes_;
        return notes_;
    }

private:
    EventBlock& block_;
    size_t at_ = 0;
    int64_t notes_ = 0;
};

}  // namespace

int32_t RunConv38(const ConvCall& call, uint32_t) {
    Conv38Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    // A figure of no notes, or occurrence counts that no run can satisfy, mean nothing.
    if (blob.figureNotes < 1 || blob.figureNotes > kMaxFigure || blob.minOccurrences < 1 ||
        blob.maxOccurrences < blob.minOccurrences)
        return 1;
    ApplyOverride(pairs, blob.overrideSelector, blob.overrideRandom,
                  ParamBits({kPairDurations, kPairVelocity, kPairPitchBend}));
    const ParamMask active = FindActiveParams(pairs, Candidates(blob, blob.figureNotes));
    if (!active) return 1;
    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    if (timing.division <= 0) return 1;  // gaps would have no length
    // With level 0 every note counts as treated: nothing that holds a note is treated again.
    if (blob.level == 0) return 1;

    EventBlock block;
    if (!block.Lock(call)) return 0;
    const FigureFactors factors = DrawFigureFactors(blob, pairs);
    StretchTreatment treatment(block, call.used, factors, active, blob);
    FigureSearch search(block, blob, timing.division);
    Running running(block);

    // treat: the stretch [start, stop) whose figure opens at head; false when the block is gone.
    auto treat = [&](size_t start, size_t head, size_t stop) {
        const InEffect before = running.At(start);
        running.At(stop);  // read the stretch's own changes before treating rewrites them
        return treatment.Treat(start, head, stop, before);
    };

    KnownFailures known(blob.figureNotes);
    NoteOrdinals ordinals(block);
    size_t pos = 0, floor = 0;  // floor: the end of the last treated stretch
    for (bool searching = true; searching;) {
        const size_t f = search.NextNote(pos);
        if (block.IsEnd(f)) break;
        const int64_t ordinal = ordinals.Of(f);
        if (known.Covers(ordinal)) {
            pos = f + 1;
            continue;
        }
        size_t start = f;
        while (start > floor && block[start - 1].Time() == block[f].Time()) --start;
        const uint8_t channel = block[f].NoteChannel();
        int count = 0;
        for (size_t head = f;;) {
            const Occurrence o = search.Test(head, channel);
            if (o.matched) {
                ++count;
                const size_t next = search.NextNote(o.last + 1);
                if (count >= blob.maxOccurrences || block.IsEnd(next)) {
                    const size_t stop = count >= blob.maxOccurrences ? o.last + 1 : next;
                    if (count >= blob.minOccurrences && !treat(start, f, stop)) return 0;
                    pos = floor = stop;
                    break;
                }
                head = next;
                continue;
            }
            if (count >= blob.minOccurrences) {
                if (!treat(start, f, head)) return 0;
                pos = floor = head;
            } else if (o.reachedEnd) {
                searching = false;
            } else {
                // After the figure's first note, not its tick: records sharing that tick must not
                // bring the search back to the same note.
                known.Record(ordinal, count, blob.figureNotes == 1 || block[head].NoteChannel() == channel);
                pos = f + 1;
            }
            break;
        }
    }
    block.Finish(Has(active, kPairDurations));
    return 1;
}

}  // namespace qv::conv38
