#pragma once
// Colours as the settings and the drawing objects keep them: 0x00BBGGRR.
#include <cstdint>

namespace qv {

using ColorRef = uint32_t;

constexpr ColorRef MakeRgb(int r, int g, int b) {
    return ColorRef(r & 0xFF) | (ColorRef(g & 0xFF) << 8) | (ColorRef(b & 0xFF) << 16);
}
constexpr int RedOf(ColorRef c) { return int(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return int((c >> 16) & 0xFF); }

}  // namespace qv
