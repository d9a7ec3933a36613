#pragma once
// The program's pictures, drawn in code for this project: toolbar buttons, the program icon, the
// edit cursors, the Modeler's icons and the splash picture.
#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace qv {

// A 16 x 15 toolbar button picture for a command id.
QPixmap ToolbarImage(int commandId);
QIcon ProgramIcon();
// The icon drawn at one size (for the desktop entry's icon files).
QPixmap ProgramIconPixmap(int size);
// Cursors 0 select, 1 draw, 2 erase, 3..5 while dragging a note (move, shorten/lengthen, copy).
QCursor EditCursor(int index);
// The Modeler's three icons (0..2).
QIcon ModelerIcon(int index);
QPixmap SplashPicture();

}  // namespace qv
