/*
 * Applies a converter's per-note shaping to each note a NoteWalk hands over. Velocity and duration
 * are rewritten in the note's own record, and tempo records under the note are scaled. Controller,
 * modulation and pitch-bend curves are laid over the note's span, and after the note's end the
 * value that sounded there before is restored. The free functions tell the caller, before the
 * walk, which pairs can act, which need a drawn depth, which running values the walk must catch up
 * and whether records may be appended. A NoteShaper serves one walk over one block, with Treat
 * called once per picked note in block order; in Replace mode it keeps the appended records sorted
 * so that a later overlapping note can drop the curve records an earlier note appended from its
 * onset on.
 */
#include "pernote/note_shaper.h"

#include <algorithm>

#include "convkit/curve.h"
#include "convkit/durations.h"
#include "convkit/event_order.h"
#include "convkit/levels.h"
#include "convkit/shapers.h"

namespace qv::pernote {

using namespace qv::conv;

namespace {
// Wraps a 128-point curve field with the value its callers treat as neutral for that curve: 100
// for the controller, 256 for the bend, 0 for modulation.
Curve CurveOf(const int16_t* points, int neutral) { return Curve{points, 128, neutral}; }
}  // namespace

// Tempo, durations and velocity are always offered. A curve pair is offered only when its curve
// Differs from its neutral value, so a flat curve never makes its pair a candidate.
ParamMask ShapingCandidates(const ShapingFields& f) {
    ParamMask m = ParamBits({kPairTempo, kPairDurations, kPairVelocity});
    if (CurveOf(f.controllerCurve, 100).Differs()) m |= ParamBit(kPairExpression);
    if (CurveOf(f.bendCurve, 256).Differs()) m |= ParamBit(kPairPitchBend);
    if (CurveOf(f.modulationCurve, 0).Differs()) m |= ParamBit(kPairModulation);
    return m;
}

// Pairs that need a depth drawn per note. The three curves always do. Velocity and tempo need one
// only when their factor is not 100. Durations need one only when scaled, because legato in Bend
// mode takes its length from the block with no depth. Masking by the active pairs means an
// inactive pair never takes a draw.
ParamMask UsedDepths(const ShapingSetup& setup) {
    const ShapingFields& f = setup.fields;
    ParamMask used = ParamBits({kPairExpression, kPairPitchBend, kPairModulation});
    if (f.velocityFactor != 100) used |= ParamBit(kPairVelocity);
    if (f.tempoFactor != 100) used |= ParamBit(kPairTempo);
    if (!(f.legato && setup.mode == CurveMode::Bend) && f.durationFactor != 100) used |= ParamBit(kPairDurations);
    return used & setup.active;
}

// Running values the walk must catch up for Treat. Tempo is needed only when it will be scaled.
// Each curve's value is needed whenever its pair is active, since LayCurve starts from that value
// and restores to it.
uint8_t UsedValues(const ShapingSetup& setup) {
    const ParamMask active = setup.active;
    uint8_t values = 0;
    if (Has(active, kPairTempo) && setup.fields.tempoFactor != 100) values |= kTempoValue;
    if (Has(active, kPairExpression)) values |= kControllerValue;
    if (Has(active, kPairModulation)) values |= kModulationValue;
    if (Has(active, kPairPitchBend)) values |= kBendValue;
    return values;
}

// Velocity and duration only rewrite the note's own record; only the curves and a scaled tempo can
// add records to the block.
bool MayAppend(const ShapingSetup& setup) {
    const ParamMask curves = ParamBits({kPairExpression, kPairPitchBend, kPairModulation});
    return (setup.active & curves) || (Has(setup.active, kPairTempo) && setup.fields.tempoFactor != 100);
}

// Fits the 16-bit duration field and keeps the end at or before the largest tick. For example, 0
// becomes 1, 70000 becomes 65535, and a note at kMaxTick - 10 with 40 ticks gets 10. A note
// starting at kMaxTick still keeps 1.
int64_t WritableDuration(int64_t onset, int64_t duration) {
    int64_t d = std::clamp<int64_t>(duration, 1, 0xFFFF);
    if (onset + d > int64_t(qv::kMaxTick)) d = std::max<int64_t>(1, int64_t(qv::kMaxTick) - onset);
    return d;
}

// sortedEnd_ starts at the first slot behind the end record, where appended records go, so nothing
// counts as sorted yet.
NoteShaper::NoteShaper(EventBlock& block, const ConvCall& call, const ShapingSetup& setup, KitRandom& rng)
    : block_(block),
      call_(call),
      setup_(setup),
      rng_(rng),
      draws_(setup.pairs, setup.active, UsedDepths(setup)),
      sortedEnd_(block.EndIndex() + 1) {}

bool NoteShaper::Treat(NoteWalk& walk) {
    const ShapingFields& f = setup_.fields;
    const ParamMask active = setup_.active;
    Depths depths;
    // Depths are drawn once per note, before anything else, for every pair in UsedDepths.
    draws_.Draw(rng_, depths);

    EventRecord& n = block_[walk.Note()];
    const int64_t t = n.Time();
    if (Has(active, kPairVelocity) && f.velocityFactor != 100)
        n.SetVelocity(uint8_t(ScaleVelocity(n.Velocity(), f.velocityFactor - 100, depths[kPairVelocity])));

    int64_t d = n.Duration();
    // With the durations pair active, the length always passes through WritableDuration, even when
    // neither legato nor a factor changed it, so a zero-length note leaves 1 tick long.
    if (Has(active, kPairDurations)) {
        if (f.legato && setup_.mode == CurveMode::Bend)
            d = LegatoDuration(block_, walk.Note());
        else if (f.durationFactor != 100)
            d = LimitDuration(ScaleDuration(int(d), f.durationFactor - 100, depths[kPairDurations]), block_, walk.Note());
        d = WritableDuration(t, d);
        // A shorter note tells the walk its latest end may now be stale; a longer one only pushes
        // LatestEnd further out.
        if (d < n.Duration()) walk.NoteShortened();
        n.SetDuration(d);
        walk.LatestEnd() = std::max(walk.LatestEnd(), t + d);
    }
    // e is the end after any duration change; tempo and curves act on the ticks from t up to e.
    const int64_t e = t + d;
    // A failed append stops the treatment, and false is passed up to the walk.
    if (Has(active, kPairTempo) && f.tempoFactor != 100 && !ScaleTempos(walk, t, e, depths[kPairTempo])) return false;

    const bool replace = setup_.mode == CurveMode::Replace;
    const ParamMask curves = ParamBits({kPairExpression, kPairPitchBend, kPairModulation});
    // Earlier appended curve records are dropped only when this note starts at or before the end
    // of a note treated before, so their curves may overlap. SortAppended then finds where this
    // onset lies among the appended records.
    replacing_ = replace && (active & curves) && t <= treatedEnd_;
    if (replacing_) SortAppended(t);

    const RunningValues& base = walk.Base();
    const uint8_t channel = n.NoteChannel();
    const int64_t length = e - t;
    if (Has(active, kPairExpression)) {
        const qv::conv::Curve c = CurveOf(f.controllerCurve, 100);
        const int depth = depths[kPairExpression];
        const int fixed = base.controller;
        // Replacing ignores the record's own value v and shapes from the controller in effect at
        // the onset; otherwise each record is shaped from what it held.
        auto shape = [&](int v, int64_t pos) {
            return ShapeController(replace ? fixed : v, c.Interpolated128Delta(pos, length), depth);
        };
        if (!LayCurve(walk, SpanKind::Controller(setup_.chosen, channel), t, e, f.grid, base.controller, fixed, shape))
            return false;
    }
    if (Has(active, kPairModulation)) {
        const qv::conv::Curve c = CurveOf(f.modulationCurve, 0);
        const int depth = depths[kPairModulation];
        const int fixed = base.modulation;
        auto shape = [&](int v, int64_t pos) {
            return ShapeModulation(replace ? fixed : v, c.PositionDelta(pos, length), depth);
        };
        // Modulation is controller 1 and is laid on a thirty-second grid rather than the blob's
        // grid.
        if (!LayCurve(walk, SpanKind::Controller(1, channel), t, e, setup_.timing.thirtySecond, base.modulation, fixed, shape))
            return false;
    }
    if (Has(active, kPairPitchBend)) {
        const qv::conv::Curve c = CurveOf(f.bendCurve, 256);
        const int depth = depths[kPairPitchBend];
        // Replacing lays the curve over the centre, not over the bend in effect.
        auto shape = [&](int v, int64_t pos) {
            return ShapePitchBend(replace ? 0 : v, c.Interpolated128Delta(pos, length), depth);
        };
        // base is what the walk starts from and compares with; shapedBase is what the shape starts
        // from, which is the centre 0 when replacing.
        if (!LayCurve(walk, SpanKind::PitchBend(channel), t, e, f.grid, base.bend, replace ? 0 : base.bend, shape))
            return false;
    }
    if (setup_.mark) SetLevel(n, setup_.level);
    // treatedEnd_ only grows, so overlap is judged against the latest end of any note treated so
    // far.
    if (replace) treatedEnd_ = std::max(treatedEnd_, e);
    return true;
}

// Scales every tempo record at the onset tick. When there is none, it appends a scaled copy of the
// tempo in effect, unless scaling leaves that tempo unchanged. Tempos inside the note are scaled
// too, and the last unscaled tempo is restored at the end.
bool NoteShaper::ScaleTempos(NoteWalk& walk, int64_t start, int64_t end, int depth) {
    const double delta = setup_.fields.tempoFactor - 100;
    int last = walk.Base().tempo, unscaled = walk.Base().tempo;
    auto rescale = [&](EventRecord& r) {
        unscaled = r.Bpm();
        last = ScaleTempo(unscaled, delta, depth);
        r.SetBpm(uint8_t(last));
    };
    // SpanFirst is the first record at the note's tick, so tempos placed before the note at that
    // same tick count as at the start.
    size_t j = walk.SpanFirst();
    bool atStart = false;
    for (; !block_.IsEnd(j) && block_[j].Time() == start; ++j) {
        if (!block_[j].IsTempo()) continue;
        atStart = true;
        rescale(block_[j]);
    }
    if (!atStart) {
        const int v = ScaleTempo(unscaled, delta, depth);
        // last still holds the base tempo here, so nothing is appended when the scaled value
        // equals it.
        if (v != last) {
            if (!block_.AppendEvent(SpanKind::Tempo().Make(start, v))) return false;
            last = v;
        }
    }
    for (; !block_.IsEnd(j) && block_[j].Time() < end; ++j)
        if (block_[j].IsTempo()) rescale(block_[j]);
    // j now points at the first record at or after the end; RestoreAt gets the unscaled tempo to
    // sound again after the scaled one.
    return RestoreAt(block_, j, end, SpanKind::Tempo(), last, unscaled);
}

template <class Shape>
bool NoteShaper::LayCurve(NoteWalk& walk, const SpanKind& kind, int64_t start, int64_t end, int64_t step, int base,
                       int shapedBase, Shape&& shape) {
    // When replacing, this kind's records appended from the onset on by earlier notes go first, so
    // only this note's curve covers the overlap.
    if (replacing_) DropAppended(kind);
    // The track's own value at the note's end, read before the walk rewrites the records under the
    // note: that is what must sound again after it. A record of the track's own at the end tick
    // already does, and the restore would only override it.
    int own = base;
    const size_t first = walk.SpanFirst();
    size_t i = first;
    // Stops at the first record at or after the end, leaving i there for the restore.
    for (; !block_.IsEnd(i) && int64_t(block_[i].Time()) < end; ++i)
        if (kind.Matches(block_[i])) own = kind.Read(block_[i]);
    int last = base;
    // last comes back as the final value SpanWalk wrote, which RestoreAt compares with own.
    if (!SpanWalk(block_, first, start, end, step, shapedBase, kind, shape, last)) return false;
    // The records before i lie before the end tick: the restore need look for one there only from
    // i on (unless the end lies past the largest tick, where it is looked for at that tick).
    return RestoreAt(block_, end <= int64_t(qv::kMaxTick) ? i : first, end, kind, last, own);
}

void NoteShaper::SortAppended(int64_t onset) {
    EventRecord* r = block_.Records();
    const size_t first = block_.EndIndex() + 1, used = UsedRecords();
    // Records in the range from first up to sortedEnd_ are the appended ones already in order. The
    // newer tail is sorted stably and merged in from the first sorted record greater than the
    // tail's smallest, so the merge moves only what must move.
    if (sortedEnd_ < used) {
        // Only the tail appended since the last sort is out of order; merge it into the rest. Records
        // at one tick keep the order they were made in: a note's tempo after an earlier restore.
        std::stable_sort(r + sortedEnd_, r + used, EventLess);
        EventRecord* from = std::upper_bound(r + first, r + sortedEnd_, r[sortedEnd_], EventLess);
        std::inplace_merge(from, r + sortedEnd_, r + used, EventLess);
        sortedEnd_ = used;
    }
    // From here on every appended record lies at or after the onset.
    replaceFrom_ = size_t(std::partition_point(r + first, r + used, [&](const EventRecord& a) {
                              return int64_t(a.Time()) < onset;
                          }) - r);
}

// Removes this kind's appended records from replaceFrom_ on, which earlier notes laid at or after
// this onset. sortedEnd_ shrinks by those taken from the sorted part, so it still marks the end of
// that part.
void NoteShaper::DropAppended(const SpanKind& kind) {
    const size_t used = UsedRecords();
    size_t droppedSorted = 0;
    bool any = false;
    for (size_t i = replaceFrom_; i < used; ++i) {
        if (!kind.Matches(block_[i])) continue;
        block_[i].MarkDeleted();
        any = true;
        if (i < sortedEnd_) ++droppedSorted;
    }
    if (!any) return;
    block_.RemoveDeletedRecords(replaceFrom_);
    sortedEnd_ -= droppedSorted;
}

}  // namespace qv::pernote
