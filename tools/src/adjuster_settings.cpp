/*
 * Holds the Adjuster's knobs: for each kind, four lo/mid/hi groups (Initial and Result at the
 * range start and at its end) and two Dist. knobs, all started from the measured AdjusterData.
 * Setting a knob clamps it, keeps its group ordered lo ≤ mid ≤ hi, and collapses a Result end
 * whose Initial side has no span.
 */
#include "tools/adjuster_settings.h"

#include <algorithm>
#include <cmath>

namespace qv::tools {

// Every group starts at the measured min, mid and max with Dist. at 0, which Differs and
// AdjustPlan read as no change.
void CAdjusterSettings::Init(const AdjusterData& data) {
    m_data = data;
    for (int k = 0; k < kAdjusterKinds; ++k) {
        for (int g = 0; g < 4; ++g) SetGroup(g, k, data.min[size_t(k)], data.mid[size_t(k)], data.max[size_t(k)]);
        m_knob[kKnobDistStart][size_t(k)] = m_knob[kKnobDistEnd][size_t(k)] = 0;
    }
}

void CAdjusterSettings::SetGroup(int g, int kind, int lo, int mid, int hi) {
    m_knob[size_t(g * 3)][size_t(kind)] = lo;
    m_knob[size_t(g * 3 + 1)][size_t(kind)] = mid;
    m_knob[size_t(g * 3 + 2)][size_t(kind)] = hi;
}

// A Result side without an Initial side to map from collapses onto the Result mid.
void CAdjusterSettings::FollowInitial(int initial, int kind) {
    auto& k = m_knob;
    const size_t c = size_t(kind);
    const int a = initial * 3, b = a + 3;
    if (k[size_t(a + 1)][c] == k[size_t(a)][c]) k[size_t(b)][c] = k[size_t(b + 1)][c];
    if (k[size_t(a + 1)][c] == k[size_t(a + 2)][c]) k[size_t(b + 2)][c] = k[size_t(b + 1)][c];
}

bool CAdjusterSettings::SetKnobValue(int knob, int kind, int value) {
    if (knob < 0 || knob >= kKnobCount || kind < 0 || kind >= kAdjusterKinds) return false;
    const size_t c = size_t(kind);
    const KindInfo info = AdjusterKindInfo(kind);
    int& stored = m_knob[size_t(knob)][c];
    if (knob >= kKnobDistStart) {
        value = std::clamp(value, -kDistLimit, kDistLimit);
        if (value == stored) return false;
        stored = value;
        return true;
    }
    const int group = knob / 3, slot = knob % 3;
    const bool initial = group == 0 || group == 2;
    // Initial groups (0 and 2) stay within the measured range, and Result groups within the kind's
    // full range. A value unchanged after clamping returns false.
    const int lo = initial ? m_data.min[c] : info.min, hi = initial ? m_data.max[c] : info.max;
    value = std::clamp(value, lo, hi);
    if (value == stored) return false;
    int g[3] = {m_knob[size_t(group * 3)][c], m_knob[size_t(group * 3 + 1)][c], m_knob[size_t(group * 3 + 2)][c]};
    if (!initial && slot == 1) {
        // The Result mid moves the Result range as a whole.
        const int delta = value - g[1];
        // E.g. velocity Result 40, 64, 100 with the mid set to 100 shifts by 36 to 76 and 127: a
        // clamped end narrows the range.
        g[0] = std::clamp(g[0] + delta, lo, hi);
        g[1] = value;
        g[2] = std::clamp(g[2] + delta, lo, hi);
    } else {
        g[slot] = value;
        // Setting one knob pushes the others so that lo ≤ mid ≤ hi holds, e.g. an Initial lo set
        // to 80 with mid 64 lifts the mid to 80.
        if (slot == 0) {
            g[1] = std::max(g[1], value);
            g[2] = std::max(g[2], value);
        } else if (slot == 1) {
            g[0] = std::min(g[0], value);
            g[2] = std::max(g[2], value);
        } else {
            g[0] = std::min(g[0], value);
            g[1] = std::min(g[1], value);
        }
    }
    SetGroup(group, kind, g[0], g[1], g[2]);
    FollowInitial(group < 2 ? 0 : 2, kind);
    return true;
}

bool CAdjusterSettings::StepKnob(int knob, int kind, int zone) {
    // Only the Result mids and Dist. knobs step. Zones 0 and 3 take the big step up and down, and
    // zones 1 and 2 take one unit.
    if (knob != 4 && knob != 10 && knob != kKnobDistStart && knob != kKnobDistEnd) return false;
    const int big = knob >= kKnobDistStart ? 5 : AdjusterKindInfo(kind).bigStep;
    static constexpr int kSign[4] = {1, 1, -1, -1};
    if (zone < 0 || zone > 3) return false;  // rows below the fourth zone
    const int step = (zone == 0 || zone == 3) ? big : 1;
    return SetKnobValue(knob, kind, Knob(knob, kind) + kSign[zone] * step);
}

bool CAdjusterSettings::KnobEnabled(int knob, int kind) const {
    if (knob == 4 || knob == 10 || knob >= kKnobDistStart) return true;
    const size_t c = size_t(kind);
    // A kind measured at one value has no range, so its range knobs are off. A Result end is off
    // while its Initial side has no span, matching FollowInitial.
    if (m_data.min[c] == m_data.max[c]) return false;
    const int a = knob < 6 ? 0 : 6;
    if (knob == a + 3) return m_knob[size_t(a + 1)][c] != m_knob[size_t(a)][c];
    if (knob == a + 5) return m_knob[size_t(a + 1)][c] != m_knob[size_t(a + 2)][c];
    return true;
}

void CAdjusterSettings::Reset(int kind) {
    const size_t c = size_t(kind);
    for (int g = 0; g < 4; ++g) SetGroup(g, kind, m_data.min[c], m_data.mid[c], m_data.max[c]);
    m_knob[kKnobDistStart][c] = m_knob[kKnobDistEnd][c] = 0;
}

void CAdjusterSettings::Smart(bool smart) {
    for (int k = 0; k < kAdjusterKinds; ++k) {
        const size_t c = size_t(k);
        // Only kinds that are present are reset, and their Dist. knobs are kept.
        if (!m_data.present[c]) continue;
        m_data.mid[c] = m_data.MidFor(k, smart);
        for (int g = 0; g < 4; ++g) SetGroup(g, k, m_data.min[c], m_data.mid[c], m_data.max[c]);
    }
}

bool CAdjusterSettings::Differs(int kind, bool advanced) const {
    const size_t c = size_t(kind);
    const int data[3] = {m_data.min[c], m_data.mid[c], m_data.max[c]};
    const int groups = advanced ? 4 : 2;
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < 3; ++i)
            if (m_knob[size_t(g * 3 + i)][c] != data[i]) return true;
    return m_knob[kKnobDistStart][c] != 0 || (advanced && m_knob[kKnobDistEnd][c] != 0);
}

int KnobDragValue(int grabValue, int grabY, int y, double pixelsPerUnit) {
    // Dragging up raises the value by one unit per pixelsPerUnit pixels, truncated: grabbed at
    // 200, now at 170, with 3 pixels per unit gives +10. A zero, negative or NaN scale keeps the
    // grab value.
    if (!(pixelsPerUnit > 0)) return grabValue;
    return grabValue + int(std::trunc((grabY - y) / pixelsPerUnit));
}

}  // namespace qv::tools
