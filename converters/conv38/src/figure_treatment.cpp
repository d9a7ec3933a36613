/*
 * Applies conv38's per-position treatment to the notes of a matched stretch. DrawFigureFactors
 * first scales the blob's factors and offsets by the global depths. Treat then walks the stretch,
 * giving notes positions in turn. It scales durations and velocities in place and, through
 * SetValueAtNote, sets a tempo or pitch-bend value at each note's onset and restores the unscaled
 * value at its end. Records already at those ticks are rewritten before new ones are appended.
 * Appended records are searched only from liveFrom_ on, which relies on onsets growing from call
 * to call.
 */
#include "figure_treatment.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "convkit/levels.h"
#include "convkit/pitch_bend.h"

namespace qv::conv38 {

using namespace qv::conv;

namespace {

// Truncates toward zero: Percent(50, 110) is 55 and Percent(-3, 50) is -1.
int Percent(int64_t value, int factor) { return int(std::trunc(double(value) * factor * 0.01)); }

// Moves the factor's distance from 100 by depth percent: 200 at depth 50 gives 150, and 300 at
// depth 200 gives 500, held at 400.
int ScaleFactor(int f, int depth) {
    return std::clamp(100 + int(std::trunc(double(f - 100) * depth * 0.01)), 10, 400);
}

int ScaleOffset(int o, int depth) { return std::clamp(int(std::trunc(double(o) * depth * 0.01)), -256, 255); }

}  // namespace

FigureFactors DrawFigureFactors(const Conv38Blob& blob, const PairSet& pairs) {
    FigureFactors f;
    // The clamp keeps the position arrays in bounds whatever figureNotes holds.
    f.figureNotes = std::clamp<int>(blob.figureNotes, 1, kMaxFigure);
    for (int i = 0; i < f.figureNotes; ++i) {
        auto factor = [&](int16_t v, int pair) { return v == 100 ? 100 : ScaleFactor(v, pairs.global[pair].depth); };
        f.tempo[i] = factor(blob.tempoFactor[i], kPairTempo);
        f.duration[i] = factor(blob.durationFactor[i], kPairDurations);
        f.velocity[i] = factor(blob.velocityFactor[i], kPairVelocity);
        f.bend[i] = blob.bendOffset[i] == 0 ? 0 : ScaleOffset(blob.bendOffset[i], pairs.global[kPairPitchBend].depth);
    }
    return f;
}

void InEffect::Update(const EventRecord& r) {
    // A pitch-wheel record on any channel sets the bend; records of other kinds leave both values
    // alone.
    if (r.IsTempo()) tempo = r.Bpm();
    else if (r.StatusType() == 0xE0) bend = ReadBend(r);
}

StretchTreatment::StretchTreatment(EventBlock& block, const int32_t* used, const FigureFactors& factors,
                                   ParamMask active, const Conv38Blob& blob)
    : block_(block), used_(used), factors_(factors), active_(active), blob_(blob), liveFrom_(block.EndIndex() + 1) {}

EventRecord* StretchTreatment::Appended(const SpanKind& kind, int64_t tick) {
    // The used value divided by 8 gives the bound of the record indices, so each record is taken
    // as 8 bytes.
    const size_t used = size_t(*used_) / 8;
    for (size_t i = liveFrom_; i < used; ++i) {
        if (int64_t(block_[i].Time()) < onset_) {
            // Appended records are sorted at the finish, so a dead one may change places with
            // the first live one: the scan then only ever covers records still to be met.
            std::swap(block_[i], block_[liveFrom_]);
            ++liveFrom_;
            continue;
        }
        // Returns the first live appended record of the same kind at the tick, so a second value
        // at that tick rewrites it instead of adding another.
        if (int64_t(block_[i].Time()) == tick && kind.Matches(block_[i])) return &block_[i];
    }
    return nullptr;
}

template <class Scale>
bool StretchTreatment::SetValueAtNote(size_t note, const SpanKind& kind, int inEffect, Scale scale) {
    const int64_t onset = block_[note].Time();
    const int64_t end = onset + block_[note].Duration();
    // Onsets only grow from note to note: appended records before this one are never met again.
    onset_ = onset;
    int unscaled = inEffect, last = inEffect;
    bool atOnset = false;
    size_t i = note;
    while (i > 0 && block_[i - 1].Time() == onset) --i;
    for (; i < note; ++i) {
        if (!kind.Matches(block_[i])) continue;
        unscaled = kind.Read(block_[i]);
        last = scale(unscaled);
        kind.Write(block_[i], last);
        atOnset = true;
    }
    if (!atOnset) {
        last = scale(inEffect);
        if (EventRecord* r = Appended(kind, onset)) kind.Write(*r, last);
        else if (!block_.AppendEvent(kind.Make(onset, last))) return false;
    }
    // Scales each record of this kind that falls while the note sounds; records at the onset tick
    // are skipped.
    for (i = note + 1; !block_.IsEnd(i) && block_[i].Time() < end; ++i) {
        if (block_[i].Time() == onset || !kind.Matches(block_[i])) continue;
        unscaled = kind.Read(block_[i]);
        last = scale(unscaled);
        kind.Write(block_[i], last);
    }
    // Nothing needs restoring when the value last written equals the unscaled one.
    if (last == unscaled) return true;
    for (size_t k = i; !block_.IsEnd(k) && block_[k].Time() == end; ++k)
        if (kind.Matches(block_[k])) return true;
    // A note that ends the track leaves nothing to restore.
    if (block_.IsEnd(i) || Appended(kind, end)) return true;
    // Puts the unscaled value back at the note's end: a tempo of 100 scaled to 110 at tick 0 for a
    // note of 50 ticks returns to 100 at tick 50.
    return block_.AppendEvent(kind.Make(end, unscaled));
}

bool StretchTreatment::Treat(size_t first, size_t head, size_t stop, InEffect values) {
    // The stretch opens at the first record of the head's tick; notes there before the head (a
    // chord under it) are not part of the figure and take no position.
    size_t i = first;
    for (; i < head; ++i)
        if (!block_[i].IsNote()) values.Update(block_[i]);
    for (; i < stop && !block_[i].IsNote(); ++i) values.Update(block_[i]);
    // Positions cycle through the figure, so with four notes the fifth note of the stretch takes
    // position 0 again.
    for (int position = 0; i < stop; position = (position + 1) % factors_.figureNotes) {
        // What the records up to the next note put in effect, read before this note changes them.
        InEffect next = values;
        size_t following = i + 1;
        for (; !block_.IsEnd(following) && !block_[following].IsNote(); ++following) next.Update(block_[following]);

        EventRecord& r = block_[i];
        const int64_t onset = r.Time();
        if (Has(active_, kPairDurations) && factors_.duration[position] != 100) {
            // Scaled duration, held between 1 and 32767 and cut back to the next note's onset: 50
            // × 200 % is 100, cut to 60 when the next note starts at tick 60.
            int64_t d = std::clamp(Percent(r.Duration(), factors_.duration[position]), 1, 32767);
            const int64_t nextOnset = block_[following].Time();
            if (!block_.IsEnd(following) && nextOnset < onset + d) d = std::max<int64_t>(1, nextOnset - onset);
            r.SetDuration(d);
        }
        if (Has(active_, kPairVelocity) && factors_.velocity[position] != 100)
            r.SetVelocity(uint8_t(std::clamp(Percent(r.Velocity(), factors_.velocity[position]), 0, 127)));
        const int tempoFactor = factors_.tempo[position];
        if (Has(active_, kPairTempo) && tempoFactor != 100 &&
            !SetValueAtNote(i, SpanKind::Tempo(), values.tempo,
                            [&](int t) { return std::clamp(Percent(t, tempoFactor), 10, 250); }))
            return false;
        const int offset = factors_.bend[position];
        if (Has(active_, kPairPitchBend) && offset != 0 &&
            !SetValueAtNote(i, SpanKind::PitchBend(block_[i].NoteChannel()), values.bend,
                            [&](int b) { return std::clamp(b + offset, -256, 255); }))
            return false;
        // Carries the unscaled values read past this note into the next note's position.
        values = next;
        i = following;
    }
    // Marks only from the head, so chord notes before it at the same tick keep their level.
    if (blob_.markFlag) MarkLevel(block_, head, stop, blob_.level);
    return true;
}

}  // namespace qv::conv38
