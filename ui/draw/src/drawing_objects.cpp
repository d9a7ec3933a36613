/*
 * Builds and frees the program-wide drawing objects (text font, colour pens and brushes, cursors,
 * icons) from the colour and font settings, keeping them in heap globals that stay null until
 * CreateDrawingObjects runs. RebuildColorObjects sets the text and selection objects, then
 * RecreateColorObjects sets the pane pens; both return at once while no colour object exists.
 * CreateDrawingObjects frees any earlier set first, so calling it again after a settings change
 * replaces everything.
 */
#include "ui/draw/drawing_objects.h"

#include "ui/app_settings.h"
#include "ui/controls/shared_drawing.h"
#include "ui/draw/art.h"

namespace qv {

ColorObjects* g_pColorObjects = nullptr;
QFont* g_pTextFont = nullptr;
std::array<QCursor, 6>* g_hCursors = nullptr;
std::array<QIcon, 3>* g_hIcons = nullptr;
int g_nPrmWidth = 0;
int g_nPhrHeight = 0;

// ColorRef keeps red in its low byte, so MakeRgb(255, 0, 0), which is 0xFF, becomes QColor(255, 0,
// 0).
QColor ToQColor(unsigned c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

namespace {
QPen Solid(ColorRef c) { return QPen(ToQColor(c), 1, Qt::SolidLine); }
}  // namespace

void RecreateColorObjects() {
    if (!g_pColorObjects) return;
    ColorObjects& o = *g_pColorObjects;
    o.noteBorderPen = Solid(g_Colors[kClrNote]);
    o.noteHighlightPen = Solid(g_Colors[kClrNote2]);
    o.noteShadowPen = Solid(g_Colors[kClrNote3]);
    o.noteBrush = QBrush(ToQColor(g_Colors[kClrNote1]));
    o.phrasePen = Solid(g_Colors[kClrPhr]);
    o.phraseDottedPen = QPen(ToQColor(g_Colors[kClrPhr]), 1, Qt::DotLine);
    o.velocityPen = Solid(g_Colors[kClrVel]);
    o.expressionPen = Solid(g_Colors[kClrExp]);
    o.modulationPen = Solid(g_Colors[kClrMod]);
    o.panPen = Solid(g_Colors[kClrPan]);
    o.wheelPen = Solid(g_Colors[kClrWheel]);
    o.tempoPen = Solid(g_Colors[kClrTmp]);
    o.gridPen = Solid(g_Colors[kClrGrid]);
    o.grid1Pen = Solid(g_Colors[kClrGrid1]);
}

QFont* MakeTextFont() {
    // No face stored: the desktop's own sans font. An empty family would let the font
    // configuration pick any face at all, a serif one on some machines.
    auto* f = g_szFontFace.empty() ? new QFont() : new QFont(QString::fromStdString(g_szFontFace));
    f->setPixelSize(g_nFontHeight);
    return f;
}

void RebuildColorObjects() {
    if (!g_pColorObjects) return;
    g_pColorObjects->txtNormPen = Solid(g_Colors[kClrTxtNorm]);
    g_pColorObjects->wndSelBrush = QBrush(ToQColor(g_Colors[kClrWndSel]));
    g_pColorObjects->wndSelPen = Solid(g_Colors[kClrWndSel]);
    g_pColorObjects->txtSelPen = Solid(g_Colors[kClrTxtSel]);
    g_pColorObjects->buttonTextPen = Solid(g_crButtonText);
    RecreateColorObjects();
}

void CreateDrawingObjects() {
    // Freeing first lets a repeat call replace the old objects instead of leaking them.
    DestroyDrawingObjects();
    g_pTextFont = MakeTextFont();
    g_pColorObjects = new ColorObjects;
    // This must follow the allocation above; without it, RebuildColorObjects would return without
    // setting anything.
    RebuildColorObjects();
    CreateSharedDrawingObjects();
    g_hCursors = new std::array<QCursor, 6>;
    for (int i = 0; i < 6; ++i) (*g_hCursors)[i] = EditCursor(i);
    g_hIcons = new std::array<QIcon, 3>;
    for (int i = 0; i < 3; ++i) (*g_hIcons)[i] = ModelerIcon(i);
}

void DestroyDrawingObjects() {
    // Deleting a null pointer does nothing, so this runs correctly even before any create.
    delete g_pTextFont;
    g_pTextFont = nullptr;
    delete g_pColorObjects;
    g_pColorObjects = nullptr;
    DestroySharedDrawingObjects();
    delete g_hCursors;
    g_hCursors = nullptr;
    delete g_hIcons;
    g_hIcons = nullptr;
}

}  // namespace qv
