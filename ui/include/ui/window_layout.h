#pragma once
// Where the main window and its panes go at start-up, from stored values that may be stale or
// hostile.
#include <vector>

namespace qv {

struct LayoutRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Intersects(const LayoutRect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

struct StoredPlacement {
    int x = 0, y = 0, w = 600, h = 400;
};

// An x not below the full-screen width minus 2 becomes 0, and so does such a y (negative values
// stay); the size is cut to the full-screen size less the window frame (frameW, frameH: what the
// frame adds to the client size), so that the status bar stays in view; a window that then lies
// wholly off every screen is moved to the primary screen's corner. screens[0] is the primary.
LayoutRect PlaceMainWindow(const StoredPlacement& stored, int fullScreenW, int fullScreenH,
                           const std::vector<LayoutRect>& screens, int frameW = 0, int frameH = 0);

// Pane sizes of the first split.
inline constexpr int kGridUnit = 20;
inline constexpr int kNotesPaneHeight = kGridUnit + 129;
inline constexpr int kControllersPaneHeight = 65;

// The least a pane keeps when stored sizes are restored: its header strip.
inline constexpr int kMinPaneExtent = kGridUnit;
// The least height a pane keeps in any window, scroll bars not counted: the measures pane's ruler
// and two tracks, the notes pane's ruler and a few rows of notes, two lanes' height of
// controllers.
inline constexpr int kMinMeasuresPaneHeight = 3 * kGridUnit;
inline constexpr int kMinNotesPaneHeight = kGridUnit + 60;
inline constexpr int kMinControllersPaneHeight = 2 * kGridUnit;

// The first pane's size in a two-pane splitter of `length` pixels (handle excluded): the stored
// size (negative as 0) clamped so that both panes keep their minimum; where the splitter cannot
// hold both, the first pane's minimum wins.
int ClampFirstPane(int stored, int length, int minFirst, int minSecond);

// A stored first-pane size that no window on this screen could have had (below a pane's least,
// or beyond the screen's extent) is damaged: the optimal size stands in for it.
int PlausiblePaneSize(int stored, int optimal, int screenExtent);

struct SplitSizes {
    int prmWidth = 0;  // parameters pane width
    int barHeight = 0; // measures row height
    int phrHeight = 0; // notes pane height
};
// The sizes to apply: the stored ones where present (negative becomes 0), else the optimal ones
// (parameters pane as wide as its columns, notes 149, controllers 65, measures the rest).
SplitSizes OptimalSplit(int prmColumnsWidth, int totalPaneHeight);

}  // namespace qv
