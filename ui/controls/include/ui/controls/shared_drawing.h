#pragma once
// Program-wide drawing objects of the shared controls: the seven gradient painters and the four
// bevel pens, made at start-up and read by the controls and dialogs.
#include <QPen>
#include <array>

#include "ui/controls/gradient_painter.h"

namespace qv {

inline constexpr int kGradientCount = 7;
// Bevel pens: 0 dark shadow, 1 highlight, 2 button shadow, 3 button face.
inline constexpr int k3DPenCount = 4;

extern std::array<CGradientPainter, kGradientCount>* g_pGradients;
extern std::array<QPen, k3DPenCount>* g_p3DPens;

// Base colour and per-row step of each shared painter.
struct GradientSpec {
    ColorRef base;
    int step;
};
extern const GradientSpec kSharedGradients[kGradientCount];

void CreateSharedDrawingObjects();
void DestroySharedDrawingObjects();

// The bevel pen i; taken from the application palette when start-up has not made them.
QPen Get3DPen(int i);

}  // namespace qv
