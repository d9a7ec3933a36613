#pragma once
// Where the small view dialogs open: centred on the pointer, moved fully onto the screen.
namespace qv {

struct DialogPos {
    int x = 0;
    int y = 0;
};

// w, h: the dialog's frame size; (cx, cy): the pointer; screenW, screenH: the usable screen size.
DialogPos PlaceAtPointer(int w, int h, int cx, int cy, int screenW, int screenH);

}  // namespace qv
