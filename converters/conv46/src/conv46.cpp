/*
 * Reshapes a block of events window by window along step curves. RunConv46 keeps only the
 * parameters whose curve departs from neutral and whose pair is active. It derives tick lengths,
 * then walks from the start measure in windows of P 32nds, feeding every record into
 * RunningValues. A window holding a note of the blob's level or above only gets its starting
 * values rewritten. In any other window, note velocities and durations are scaled per 32nd step,
 * and tempo, controller and bend records are written along the curves. Early outs return 1 with
 * the block untouched; a failed lock or write returns 0.
 */
#include "conv46/conv46.h"

#include <cstdint>
#include <utility>

#include "conv46/blob.h"
#include "convkit/curve.h"
#include "convkit/durations.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/params.h"
#include "convkit/running_values.h"
#include "convkit/shapers.h"
#include "convkit/span_walk.h"
#include "convkit/timing.h"

namespace qv::conv46 {

using namespace qv::conv;

namespace {
// True as soon as a record in [first, last) matches kind; an empty range gives false.
bool Holds(EventBlock& block, size_t first, size_t last, const SpanKind& kind) {
    for (size_t i = first; i < last; ++i)
        if (kind.Matches(block[i])) return true;
    return false;
}
}  // namespace

int32_t RunConv46(const ConvCall& call, uint32_t seed) {
    Conv46Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    // Only the durations, velocity, expression and pitch bend pairs may be named by the override
    // selector.
    ApplyOverride(pairs, blob.overrideSelector, blob.overrideRandom,
                  ParamBits({kPairDurations, kPairVelocity, kPairExpression, kPairPitchBend}));

    // These are read per 32nd step over all 128 entries with neutral 100; controller and bend are
    // checked over 128 here and rebuilt over just P points once P is known valid.
    const Curve tempo{blob.tempo, 128, 100}, duration{blob.duration, 128, 100}, velocity{blob.velocity, 128, 100};
    ParamMask candidates = 0;
    if (tempo.Differs()) candidates |= ParamBit(kPairTempo);
    if (duration.Differs()) candidates |= ParamBit(kPairDurations);
    if (velocity.Differs()) candidates |= ParamBit(kPairVelocity);
    if ((Curve{blob.controller, 128, 100}.Differs())) candidates |= ParamBit(kPairExpression);
    if ((Curve{blob.bend, 128, 256}.Differs())) candidates |= ParamBit(kPairPitchBend);
    ParamMask active = FindActiveParams(pairs, candidates);
    if (!active) return 1;

    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    const int p = blob.points;
    // A time signature or division giving no 32nd or measure length, or P outside 1..128, ends the
    // run with 1 and the block untouched.
    if (!timing.HasThirtySecond() || !timing.HasMeasure() || p < 1 || p > 128) return 1;
    const int64_t grid = blob.gridStep;
    // The controller and bend walks could not advance on a grid of 0.
    if (grid <= 0) active &= ~(ParamBit(kPairExpression) | ParamBit(kPairPitchBend));
    if (!IsControllerNumber(ChosenController(call))) active &= ~ParamBit(kPairExpression);
    if (!active) return 1;
    const Curve controller{blob.controller, p, 100}, bend{blob.bend, p, 256};

    KitRandom rng(seed);
    EventBlock block;
    if (!block.Lock(call)) return 0;
    const uint8_t chosen = ChosenController(call);
    const uint8_t channel = FirstNoteChannel(block);
    RunningValues running = InitialValues(block, chosen, false);
    const int32_t step32 = timing.thirtySecond;
    // Window length in ticks: at division 120 a 32nd is 15 ticks, so P 32 gives 480, one 4/4
    // measure.
    const int64_t w = timing.ThirtySecondsToTicks(p);
    const int64_t m = timing.measure;
    const unsigned level = blob.level;

    // Start measure 1 gives tick 0. If the first record lies later, start drops to the window
    // boundary at or below it: a first record at 1000 with w 480 gives 960.
    int64_t start = (int64_t(blob.startMeasure) - 1) * m;
    if (block[0].Time() > start) start = (block[0].Time() / w) * w;  // windows stay on the grid from 0
    int64_t limit = int64_t(blob.endMeasure) * m;
    // An end measure that makes the limit negative leaves the range open up to INT32_MAX.
    if (limit < 0) limit = INT32_MAX;

    size_t cursor = 0;
    // Records before start only feed the running values, so the first window knows what sounds at
    // its start.
    for (; !block.IsEnd(cursor) && block[cursor].Time() < start; ++cursor) running.Update(block[cursor], chosen, false);

    // What sounds at the window start: the track's own value, or what the previous treated window
    // left in force. Each window starts from its own base, so the base is written there whenever
    // it differs from what sounds.
    RunningValues sounding = running;
    while (!block.IsEnd(cursor) && block[cursor].Time() < limit) {
        const RunningValues base = running;
        const int64_t end = start + w;
        const size_t first = cursor;
        for (; !block.IsEnd(cursor) && block[cursor].Time() < end; ++cursor) running.Update(block[cursor], chosen, false);
        // more is false in the last window of the range, the only one that writes the track's
        // values back at its end.
        const bool more = !block.IsEnd(cursor) && block[cursor].Time() < limit;
        // Untreated, a window leaves the track's own values sounding from its first record of a
        // kind on; only a kind it does not touch carries on what sounded before.
        RunningValues next = sounding;
        if (Holds(block, first, cursor, SpanKind::Tempo())) next.tempo = running.tempo;
        if (Holds(block, first, cursor, SpanKind::Controller(chosen, channel))) next.controller = running.controller;
        if (Holds(block, first, cursor, SpanKind::PitchBend(channel))) next.bend = running.bend;

        if (!HoldsLevelAtLeast(block, first, cursor, level)) {
            Depths depth;
            // Depths are drawn once per window, so each window may get its own random depth.
            DrawDepths(rng, pairs, active, depth);
            for (size_t i = first; i < cursor; ++i) {
                EventRecord& note = block[i];
                if (!note.IsNote()) continue;
                const int64_t offset = int64_t(note.Time()) - start;
                if (Has(active, kPairVelocity))
                    note.SetVelocity(uint8_t(
                        ScaleVelocity(note.Velocity(), velocity.StepDelta(offset, step32), depth[kPairVelocity])));
                if (Has(active, kPairDurations)) {
                    const int scaled = ScaleDuration(note.Duration(), duration.StepDelta(offset, step32), depth[kPairDurations]);
                    // The scaled length is capped against later records; the tests show a note cut
                    // at the next same-key onset.
                    note.SetDuration(LimitDuration(scaled, block, i));
                }
            }
            if (Has(active, kPairTempo)) {
                const SpanKind kind = SpanKind::Tempo();
                auto shape = [&](int b, int64_t pos) { return ScaleTempo(b, tempo.StepDelta(pos, step32), depth[kPairTempo]); };
                // last is bound to next.tempo and starts from what sounded before the window;
                // SpanWalk moves it along, so it ends as the value left in force.
                int& last = next.tempo = sounding.tempo;
                // Tempo steps on the 32nd grid from base; a failed walk returns 0.
                if (!SpanWalk(block, first, start, end, step32, base.tempo, kind, shape, last)) return 0;
                if (!more && !RestoreAt(block, cursor, end, kind, last, running.tempo)) return 0;
            }
            if (Has(active, kPairExpression)) {
                const SpanKind kind = SpanKind::Controller(chosen, channel);
                // Controller and bend interpolate across P points spread over w ticks and are
                // written every gridStep ticks.
                auto shape = [&](int b, int64_t pos) { return ShapeController(b, controller.InterpolatedDelta(pos, w), depth[kPairExpression]); };
                int& last = next.controller = sounding.controller;
                if (!SpanWalk(block, first, start, end, grid, base.controller, kind, shape, last)) return 0;
                if (!more && !RestoreAt(block, cursor, end, kind, last, running.controller)) return 0;
            }
            if (Has(active, kPairPitchBend)) {
                const SpanKind kind = SpanKind::PitchBend(channel);
                auto shape = [&](int b, int64_t pos) { return ShapePitchBend(b, bend.InterpolatedDelta(pos, w), depth[kPairPitchBend]); };
                int& last = next.bend = sounding.bend;
                if (!SpanWalk(block, first, start, end, grid, base.bend, kind, shape, last)) return 0;
                if (!more && !RestoreAt(block, cursor, end, kind, last, running.bend)) return 0;
            }
            if (blob.markFlag) MarkLevel(block, first, cursor, level);
        } else {
            // Left alone, the window still starts from its own values, not from the curve the
            // window before it left sounding.
            const std::pair<SpanKind, int RunningValues::*> kinds[] = {
                {SpanKind::Tempo(), &RunningValues::tempo},
                {SpanKind::Controller(chosen, channel), &RunningValues::controller},
                {SpanKind::PitchBend(channel), &RunningValues::bend}};
            const int pairOf[] = {kPairTempo, kPairExpression, kPairPitchBend};
            for (size_t k = 0; k < 3; ++k) {
                const auto& [kind, value] = kinds[k];
                if (!Has(active, pairOf[k]) || sounding.*value == base.*value) continue;
                if (!RestoreAt(block, first, start, kind, sounding.*value, base.*value)) return 0;
                if (!Holds(block, first, cursor, kind)) next.*value = base.*value;
            }
        }
        sounding = next;
        start = end;
    }
    block.Finish(Has(active, kPairDurations));
    return 1;
}

}  // namespace qv::conv46
