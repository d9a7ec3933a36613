/*
 * Maps zoom levels to pixel positions along a rectangle and back. Horizontal levels 1..m_levels
 * spread evenly from left to right, and vertical levels 1..kVLevels spread from top to bottom. The
 * inverse maps round down to a level. StepsBetween turns a change of level into a count of zoom-in
 * or zoom-out commands.
 */
#include "workspace/zoom_picker.h"

#include <algorithm>

namespace qv {

// Right and bottom are raised to at least left and top, and levels to at least 1, so no span below
// is negative.
ZoomPicker::ZoomPicker(int left, int top, int right, int bottom, int levels)
    : m_left(left), m_top(top), m_right(std::max(left, right)), m_bottom(std::max(top, bottom)),
      m_levels(std::max(1, levels)) {}

int ZoomPicker::XOfLevel(int h) const {
    if (m_levels < 2) return m_left;
    h = std::clamp(h, 1, m_levels);
    // Integer division rounds toward the left: with left 0, right 100 and 4 levels, level 2 gives
    // 100*1/3 = 33.
    return m_left + (m_right - m_left) * (h - 1) / (m_levels - 1);
}

int ZoomPicker::YOfLevel(int v) const {
    v = std::clamp(v, 1, kVLevels);
    return m_top + (m_bottom - m_top) * (v - 1) / (kVLevels - 1);
}

int ZoomPicker::ClampX(int x) const { return std::clamp(x, m_left, m_right); }
int ZoomPicker::ClampY(int y) const { return std::clamp(y, m_top, m_bottom); }

int ZoomPicker::HLevelAt(int x) const {
    // A travel of no width would divide by zero; the one level is all there is.
    if (m_right == m_left) return 1;
    // Rounds down: with left 0, right 100 and 4 levels, x 50 gives 150/100+1 = 2, and only x 100
    // reaches level 4.
    return std::clamp((ClampX(x) - m_left) * (m_levels - 1) / (m_right - m_left) + 1, 1, m_levels);
}

int ZoomPicker::VLevelAt(int y) const {
    if (m_bottom == m_top) return 1;
    return std::clamp((ClampY(y) - m_top) * (kVLevels - 1) / (m_bottom - m_top) + 1, 1, kVLevels);
}

// Equal levels give a value-initialised result.
ZoomSteps StepsBetween(int from, int to, int inCommand, int outCommand) {
    if (to > from) return {inCommand, to - from};
    if (to < from) return {outCommand, from - to};
    return {};
}

}  // namespace qv
