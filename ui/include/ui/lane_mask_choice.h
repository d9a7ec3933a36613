#pragma once
// The Select Parameters choice: which controller kinds a time pane shows.
#include <array>

namespace qv {

struct LaneBox {
    int id;    // the check box
    int bit;   // its kind in the lane mask
};
inline constexpr std::array<LaneBox, 6> kLaneBoxes = {
    {{1006, 4}, {1007, 8}, {1008, 16}, {1009, 32}, {1010, 64}, {1014, 128}}};
inline constexpr int kTempoLaneBit = 128;

// The mask from the checked kinds; tempo only where the pane has a tempo lane.
int LaneMaskFrom(int checkedBits, bool noTempo);

}  // namespace qv
