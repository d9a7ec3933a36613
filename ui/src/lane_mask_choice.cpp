#include "ui/lane_mask_choice.h"

namespace qv {

// Keeps the checked bits of listed lane boxes, dropping tempo when noTempo is set.
int LaneMaskFrom(int checkedBits, bool noTempo) {
    int mask = 0;
    for (const LaneBox& b : kLaneBoxes)
        if ((checkedBits & b.bit) && !(noTempo && b.bit == kTempoLaneBit)) mask |= b.bit;
    return mask;
}

}  // namespace qv
