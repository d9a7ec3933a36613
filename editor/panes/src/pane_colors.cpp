/*
 * Gives the panes their shared drawing colors and text font, creating the drawing objects on first
 * use, and the button face color from the application palette.
 */
#include "editor/panes/pane_colors.h"

#include <QApplication>
#include <QPalette>

namespace qv {

const ColorObjects& PaneColors() {
    if (!g_pColorObjects) CreateDrawingObjects();
    return *g_pColorObjects;
}

QFont PaneFont() {
    if (!g_pTextFont) CreateDrawingObjects();
    return *g_pTextFont;
}

QColor ButtonFaceColor() { return QApplication::palette().color(QPalette::Button); }

}  // namespace qv
