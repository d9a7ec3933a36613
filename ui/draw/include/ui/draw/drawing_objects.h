#pragma once
// The program-wide pens, brushes, font, cursors and icons built from the settings at start-up and
// read by the panes and dialogs, which never free them.
#include <QBrush>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPen>
#include <array>

namespace qv {

struct ColorObjects {
    // Made once at start-up.
    QPen txtNormPen, wndSelPen, txtSelPen, buttonTextPen;
    QBrush wndSelBrush;
    // Remade by RecreateColorObjects.
    QPen noteBorderPen, noteHighlightPen, noteShadowPen, phrasePen, phraseDottedPen, velocityPen,
        expressionPen, modulationPen, panPen, wheelPen, tempoPen, gridPen, grid1Pen;
    QBrush noteBrush;
};

extern ColorObjects* g_pColorObjects;
extern QFont* g_pTextFont;
extern std::array<QCursor, 6>* g_hCursors;
extern std::array<QIcon, 3>* g_hIcons;
// The parameters pane's starting width (the sum of its column widths).
extern int g_nPrmWidth;
extern int g_nPhrHeight;

// Builds the objects above from the settings globals (colours, font).
void CreateDrawingObjects();
// The fourteen colour objects, again from the current colours.
void RecreateColorObjects();
// The pane font from the current face and height.
QFont* MakeTextFont();
// All nineteen colour objects from the current colours (the Colors command).
void RebuildColorObjects();
void DestroyDrawingObjects();

QColor ToQColor(unsigned color);

}  // namespace qv
