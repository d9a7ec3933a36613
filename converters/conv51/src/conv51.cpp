/*
 * Shapes every phrase of a locked event block along the blob's curves. RunConv51 keeps only the
 * parameters whose curve differs from neutral and whose pairs are active. It then opens a phrase
 * at each begin marker and closes it at the next marker or at the end record, keeping the running
 * values at both ends. A phrase whose length fits the limits and which holds no note at the blob's
 * level goes to PhraseShaper. PhraseShaper scales note velocities and durations by position, then
 * walks tempo, controller, modulation and bend spans and restores their values at the close. The
 * return is 1 when the run finishes or has nothing to do, and 0 when locking or an append fails.
 */
#include "conv51/conv51.h"

#include <cstdint>

#include "conv51/blob.h"
#include "convkit/curve.h"
#include "convkit/durations.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/params.h"
#include "convkit/running_values.h"
#include "convkit/shapers.h"
#include "convkit/span_walk.h"
#include "convkit/timing.h"

namespace qv::conv51 {

using namespace qv::conv;

namespace {

// Indices into the block, plus the ticks of the phrase's start and close. base holds the running
// values in effect at the start; atEnd holds them after the last record inside, and serves as the
// value to restore.
struct Phrase {
    size_t first, close;  // first record at the phrase's tick; the record that closes it
    int64_t start, end;
    RunningValues base, atEnd;
};

// Built once per run. It holds references to the blob and the block, so neither may go away before
// it does. Shape is called once for each phrase that passes.
class PhraseShaper {
public:
    PhraseShaper(const Conv51Blob& blob, EventBlock& block, ParamMask active, uint8_t chosen, uint8_t channel,
                 int32_t step32)
        : blob_(blob), block_(block), active_(active), chosen_(chosen), channel_(channel), step32_(step32) {}

    // False when an append overflowed.
    bool Shape(const Phrase& p, const Depths& depth) {
        // n is the phrase length in ticks. Each note's offset pos and this n are handed to a curve
        // to pick its point.
        const int64_t n = p.end - p.start;
        const Curve tempo{blob_.tempo, 128, 100}, duration{blob_.duration, 128, 100}, velocity{blob_.velocity, 128, 100};
        // The loop starts at p.first, so records at the marker's tick that sort before it are
        // included. It stops before the closing record.
        for (size_t i = p.first; i < p.close; ++i) {
            EventRecord& note = block_[i];
            if (!note.IsNote() || OnDrumChannel(note)) continue;
            const int64_t pos = int64_t(note.Time()) - p.start;
            if (Has(active_, kPairVelocity))
                note.SetVelocity(
                    uint8_t(ScaleVelocity(note.Velocity(), velocity.PositionDelta(pos, n), depth[kPairVelocity])));
            // Example from the golden case with duration curve 300: notes of 100 at ticks 0 and
            // 100 end as 100 and 300, so the first one is held back by LimitDuration.
            if (Has(active_, kPairDurations)) {
                const int scaled = ScaleDuration(note.Duration(), duration.PositionDelta(pos, n), depth[kPairDurations]);
                note.SetDuration(LimitDuration(scaled, block_, i));
            }
        }
        if (Has(active_, kPairTempo)) {
            // Example: tempo points 64..127 at 150 over a 480-tick phrase with base 120 give 180
            // bpm from tick 240, and 120 is restored at 480.
            auto shape = [&](int b, int64_t pos) { return ScaleTempo(b, tempo.PositionDelta(pos, n), depth[kPairTempo]); };
            // Tempo spans step by one 32nd, not by gridStep.
            if (!Walk(p, SpanKind::Tempo(), step32_, p.base.tempo, p.atEnd.tempo, shape)) return false;
        }
        // A curve on the drum channel would act on the whole kit: a kit alone gets none.
        if (channel_ == kDrumChannel) return true;
        if (Has(active_, kPairExpression)) {
            const Curve c{blob_.controller, 128, 100};
            auto shape = [&](int b, int64_t pos) { return ShapeController(b, c.Interpolated128Delta(pos, n), depth[kPairExpression]); };
            if (!Walk(p, SpanKind::Controller(chosen_, channel_), blob_.gridStep, p.base.controller, p.atEnd.controller, shape))
                return false;
        }
        if (Has(active_, kPairModulation)) {
            const Curve c{blob_.modulation, 128, 0};
            // The modulation curve adds offsets to controller 1. With a fill of 20 and a base of
            // 10, the value is 30 from the start and 10 again at the close.
            auto shape = [&](int b, int64_t pos) { return ShapeModulation(b, c.PositionDelta(pos, n), depth[kPairModulation]); };
            if (!Walk(p, SpanKind::Controller(1, channel_), step32_, p.base.modulation, p.atEnd.modulation, shape)) return false;
        }
        if (Has(active_, kPairPitchBend)) {
            const Curve c{blob_.bend, 128, 256};
            auto shape = [&](int b, int64_t pos) { return ShapePitchBend(b, c.Interpolated128Delta(pos, n), depth[kPairPitchBend]); };
            if (!Walk(p, SpanKind::PitchBend(channel_), blob_.gridStep, p.base.bend, p.atEnd.bend, shape)) return false;
        }
        return true;
    }

private:
    template <class Shaper>
    bool Walk(const Phrase& p, const SpanKind& kind, int64_t step, int base, int unshapedAtEnd, Shaper&& shape) {
        int last = base;
        return SpanWalk(block_, p.first, p.start, p.end, step, base, kind, shape, last) &&
               RestoreAt(block_, p.close, p.end, kind, last, unshapedAtEnd);
    }

    const Conv51Blob& blob_;
    EventBlock& block_;
    ParamMask active_;
    uint8_t chosen_, channel_;
    int32_t step32_;
};

// The channel of the first note off the drum channel; the drum channel when every note is on it.
uint8_t FirstPitchedChannel(EventBlock& block) {
    bool drums = false;
    for (size_t i = 0; !block.IsEnd(i); ++i) {
        if (!block[i].IsNote()) continue;
        if (!OnDrumChannel(block[i])) return block[i].NoteChannel();
        drums = true;
    }
    // With no note at all, drums stays false and FirstNoteChannel decides.
    return drums ? kDrumChannel : FirstNoteChannel(block);
}

}  // namespace

int32_t RunConv51(const ConvCall& call, uint32_t seed) {
    Conv51Blob blob;
    PairSet pairs;
    // Every return of 1 before the lock leaves the block unread and untouched.
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    // Modulation is not among the five pairs the override acts on.
    ApplyOverride(pairs, blob.overrideSelector, blob.overrideRandom,
                  ParamBits({kPairTempo, kPairDurations, kPairVelocity, kPairExpression, kPairPitchBend}));

    ParamMask candidates = 0;
    if ((Curve{blob.tempo, 128, 100}.Differs())) candidates |= ParamBit(kPairTempo);
    if ((Curve{blob.duration, 128, 100}.Differs())) candidates |= ParamBit(kPairDurations);
    if ((Curve{blob.velocity, 128, 100}.Differs())) candidates |= ParamBit(kPairVelocity);
    if ((Curve{blob.controller, 128, 100}.Differs())) candidates |= ParamBit(kPairExpression);
    if ((Curve{blob.bend, 128, 256}.Differs())) candidates |= ParamBit(kPairPitchBend);
    if ((Curve{blob.modulation, 128, 0}.Differs())) candidates |= ParamBit(kPairModulation);
    // A parameter runs only if its curve is a candidate and its pair is active.
    ParamMask active = FindActiveParams(pairs, candidates);
    if (!active) return 1;

    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    // Phrase limits and tempo spans are counted in 32nds, so a division with no whole 32nd does
    // nothing.
    if (!timing.HasThirtySecond()) return 1;
    // The controller and bend walks could not advance on a grid of 0.
    if (blob.gridStep <= 0) active &= ~(ParamBit(kPairExpression) | ParamBit(kPairPitchBend));
    const uint8_t chosen = ChosenController(call);
    if (!IsControllerNumber(chosen)) active &= ~ParamBit(kPairExpression);
    if (!active) return 1;

    KitRandom rng(seed);
    EventBlock block;
    // The lock is taken only once there is work to do.
    if (!block.Lock(call)) return 0;
    const int32_t step32 = timing.thirtySecond;
    // The limits are widened to 64 bits before they are multiplied. Example: 32 32nds at 15 ticks
    // give 480 ticks.
    const int64_t minTicks = int64_t(blob.minLength) * step32, maxTicks = int64_t(blob.maxLength) * step32;
    // One channel serves every phrase of the block.
    PhraseShaper shaper(blob, block, active, chosen, FirstPitchedChannel(block), step32);
    RunningValues running = InitialValues(block, chosen, true);

    size_t i = 0;
    while (!block.IsEnd(i)) {
        const EventRecord& r = block[i];
        // Records outside phrases, end markers included, only advance the running values. Only a
        // begin marker opens a phrase.
        if (!r.IsMarker() || r.MarkerIsEnd()) {
            running.Update(r, chosen, true);
            ++i;
            continue;
        }
        Phrase p;
        p.start = r.Time();
        p.base = running;
        p.first = i;
        while (p.first > 0 && block[p.first - 1].Time() == p.start) --p.first;
        p.close = i + 1;
        // Any marker closes the phrase, so a begin marker both ends one phrase and opens the next.
        // The end record closes the last one.
        for (; !block.IsEnd(p.close) && !block[p.close].IsMarker(); ++p.close) running.Update(block[p.close], chosen, true);
        p.end = block[p.close].Time();
        p.atEnd = running;
        const int64_t n = p.end - p.start;
        // An empty phrase has nothing to lay a curve over.
        if (n > 0 && minTicks <= n && n <= maxTicks && !HoldsLevelAtLeast(block, p.first, p.close, blob.level)) {
            Depths depth;
            // Depths are drawn again for each phrase from the seeded generator.
            DrawDepths(rng, pairs, active, depth);
            // The return of 0 on a failed append is what the overflow test checks, along with the
            // block being freed.
            if (!shaper.Shape(p, depth)) return 0;
            if (blob.markFlag) MarkLevel(block, p.first, p.close, blob.level);
        }
        // The closing marker is examined next, so it can open the following phrase.
        i = p.close;
    }
    // The flag is true when durations were shaped; in the duration golden case the end moves from
    // 300 to 400.
    block.Finish(Has(active, kPairDurations));
    return 1;
}

}  // namespace qv::conv51
