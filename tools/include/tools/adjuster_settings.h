#pragma once
// The Adjuster's fourteen settings per kind and the rules by which knobs, steppers and buttons
// change them; the dialog only shows them.
#include <array>

#include "tools/adjuster_data.h"

namespace qv::tools {

constexpr int kKnobCount = 14;
// Knob indexes: A (start Initial) 0..2, B (start Result) 3..5, C (end Initial) 6..8,
// D (end Result) 9..11, each min, mid, max; 12 start Dist., 13 end Dist.
enum : int { kKnobDistStart = 12, kKnobDistEnd = 13 };
constexpr int kDistLimit = 20;

class CAdjusterSettings {
public:
    void Init(const AdjusterData& data);
    const AdjusterData& Data() const { return m_data; }
    int Knob(int knob, int kind) const { return m_knob[size_t(knob)][size_t(kind)]; }

    // Clamps and stores with the invariants of the knob's group; false when nothing changed.
    bool SetKnobValue(int knob, int kind, int value);
    // Zone 0 adds the big step, 1 adds 1, 2 takes 1, 3 takes the big step; only the Result mids
    // and the two Dist. knobs step. False when nothing changed.
    bool StepKnob(int knob, int kind, int zone);
    bool KnobEnabled(int knob, int kind) const;

    // "Reset": the kind back to its data; "Smart": every kind's mid from the peak or the middle,
    // the Dist. settings kept.
    void Reset(int kind);
    void Smart(bool smart);
    // The kind's settings differ from its data (start half, and the end half in advanced mode).
    bool Differs(int kind, bool advanced) const;

private:
    void SetGroup(int group, int kind, int lo, int mid, int hi);
    void FollowInitial(int initialGroup, int kind);

    AdjusterData m_data;
    std::array<std::array<int, kAdjusterKinds>, kKnobCount> m_knob{};
};

// Value of a dragged knob: one unit per pixelsPerUnit of upward movement from where it was grabbed.
int KnobDragValue(int grabValue, int grabY, int y, double pixelsPerUnit);

}  // namespace qv::tools
