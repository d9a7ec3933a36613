/*
 * Turns the Adjuster's knobs into a per-kind plan and applies it to a work block. The plan has
 * three parts: a range test that deletes values outside the Initial range, a two-sided linear
 * mapping from the Initial range onto the Result range around their mids, and a power curve set by
 * Dist. In advanced mode each knob and slope is interpolated across [from, to) from its start
 * group to its end group. OptimizeEvents then thins only the kinds the plan touched.
 */
#include "tools/adjuster_mapping.h"

#include <algorithm>
#include <cmath>

#include "songmodel/wheel_codec.h"
#include "tools/block_walk.h"
#include "tools/event_thinning.h"

namespace qv::tools {

namespace {

// Wheel knobs count in units of 32 of the 14-bit value, so they are scaled by 32 before they meet
// it.
constexpr int kWheelScale = 32;

struct Limits {
    int lo, hi;
};

// Mapping keeps velocity at 1 or more; the curve may reach 0, and AdjustBlock raises that to 1.
Limits MappingLimits(int kind) {
    switch (kind) {
        case kAdjTempo: return {10, 250};
        case kAdjVelocity: return {1, 127};
        case kAdjWheel: return {-8192, 8191};
        default: return {0, 127};
    }
}

Limits CurveLimits(int kind) {
    switch (kind) {
        case kAdjTempo: return {10, 250};
        case kAdjWheel: return {-8192, 8191};
        default: return {0, 127};
    }
}

// Result span over Initial span on one side of the mids; 0 when either side has no span, which
// sends that whole side to the Result mid. E.g. Initial mid 64 and hi 127 with Result mid 64 and
// hi 100 give 36 / 63.
double Slope(int resultFar, int resultMid, int initialFar, int initialMid) {
    if (resultFar == resultMid || initialFar == initialMid) return 0.0;
    return double(resultFar - resultMid) / double(initialFar - initialMid);
}

}  // namespace

AdjustPlan::AdjustPlan(const CAdjusterSettings& s, bool advanced, uint32_t from, uint32_t to)
    : m_s(s), m_bAdvanced(advanced), m_nFrom(from), m_nTo(std::max(to, from + 1)) {
    const AdjusterData& d = s.Data();
    for (int k = 0; k < kAdjusterKinds; ++k) {
        const size_t c = size_t(k);
        auto K = [&](int knob) { return s.Knob(knob, k); };
        uint8_t f = 0;
        const int groups = advanced ? 2 : 1;
        for (int g = 0; g < groups; ++g) {
            const int a = g * 6, b = a + 3;  // A and B, or C and D
            // Knobs come in lo/mid/hi groups, with A and B at the range start and C and D at its
            // end. A kind gets the range test when its Initial ends differ from the measured ones,
            // the mapping when a Result knob differs from its Initial one, and the curve when
            // Dist. is not 0, so freshly set-up settings give no flags.
            if (K(a) != d.min[c] || K(a + 2) != d.max[c]) f |= kAdjRangeTest;
            for (int i = 0; i < 3; ++i)
                if (K(b + i) != K(a + i)) f |= kAdjMapping;
        }
        if (K(kKnobDistStart) != 0 || (advanced && K(kKnobDistEnd) != 0)) f |= kAdjCurve;
        m_flags[c] = f;
        if (f & kAdjMapping) {
            m_hiStart[c] = Slope(K(5), K(4), K(2), K(1));
            m_loStart[c] = Slope(K(3), K(4), K(0), K(1));
            m_hiEnd[c] = Slope(K(11), K(10), K(8), K(7));
            m_loEnd[c] = Slope(K(9), K(10), K(6), K(7));
        }
    }
}

bool AdjustPlan::Any() const {
    return std::any_of(m_flags.begin(), m_flags.end(), [](uint8_t f) { return f != 0; });
}

int64_t AdjustPlan::Scale(int kind) const { return kind == kAdjWheel ? kWheelScale : 1; }

// Wide enough for any range length times any setting difference.
int64_t AdjustPlan::At(int knob, int kind, uint32_t t) const {
    const int64_t a = m_s.Knob(knob, kind);
    if (!m_bAdvanced) return a;
    const int64_t b = m_s.Knob(knob >= kKnobDistStart ? kKnobDistEnd : knob + 6, kind);
    const int64_t span = int64_t(m_nTo) - m_nFrom;
    const int64_t pos = std::clamp<int64_t>(int64_t(t) - m_nFrom, 0, span);
    // Linear in time with truncating division: 40 and 100 over 0..960 give 70 at tick 480; times
    // outside the range take the nearer end.
    return a + (b - a) * pos / span;
}

double AdjustPlan::SlopeAt(double start, double end, uint32_t t) const {
    if (!m_bAdvanced) return start;
    const double span = double(m_nTo) - m_nFrom;
    const double pos = std::clamp(double(t) - m_nFrom, 0.0, span);
    return start + (end - start) * pos / span;
}

bool AdjustPlan::IsInRange(int value, int kind, uint32_t t) const {
    return At(0, kind, t) <= value && value <= At(2, kind, t);
}

int AdjustPlan::MapValue(int value, int kind, uint32_t t) const {
    const size_t c = size_t(kind);
    const Limits lim = MappingLimits(kind);
    // The Initial mid lands on the Result mid; other values move by their distance from it times
    // their side's slope, truncated. With the slopes above, 100 becomes 64 + trunc(36 × 36 / 63) =
    // 84.
    const int64_t from = At(1, kind, t) * Scale(kind), to = At(4, kind, t) * Scale(kind);
    int64_t r = to;
    if (value != from) {
        const double slope = value > from ? SlopeAt(m_hiStart[c], m_hiEnd[c], t) : SlopeAt(m_loStart[c], m_loEnd[c], t);
        r = int64_t(std::trunc(double(value - from) * slope)) + to;
    }
    return int(std::clamp<int64_t>(r, lim.lo, lim.hi));
}

int AdjustPlan::ApplyCurve(int value, int kind, uint32_t t) const {
    const Limits lim = CurveLimits(kind);
    int64_t centre = 0;
    // The curve bends around the Result mid for tempo and note number, around 64 for controller
    // 10, and around 0 for the rest.
    if (kind == kAdjTempo || kind == kAdjNoteNumber) centre = At(4, kind, t);
    else if (kind == 10) centre = 64;
    if (value == centre) return value;
    const int64_t d = At(kKnobDistStart, kind, t);
    // Dist. 1 and -1 both give the exponent 1: the value as it is.
    if (d == 0 || d == 1 || d == -1) return value;
    // Dist. above 1 gives an exponent below 1, which pushes values away from the centre; Dist.
    // below -1 draws them in. Velocity 64 with centre 0 and Dist. 10: (64/127)^0.55 × 127 gives
    // 87.
    const double x = d < 0 ? 20.0 / double(d + 21) : double(21 - d) * 0.05;
    const bool below = value < centre;
    const int64_t span = below ? centre - lim.lo : lim.hi - centre;
    if (span <= 0) return below ? lim.lo : lim.hi;
    const double rel = double(below ? centre - value : value - centre) / double(span);
    // The small bias keeps an exact power from truncating one below its integer.
    const int64_t moved = int64_t(std::trunc(std::pow(rel, x) * double(span) + 1e-9));
    const int64_t r = below ? std::clamp(centre - moved, int64_t(lim.lo), centre)
                            : std::clamp(centre + moved, centre, int64_t(lim.hi));
    return int(r);
}

void AdjustPlan::AdjustBlock(EventRecord* r, size_t count, bool firstTrack) const {
    const size_t n = RecordsBeforeEnd(r, count);
    // Range test, mapping and curve of one value; false when the record is to go.
    auto adjust = [&](int kind, int& v, uint32_t t, bool testRange, int testValue) {
        const uint8_t f = m_flags[size_t(kind)];
        // The range test reads the value before mapping, and a failed test is the only way a
        // record gets deleted.
        if (testRange && (f & kAdjRangeTest) && !IsInRange(testValue, kind, t)) return false;
        if (f & kAdjMapping) v = MapValue(v, kind, t);
        if (f & kAdjCurve) v = ApplyCurve(v, kind, t);
        return true;
    };
    for (size_t k = 0; k < n; ++k) {
        EventRecord& x = r[k];
        const uint32_t t = x.Time();
        if (x.IsNote()) {
            // Notes are never range-tested or deleted; their key and velocity are mapped and
            // curved, then kept to 0..127 and 1..127.
            if (m_flags[kAdjNoteNumber] & (kAdjMapping | kAdjCurve)) {
                int key = x.Key();
                adjust(kAdjNoteNumber, key, t, false, 0);
                x.SetKey(uint8_t(std::clamp(key, 0, 127)));
            }
            if (m_flags[kAdjVelocity] & (kAdjMapping | kAdjCurve)) {
                int vel = x.Velocity();
                adjust(kAdjVelocity, vel, t, false, 0);
                x.SetVelocity(uint8_t(std::clamp(vel, 1, 127)));
            }
            continue;
        }
        if (x.IsTempo()) {
            // Tempo records change only when firstTrack is set.
            if (!firstTrack || !m_flags[kAdjTempo]) continue;
            int v = x.Bpm();
            if (!adjust(kAdjTempo, v, t, true, v)) x.MarkDeleted();
            else x.SetBpm(uint8_t(v));
            continue;
        }
        if (!x.IsChannelMessage()) continue;
        const uint8_t type = x.StatusType();
        if (type == 0xB0 || type == 0xD0) {
            const int kind = type == 0xB0 ? x.Data1() & 0x7F : kAdjChannelAft;
            if (!m_flags[size_t(kind)]) continue;
            int v = type == 0xB0 ? x.Data2() : x.Data1();
            if (!adjust(kind, v, t, true, v)) x.MarkDeleted();
            else if (type == 0xB0) x.SetData2(uint8_t(v));
            else x.SetData1(uint8_t(v));
        } else if (type == 0xE0) {
            const uint8_t f = m_flags[kAdjWheel];
            if (!f) continue;
            // The wheel is mapped on its full 14-bit value; the range test reads it in units of 32.
            int w = DecodeWheel14(x);
            // A wheel kept by the range test alone stays as it was: it is re-encoded only when
            // mapping or curve applies.
            if (!adjust(kAdjWheel, w, t, true, w >> 5)) x.MarkDeleted();
            else if (f & (kAdjMapping | kAdjCurve)) EncodeWheel14(x, w);
        }
    }
}

void OptimizeEvents(QvHandle* work, uint32_t* records, const AdjustPlan& plan, const AdjusterThin& thin) {
    if (!thin.optimize || !work || !*work) return;
    ConvOptimizeSwitch sw[5];
    // The five switches are for tempo, the Expression controller, the wheel, controller 1 and
    // controller 10; a kind the plan leaves alone is not thinned.
    const int kinds[5] = {kAdjTempo, thin.exprCtrl, kAdjWheel, 1, 10};
    for (int i = 0; i < 5; ++i) {
        sw[i] = thin.switches[i];
        if (!plan.Flags(kinds[i])) sw[i].enable = 0;
    }
    // ThinEvents counts bytes in an int32, so the count is capped at INT32_MAX, and records are
    // read back from the bytes it leaves.
    int32_t used = int32_t(std::min<uint64_t>(uint64_t(*records) * sizeof(EventRecord), INT32_MAX));
    ThinEvents(*work, &used, thin.exprCtrl, sw);
    *records = uint32_t(used) / sizeof(EventRecord);
}

}  // namespace qv::tools
