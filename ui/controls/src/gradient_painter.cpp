/*
 * Builds a vertical gradient image once for a base colour, step and size, then fills rectangles
 * from it, stretching it when the target size differs. Create remembers its inputs, so a repeat
 * call with the same ones does no work. It ends in brush mode, a solid base colour, when there is
 * no gradient to make or no memory for the image. Release clears the image, the brush and the
 * remembered inputs.
 */
#include "ui/controls/gradient_painter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cstring>

#include "platform/memblock.h"
#include "ui/control_geometry.h"

namespace qv {

// Screen depth is read once here; 8 bits or fewer means every Create gives a solid brush.
CGradientPainter::CGradientPainter() : m_bHighColor(GetScreenBitsPerPixel() > 8) {}

CGradientPainter::~CGradientPainter() { Release(); }

int CGradientPainter::GetScreenBitsPerPixel() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen, 24 bits is assumed.
    return s ? s->depth() : 24;
}

void CGradientPainter::Release() {
    m_pBitmap.reset();
    m_pBrush.reset();
    m_crBase = kNone;
    m_nStep = -1;
    m_nMode = kModeNone;
}

void CGradientPainter::MakeBrush() {
    m_pBrush = std::make_unique<QBrush>(QColor(RedOf(m_crBase), GreenOf(m_crBase), BlueOf(m_crBase)));
    m_nMode = kModeBrush;
}

bool CGradientPainter::Create(ColorRef base, int step, const QRect& size) {
    // With the same inputs as the last Create, returns whether an image exists, without rebuilding
    // it.
    if (m_nMode != kModeNone && base == m_crBase && step == m_nStep && size == m_rcSize)
        return m_pBitmap != nullptr;
    Release();
    m_crBase = base;
    m_nStep = step;
    m_rcSize = size;
    const int w = size.width(), h = size.height();
    if (step == 0 || !m_bHighColor || w <= 0 || h <= 0) {
        MakeBrush();
        return false;
    }
    // Rows of 24-bit pixels, padded to 32 bits, built top row first.
    const size_t stride = (static_cast<size_t>(w) * 24 + 31) / 32 * 4;
    QvHandle buffer = mem::Alloc(stride * static_cast<size_t>(h));
    auto img = buffer ? std::make_unique<QImage>(w, h, QImage::Format_RGB888) : nullptr;
    if (!img || img->isNull()) {  // no memory: a solid face still works
        mem::Free(buffer);
        MakeBrush();
        return false;
    }
    auto* px = static_cast<uchar*>(mem::Lock(buffer));
    for (int row = 0; row < h; ++row) {
        const ColorRef c = GradientRowColor(base, step, row);
        uchar* line = px + stride * static_cast<size_t>(row);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar(RedOf(c));
            line[3 * x + 1] = uchar(GreenOf(c));
            line[3 * x + 2] = uchar(BlueOf(c));
        }
        std::memcpy(img->scanLine(row), line, static_cast<size_t>(w) * 3);
    }
    mem::Unlock(buffer);
    mem::Free(buffer);
    m_pBitmap = std::move(img);
    m_nMode = kModeBitmap;
    return true;
}

void CGradientPainter::Draw(QPainter& p, const QRect& rect) const {
    if (!m_pBitmap && !m_pBrush) return;
    const QBrush oldBrush = p.brush();
    if (m_pBitmap) {
        // At the made size the image is drawn 1:1. Otherwise it is stretched with smoothing off,
        // so rows repeat rather than blend, and the painter's own hint is put back afterwards.
        if (rect.size() == m_rcSize.size()) {
            p.drawImage(rect.topLeft(), *m_pBitmap);
        } else {
            const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(rect, *m_pBitmap);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
        p.setBrush(Qt::NoBrush);
    } else {
        p.setBrush(*m_pBrush);
    }
    // With no pen, only the brush fill is needed. With a pen over an image the brush is NoBrush,
    // so only the outline is added.
    if (p.pen().style() == Qt::NoPen) {
        if (m_pBrush) p.fillRect(rect, *m_pBrush);
    } else {
        // A one-pixel outline drawn this way covers exactly rect, as the face does.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p.setBrush(oldBrush);
}

}  // namespace qv
