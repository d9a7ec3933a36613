#pragma once
// Fills rectangles with a vertical colour gradient made once for a given size and stretched when
// drawn elsewhere; falls back to a solid brush on low-colour screens or when the image cannot be made.
#include <QBrush>
#include <QImage>
#include <QRect>
#include <memory>

#include "ui/color_ref.h"

class QPainter;

namespace qv {

class CGradientPainter {
public:
    static constexpr ColorRef kNone = 0xFFFFFFFF;
    enum Mode { kModeNone = -1, kModeBrush = 0, kModeBitmap = 2 };

    CGradientPainter();
    virtual ~CGradientPainter();
    CGradientPainter(const CGradientPainter&) = delete;
    CGradientPainter& operator=(const CGradientPainter&) = delete;

    // True when a gradient image was made; false when the painter ended as a solid brush.
    bool Create(ColorRef base, int step, const QRect& size);
    // Fills rect and frames it with the painter's current pen (select Qt::NoPen for no frame).
    void Draw(QPainter& p, const QRect& rect) const;
    void Release();

    static int GetScreenBitsPerPixel();

    ColorRef m_crBase = kNone;
    int m_nStep = -1;
    QRect m_rcSize;
    bool m_bHighColor = true;
    std::unique_ptr<QImage> m_pBitmap;
    std::unique_ptr<QBrush> m_pBrush;
    int m_nMode = kModeNone;

private:
    void MakeBrush();
};

}  // namespace qv
