#include "conv44/conv44.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "conv44/blob.h"
#include "convkit/curve.h"
#include "convkit/durations.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/moved_notes.h"
#include "convkit/params.h"
#include "convkit/shapers.h"
#include "convkit/timing.h"
#include "songmodel/packed_records.h"

namespace qv::conv44 {

using namespace qv::conv;

namespace {

struct Limits {
    int64_t maxDistance, minSpan, earliest, latest, measure;
    int minNotes, maxNotes;
    unsigned level;
};

struct Shape {
    Curve onset, duration, velocity;
    ParamMask active;
    bool markFlag;
    unsigned level;
    double tickScale = 1.0;
};

class Groups {
public:
    Groups(EventBlock& block, const Conv44Blob& blob) : block_(block) {
        for (int kind = 0; kind < 0x80; ++kind) enabled_[kind] = blob.keyMask[kind] != 0;
    }

    // By the kind byte: a table, as the walks meet kinds in no predictable mix.
    bool Enabled(const EventRecord& r) const { return enabled_[r.b[3]]; }

    // The first enabled note at or after from (the end record's index when none), from at or
    // after the latest first. The search lists every enabled note it passes, so that up to its
    // stop they are looked up, not walked to again.
    size_t EnabledFrom(size_t from) {
        while (head_ < count_ && passed_[head_] < from) ++head_;
        if (head_ < count_) return passed_[head_];
        size_t i = std::max(from, stop_);
        while (!block_.IsEnd(i) && !Enabled(block_[i])) ++i;
        return i;
    }

    // The last note of the group that opens at first; none when no group forms there. first must
    // not go back from one call to the next. The walk from first stops at the first enabled note
    // too far from it or already treated; that note can only lie further on for a later first
    // (onsets after the last treated group are still in order), so the stop only moves forward
    // and a search that fails at every note still costs one pass, whatever the limits. The
    // enabled notes the walk passed wait in a list, so that the group's last note is looked up,
    // not walked to.
    std::optional<size_t> Find(size_t first, const Limits& lim) {
        const int64_t t0 = TickOf(block_[first]);
        while (head_ < count_ && passed_[head_] < first) ++head_;
        if (stop_ <= first) {
            count_ = head_ = 0;
            Reserve(1);
            passed_[count_++] = uint32_t(first);
            stop_ = first + 1;
            reach_ = 0;
        } else if (head_ > 4096 && 2 * head_ > count_) {
            std::copy(passed_.begin() + long(head_), passed_.begin() + long(count_), passed_.begin());
            std::copy(ends_.begin() + long(head_), ends_.begin() + long(count_), ends_.begin());
            count_ -= head_;
            head_ = 0;
        }
        // Every record takes the same steps, an enabled one listed by moving the list's end on.
        const unsigned level = lim.level > 15 ? 15 : lim.level;
        const size_t endAt = block_.EndIndex();
        while (stop_ < endAt) {
            Reserve(endAt - stop_ < 256 ? endAt - stop_ : 256);
            // In locals: stores to the lists might otherwise be taken to touch them.
            const size_t chunkEnd = std::min(endAt, stop_ + (passed_.size() - count_));
            uint32_t* const passed = passed_.data();
            uint32_t* const ends = ends_.data();
            size_t at = stop_, count = count_;
            uint32_t reach = reach_;
            bool stopped = false;
            for (; at < chunkEnd; ++at) {
                const EventRecord& r = block_[at];
                const uint64_t w = RecordWord(r);
                const uint32_t enabled = Enabled(r);
                const uint32_t far =
                    uint32_t(int64_t(w & 0xFFFFFF) - t0 > lim.maxDistance) | uint32_t(r.TreatmentLevel() >= level);
                if (enabled & far) {
                    stopped = true;
                    break;
                }
                const uint32_t note = 0u - uint32_t(((w >> 24) & 0xFF) < 0x80);
                reach = std::max(reach, uint32_t((w & 0xFFFFFF) + ((w >> 40) & 0xFFFF)) & note);
                passed[count] = uint32_t(at);
                ends[count] = reach;
                reach &= enabled - 1;
                count += enabled;
            }
            stop_ = at;
            count_ = count;
            reach_ = reach;
            if (stopped) break;
        }
        // Enabled notes from first up to the stop, first included, at most the maximum.
        const int64_t count = std::max<int64_t>(1, std::min<int64_t>(lim.maxNotes, int64_t(count_ - head_)));
        const size_t last = passed_[head_ + size_t(count) - 1];
        groupCount_ = size_t(count);
        if (count >= lim.minNotes && int64_t(TickOf(block_[last])) - t0 >= lim.minSpan) return last;
        return std::nullopt;
    }

    // Treats the group the last Find formed, from first on.
    void Treat(size_t first, const Shape& shape, KitRandom& rng, const PairSet& pairs) {
        const int64_t t0 = TickOf(block_[first]);
        // The latest end of the notes from first to last, as the search saw them (no group before
        // this one reaches them): first's own, then those the search passed up to each later
        // enabled note of the group. A record that is not a note counts as ending at t0, which
        // changes nothing.
        int64_t latestEnd = std::max<int64_t>(t0, EndTickOf(block_[first]));
        for (size_t k = head_ + 1; k < head_ + groupCount_; ++k) latestEnd = std::max<int64_t>(latestEnd, ends_[k]);
        const int64_t span = latestEnd - t0;
        Depths depths;
        DrawDepths(rng, pairs, shape.active, depths);
        // The enabled notes of the group are the first ones the search passed.
        const uint32_t* notes = passed_.data() + head_;
        const size_t count = groupCount_;
        const std::vector<int64_t>& spread = ChordSpread(notes, count, span);
        const PositionIndexer along(span);
        for (size_t k = 0; k < count; ++k) {
            const size_t i = notes[k];
            EventRecord& r = block_[i];
            int64_t t = TickOf(r);
            if (Has(shape.active, kPairStartTime)) {
                // Within 24 bits already: the onset kept here is the one stored.
                t = ShiftOnset(t, shape.onset.PositionDelta(t - t0 + spread[k], along), depths[kPairStartTime],
                               shape.tickScale);
                r.SetTime(uint64_t(t));
            }
            // Velocity and duration follow the note to where its onset now lies, a chord's voices
            // keeping their places from the bass up.
            const int64_t position = t - t0 + spread[k];
            if (Has(shape.active, kPairVelocity))
                r.SetVelocity(uint8_t(ScaleVelocity(r.Velocity(), shape.velocity.PositionDelta(position, along),
                                                    depths[kPairVelocity])));
            if (Has(shape.active, kPairDurations)) {
                const int scaled = ScaleDuration(r.Duration(), shape.duration.PositionDelta(position, along),
                                                 depths[kPairDurations]);
                r.SetDuration(LimitDuration(scaled, block_, i));
            }
            if (shape.markFlag) SetLevel(r, shape.level);
        }
    }

private:
    // Where each enabled note of the group lies along the onset curve is its distance from the
    // first onset plus, for notes that start together (a block chord), a further share of the
    // span by their rank from the lowest key up, so that the curve spreads a chord as a hand rolls
    // it. This gives that further share. Hits on the drum channel that fall together are a kit
    // played at once, not a chord: their keys name sounds, not pitches, so they keep one place
    // and are not split into flams.
    // The notes come in block order, so in a sorted block those that start together stand side
    // by side: a note's rank is then counted among its neighbours of the same onset.
    const std::vector<int64_t>& ChordSpread(const uint32_t* notes, size_t count, int64_t span) {
        const int64_t share = count == 0 ? 0 : span / int64_t(count);
        bool ordered = true;
        for (size_t a = 1; a < count; ++a) ordered &= TickOf(block_[notes[a - 1]]) <= TickOf(block_[notes[a]]);
        spread_.clear();
        for (size_t from = 0, to = ordered ? 0 : count, a = 0; a < count; ++a) {
            const EventRecord& n = block_[notes[a]];
            if (a == to) {
                from = a;
                for (to = a + 1; to < count && TickOf(block_[notes[to]]) == TickOf(n);) ++to;
            }
            int64_t rank = 0;
            for (size_t b = from; b < to && !OnDrumChannel(n); ++b) {
                const EventRecord& m = block_[notes[b]];
                if (b != a && !OnDrumChannel(m) && TickOf(m) == TickOf(n) &&
                    (m.Key() < n.Key() || (m.Key() == n.Key() && b < a)))
                    ++rank;
            }
            spread_.push_back(rank * share);
        }
        return spread_;
    }

    // Room for n more entries in the list.
    void Reserve(size_t n) {
        if (passed_.size() - count_ >= n) return;
        passed_.resize(std::max(count_ + n, 2 * passed_.size()));
        ends_.resize(passed_.size());
    }

    EventBlock& block_;
    std::array<bool, 256> enabled_{};
    size_t stop_ = 0;
    // Enabled notes before the stop, the first count_ entries; from head_ on those at or after the
    // latest first. Indices within 32 bits, as the used size is: with the ends, 8 bytes an entry.
    std::vector<uint32_t> passed_;
    // For each, the latest end of the notes after the entry before, up to and with its own note.
    std::vector<uint32_t> ends_;
    uint32_t reach_ = 0;  // the same for the notes the search passed since its last entry
    size_t count_ = 0;
    size_t head_ = 0;
    size_t groupCount_ = 0;  // enabled notes of the group the last Find formed
    // Scratch space of Treat, kept from group to group.
    std::vector<int64_t> spread_;
};

}  // namespace

int32_t RunConv44(const ConvCall& call, uint32_t seed) {
    Conv44Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    ApplyOverride(pairs, blob.overrideSelector, blob.overrideRandom, ParamBits({kPairStartTime, kPairVelocity}));

    Shape shape{Curve{blob.onsetCurve, 128, 64}, Curve{blob.durationCurve, 128, 100},
                Curve{blob.velocityCurve, 128, 100}, 0, blob.markFlag != 0, blob.level};
    ParamMask candidates = 0;
    if (shape.onset.Differs()) candidates |= ParamBit(kPairStartTime);
    if (shape.velocity.Differs()) candidates |= ParamBit(kPairVelocity);
    if (shape.duration.Differs()) candidates |= ParamBit(kPairDurations);
    shape.active = FindActiveParams(pairs, candidates);
    if (!shape.active) return 1;

    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    if (!timing.HasThirtySecond() || !timing.HasMeasure()) return 1;  // no measure to place groups in
    shape.tickScale = timing.RecipeTickScale();
    // With level 0 every note counts as treated: no group is treated again.
    if (blob.level == 0) return 1;
    const Limits lim{int64_t(blob.maxDistance) * timing.thirtySecond,
                     int64_t(blob.minSpan) * timing.thirtySecond,
                     int64_t(blob.earliestPosition) * timing.division / 8,
                     int64_t(blob.latestPosition) * timing.division / 8,
                     timing.measure,
                     blob.minNotes,
                     blob.maxNotes,
                     blob.level};

    EventBlock block;
    if (!block.Lock(call)) return 0;
    KitRandom rng(seed);
    Groups groups(block, blob);
    int64_t measureStart = 0;
    for (size_t i = groups.EnabledFrom(0); !block.IsEnd(i);) {
        // Measures are 32-bit: a position is never folded into 16 bits. Onsets mostly come in
        // order, so the measure they lie in is found again only when they leave it.
        const int64_t t = TickOf(block[i]);
        if (t < measureStart || t - measureStart >= lim.measure) measureStart = t - t % lim.measure;
        const int64_t position = t - measureStart;
        const std::optional<size_t> last =
            position < lim.earliest || position > lim.latest ? std::nullopt : groups.Find(i, lim);
        if (!last) {
            i = groups.EnabledFrom(i + 1);
            continue;
        }
        groups.Treat(i, shape, rng, pairs);
        i = groups.EnabledFrom(*last + 1);
    }
    FinishMovedNotes(block, Has(shape.active, kPairStartTime) || Has(shape.active, kPairDurations));
    return 1;
}

}  // namespace qv::conv44
