#pragma once
// The Adjuster's apply: per kind a range test, a piecewise-linear mapping from the Initial range
// to the Result range and a power curve about a centre, each moving from its start setting to its
// end setting across the range in advanced mode; then the thinning of what was rewritten.
#include <array>
#include <cstddef>
#include <cstdint>

#include "convkit/contract.h"
#include "platform/memblock.h"
#include "tools/adjuster_settings.h"

namespace qv::tools {

enum AdjustFlag : uint8_t { kAdjRangeTest = 1, kAdjMapping = 2, kAdjCurve = 4 };

class AdjustPlan {
public:
    AdjustPlan(const CAdjusterSettings& settings, bool advanced, uint32_t from, uint32_t to);

    uint8_t Flags(int kind) const { return m_flags[size_t(kind)]; }
    bool Any() const;

    // Values in the kind's own units (the wheel in units of 32 for the range test, 14-bit
    // -8192..8191 for the mapping and the curve), t in song ticks.
    bool IsInRange(int value, int kind, uint32_t t) const;
    int MapValue(int value, int kind, uint32_t t) const;
    int ApplyCurve(int value, int kind, uint32_t t) const;

    // Rewrites the records of one work block (up to its end record or count). Tempo records are
    // adjusted only in the first track's block, which is the one the tempo list is taken from.
    void AdjustBlock(EventRecord* records, size_t count, bool firstTrack) const;

private:
    // Setting knob at time t: the start value, moved towards the end value in advanced mode.
    int64_t At(int startKnob, int kind, uint32_t t) const;
    double SlopeAt(double start, double end, uint32_t t) const;
    int64_t Scale(int kind) const;

    const CAdjusterSettings& m_s;
    bool m_bAdvanced;
    uint32_t m_nFrom, m_nTo;
    std::array<uint8_t, kAdjusterKinds> m_flags{};
    std::array<double, kAdjusterKinds> m_hiStart{}, m_loStart{}, m_hiEnd{}, m_loEnd{};
};

// The thinning after the mapping: ThinEvents with the given switches, for the kinds the plan
// rewrote only, when "Optimize" is on; a kind the apply left alone is not thinned either.
// *records (end record included) drops by the records removed.
struct AdjusterThin {
    bool optimize = true;
    ConvOptimizeSwitch switches[5] = {{1, 1}, {1, 4}, {1, 4}, {1, 8}, {1, 2}};
    uint8_t exprCtrl = 11;
};
void OptimizeEvents(QvHandle* work, uint32_t* records, const AdjustPlan& plan, const AdjusterThin& thin);

}  // namespace qv::tools
