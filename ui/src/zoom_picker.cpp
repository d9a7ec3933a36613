#include "ui/zoom_picker.h"

#include <algorithm>

namespace qv {

ZoomPicker::ZoomPicker(int left, int top, int right, int bottom, int levels)
    : m_left(left), m_top(top), m_right(std::max(left, right)), m_bottom(std::max(top, bottom)),
      m_levels(std::max(1, levels)) {}

int ZoomPicker::XOfLevel(int h) const {
    if (m_levels < 2) return m_left;
    h = std::clamp(h, 1, m_levels);
    return m_left + (m_right - m_left) * (h - 1) / (m_levels - 1);
}

int ZoomPicker::YOfLevel(int v) const {
    v = std::clamp(v, 1, kVLevels);
    return m_top + (m_bottom - m_top) * (v - 1) / (kVLevels - 1);
}

int ZoomPicker::ClampX(int x) const { return std::clamp(x, m_left, m_right); }
int ZoomPicker::ClampY(int y) const { return std::clamp(y, m_top, m_bottom); }

namespace {
// The level nearest to a position, so that the position of a level reads back as that level (a
// truncated quotient would read a thumb pressed in place as the level above it and zoom out).
int NearestLevel(int offset, int travel, int levels) {
    // A travel of no length would divide by zero; the first level is all there is.
    if (travel <= 0) return 1;
    return std::clamp((2 * offset * (levels - 1) + travel) / (2 * travel) + 1, 1, levels);
}
}  // namespace

int ZoomPicker::HLevelAt(int x) const { return NearestLevel(ClampX(x) - m_left, m_right - m_left, m_levels); }

int ZoomPicker::VLevelAt(int y) const { return NearestLevel(ClampY(y) - m_top, m_bottom - m_top, kVLevels); }

ZoomSteps StepsBetween(int from, int to, int inCommand, int outCommand) {
    if (to > from) return {inCommand, to - from};
    if (to < from) return {outCommand, from - to};
    return {};
}

}  // namespace qv
