/*
 * Centres a dialog on the pointer along each axis and pulls it back inside whenever it would cross
 * a screen edge.
 */
#include "ui/dialog_placement.h"

namespace qv {

namespace {
int Place(int size, int pointer, int screen) {
    int v = pointer - size / 2;
    if (v < 0) return 0;
    if (v + size >= screen) return screen - size - 1;
    return v;
}
}  // namespace

DialogPos PlaceAtPointer(int w, int h, int cx, int cy, int screenW, int screenH) {
    return {Place(w, cx, screenW), Place(h, cy, screenH)};
}

}  // namespace qv
