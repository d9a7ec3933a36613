/*
 * Works out where the main window and its panes go from stored values. The window is first kept
 * off the far edges of the full screen area and shrunk to fit it less the frame. It is then moved
 * to the first screen if it meets no screen at all. Pane sizes fall back to computed optimal sizes
 * when a stored value is out of range.
 */
#include "ui/window_layout.h"

#include <algorithm>

namespace qv {

LayoutRect PlaceMainWindow(const StoredPlacement& stored, int fullScreenW, int fullScreenH,
                           const std::vector<LayoutRect>& screens, int frameW, int frameH) {
    LayoutRect r{stored.x, stored.y, std::max(stored.w, 1), std::max(stored.h, 1)};
    // A stored x within 2 pixels of the far edge, or past it, restarts at 0. For example, x 1918
    // on an area 1920 wide becomes 0.
    if (!(r.x < fullScreenW - 2)) r.x = 0;
    if (!(r.y < fullScreenH - 2)) r.y = 0;
    r.w = std::min(r.w, std::max(fullScreenW - std::max(frameW, 0), 1));
    r.h = std::min(r.h, std::max(fullScreenH - std::max(frameH, 0), 1));
    if (screens.empty()) return r;
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](const LayoutRect& s) { return s.Intersects(r); });
    if (!visible) {
        r.x = screens[0].x;
        r.y = screens[0].y;
        r.w = std::min(r.w, std::max(screens[0].w, 1));
        r.h = std::min(r.h, std::max(screens[0].h, 1));
    }
    return r;
}

int ClampFirstPane(int stored, int length, int minFirst, int minSecond) {
    // The second pane keeps minSecond unless that would push the first below minFirst. For
    // example, length 100, minSecond 30 and stored 90 give 70.
    int first = std::min(std::max(stored, 0), length - minSecond);
    first = std::max(first, minFirst);
    return std::clamp(first, 0, std::max(length, 0));
}

int PlausiblePaneSize(int stored, int optimal, int screenExtent) {
    return stored < kMinPaneExtent || stored > std::max(screenExtent, kMinPaneExtent) ? optimal : stored;
}

SplitSizes OptimalSplit(int prmColumnsWidth, int totalPaneHeight) {
    SplitSizes s;
    s.prmWidth = std::max(prmColumnsWidth, 0);
    s.phrHeight = kNotesPaneHeight;
    s.barHeight = std::max(totalPaneHeight - kNotesPaneHeight - kControllersPaneHeight, 0);
    return s;
}

}  // namespace qv
