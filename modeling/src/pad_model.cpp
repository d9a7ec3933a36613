/*
 * Models a two-axis pad whose values run from 0 to 200 with 100 at the centre of a pixel field.
 * Drags and key presses work out proposed values and pass them to Store. When both axes drive the
 * same row, Store keeps the two values equal.
 */
#include "modeling/pad_model.h"

#include <algorithm>

#include "modeling/source_analysis.h"

namespace qv {

namespace {

// Stores the wanted values by the pad's rule and tells which changed.
int Store(PadAxes* a, int newX, int newY) {
    // When both axes drive one row, a changed x wins and is copied to y; for example, a drag to x
    // 120 sets both to 120 and returns kPadX.
    const bool xChanged = newX != a->xValue, yChanged = newY != a->yValue;
    if (a->xRow != a->yRow) {
        a->xValue = newX;
        a->yValue = newY;
        return (xChanged ? kPadX : 0) | (yChanged ? kPadY : 0);
    }
    if (xChanged) {
        a->xValue = a->yValue = newX;
        return kPadX;
    }
    if (yChanged) {
        a->xValue = a->yValue = newY;
        return kPadY;
    }
    return kPadNone;
}

}  // namespace

PadGeometry MakePadGeometry(int l, int t, int r, int b) {
    PadGeometry g;
    g.cx = (l + r) / 2;
    g.cy = (t + b) / 2;
    // The field is inset 11 pixels on the left and top and 12 on the right and bottom. Each scale
    // is pixels per unit: a box from 0 to 223 gives a 200-pixel field and a scale of 1.0.
    g.fieldLeft = l + 11;
    g.fieldTop = t + 11;
    g.fieldRight = r - 12;
    g.fieldBottom = b - 12;
    g.xScale = (g.fieldRight - g.fieldLeft) * 0.005;
    g.yScale = (g.fieldBottom - g.fieldTop) * 0.005;
    return g;
}

void ThumbTopLeft(const PadGeometry& g, const PadAxes& a, int* x, int* y) {
    const int px = g.cx + (a.xEnabled ? RoundToInt((a.xValue - 100) * g.xScale) : 0);
    // Screen y grows downward, so a larger value moves the thumb up. The returned corner is 10
    // pixels left of and above the point.
    const int py = g.cy - (a.yEnabled ? RoundToInt((a.yValue - 100) * g.yScale) : 0);
    *x = px - 10;
    *y = py - 10;
}

int PadDrag(PadAxes* a, int dx, int dy) {
    const int newX = dx != 0 && a->xEnabled ? std::clamp(a->xValue + dx, 0, 200) : a->xValue;
    // A downward drag (positive dy) lowers the y value, and both values are clamped to 0 to 200.
    const int newY = dy != 0 && a->yEnabled ? std::clamp(a->yValue - dy, 0, 200) : a->yValue;
    return Store(a, newX, newY);
}

int PadKeyPress(PadAxes* a, int key) {
    int newX = a->xValue, newY = a->yValue;
    switch (key) {
        case kPadKeyHome:
            if (a->xEnabled) newX = 100;
            if (a->yEnabled) newY = 100;
            break;
        case kPadKeyLeft: if (a->xEnabled) newX = std::max(newX - 1, 0); break;
        case kPadKeyRight: if (a->xEnabled) newX = std::min(newX + 1, 200); break;
        case kPadKeyUp: if (a->yEnabled) newY = std::min(newY + 1, 200); break;
        case kPadKeyDown: if (a->yEnabled) newY = std::max(newY - 1, 0); break;
        default: return kPadNone;
    }
    return Store(a, newX, newY);
}

}  // namespace qv
