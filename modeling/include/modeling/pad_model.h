#pragma once
// A parameter pad below its window: two Modeler rows on one square field, the thumb's place from
// the two depths, and what a drag or a key does to them.
namespace qv {

struct PadGeometry {
    int cx = 0, cy = 0;                               // centre
    int fieldLeft = 0, fieldTop = 0, fieldRight = 0, fieldBottom = 0;
    double xScale = 0, yScale = 0;                    // pixels per value step away from 100
};

// The pad's client rectangle (left, top, right, bottom as exclusive edges).
PadGeometry MakePadGeometry(int l, int t, int r, int b);

struct PadAxes {
    int xRow = 2, yRow = 3;
    bool xEnabled = true, yEnabled = true;
    int xValue = 100, yValue = 100;  // 0..200
};

// Top-left corner of the 21-pixel thumb; higher values lie to the right and upwards.
void ThumbTopLeft(const PadGeometry& g, const PadAxes& a, int* x, int* y);

enum PadChange : int { kPadNone = 0, kPadX = 1, kPadY = 2, kPadBoth = 3 };
// A drag by (dx, dy) screen pixels, one value step a pixel; the change flags (kPadNone: nothing
// to tell). Both axes on one row move together, X first.
int PadDrag(PadAxes* a, int dx, int dy);
enum PadKey : int { kPadKeyHome, kPadKeyLeft, kPadKeyRight, kPadKeyUp, kPadKeyDown };
int PadKeyPress(PadAxes* a, int key);

}  // namespace qv
