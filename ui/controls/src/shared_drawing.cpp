/*
 * Holds the program-wide painters and pens behind two pointers that stay null until
 * CreateSharedDrawingObjects runs. Get3DPen falls back to fresh palette pens, so drawing still
 * works before that call or after DestroySharedDrawingObjects.
 */
#include "ui/controls/shared_drawing.h"

#include <QApplication>
#include <QPalette>

namespace qv {

std::array<CGradientPainter, kGradientCount>* g_pGradients = nullptr;
std::array<QPen, k3DPenCount>* g_p3DPens = nullptr;

const GradientSpec kSharedGradients[kGradientCount] = {
    {MakeRgb(210, 210, 210), -3}, {MakeRgb(180, 255, 180), -3}, {MakeRgb(94, 159, 94), 3},
    {MakeRgb(192, 192, 70), 2},   {MakeRgb(255, 255, 134), -2}, {MakeRgb(192, 100, 100), 2},
    {MakeRgb(100, 192, 192), 2},
};

namespace {
QPen PalettePen(int i) {
    static constexpr QPalette::ColorRole kRoles[k3DPenCount] = {QPalette::Shadow, QPalette::Light,
                                                                QPalette::Dark, QPalette::Button};
    const QPalette pal = QApplication::palette();
    // An index outside 0..3 gets the shadow pen.
    QPen pen(pal.color(kRoles[i < 0 || i >= k3DPenCount ? 0 : i]));
    pen.setWidth(0);  // cosmetic: one pixel whatever the transform
    return pen;
}
}  // namespace

void CreateSharedDrawingObjects() {
    // Clearing first lets a second call replace the objects without leaking.
    DestroySharedDrawingObjects();
    g_pGradients = new std::array<CGradientPainter, kGradientCount>();
    for (int i = 0; i < kGradientCount; ++i)
        (*g_pGradients)[i].Create(kSharedGradients[i].base, kSharedGradients[i].step, QRect(0, 0, 1, 32));
    g_p3DPens = new std::array<QPen, k3DPenCount>();
    for (int i = 0; i < k3DPenCount; ++i) (*g_p3DPens)[i] = PalettePen(i);
}

void DestroySharedDrawingObjects() {
    delete g_pGradients;
    g_pGradients = nullptr;
    delete g_p3DPens;
    g_p3DPens = nullptr;
}

QPen Get3DPen(int i) {
    if (g_p3DPens && i >= 0 && i < k3DPenCount) return (*g_p3DPens)[i];
    return PalettePen(i);
}

}  // namespace qv
