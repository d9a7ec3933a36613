#pragma once
// The eleven note grids, "Measure" to "32nd", that the time panes snap to and the Quantizer
// quantizes to: their names and their length in ticks. A grid index is untrusted (a hand-edited
// setting): one outside the table reads as 0 (one measure).
#include <array>
#include <cstddef>

namespace qv {

inline constexpr int kGridCount = 11;
inline constexpr std::array<const char*, kGridCount> g_pszGridNames = {
    "Measure", "Whole",  "Half",           "Half Triplet", "Quarter",          "Quarter Triplet",
    "Eighth",  "Eighth Triplet", "Sixteenth", "Sixteenth Triplet", "32nd",
};
// A grid step is num x division / den quarter notes; index 0 is the measure.
inline constexpr std::array<int, kGridCount> g_nGridNum = {4, 4, 2, 4, 1, 2, 1, 1, 1, 1, 1};
inline constexpr std::array<int, kGridCount> g_nGridDen = {1, 1, 1, 3, 1, 3, 2, 3, 4, 6, 8};

// The index itself when it names a grid, else 0.
inline int ValidGridIndex(int g) { return g >= 0 && g < kGridCount ? g : 0; }

// Ticks of one grid step, at least 1 (a tiny division or a measure of no ticks).
inline long GridStep(int g, long ticksPerMeasure, long division) {
    g = ValidGridIndex(g);
    const long step = g == 0 ? ticksPerMeasure : long(g_nGridNum[std::size_t(g)]) * division / g_nGridDen[std::size_t(g)];
    return step < 1 ? 1 : step;
}

}  // namespace qv
