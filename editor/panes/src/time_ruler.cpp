/*
 * Paints the strip above a time pane: a push-button face carrying either a measure scale numbered
 * every fourth measure, or, in phrase-mark mode, one track's phrase flags with a measure and beat
 * scale, and in both cases the play triangle. Contents are drawn in song pixels shifted left by
 * m_nScrollX, and every repaint request converts song x to widget x the same way. A left press
 * goes to the pressed callback; SetPlayPosition repaints only the old and new triangle.
 */
#include "editor/panes/time_ruler.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "document/doc.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/pane_view.h"
#include "songmodel/locked_track.h"

namespace qv {

namespace {
// Top and bottom y of the scale area, in widget pixels.
constexpr int kTop = 1, kBottom = 18;
}  // namespace

CTimeRuler::CTimeRuler(QWidget* parent) : QWidget(parent) {
    setObjectName("TimeRuler");
    // Every paint fills its own area, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTimeRuler::SetScrollX(int x) {
    if (x == m_nScrollX) return;
    m_nScrollX = x;
    // Painted anew, not moved: the button face's edges stay at the strip's ends, and moving the
    // strip's pixels would carry them inward.
    update();
}

void CTimeRuler::UpdatePaneX(long from, long to) {
    // Takes song x and repaints the full height, at least one pixel wide.
    update(QRect(int(from - m_nScrollX), 0, int(std::max(1L, to - from)), height()));
}

QRect CTimeRuler::TriangleRect(int tick) const {
    const int x = int(Axis().X(tick)) - m_nScrollX;
    // Matches the triangle drawn in PaintRect, whose corners span x-10..x+10 and y 5..15.
    return QRect(x - 10, 5, 21, 11);
}

bool CTimeRuler::SetPlayPosition(int tick) {
    if (tick == m_nPosition) return false;
    // A tick on the same pixel as the current one is not stored and repaints nothing; false tells
    // the caller nothing changed.
    if (Axis().X(tick) == Axis().X(m_nPosition)) return false;
    // Both areas repaint: the old triangle must go and the new one appear.
    update(TriangleRect(m_nPosition));
    m_nPosition = tick;
    update(TriangleRect(m_nPosition));
    return true;
}

void CTimeRuler::InvalidateSelection(int from, int to) {
    const TimeAxis a = Axis();
    // The current selection and the given range both repaint, each one pixel wider on the right.
    if (m_pDoc && m_pDoc->HasSelection()) UpdatePaneX(a.X(m_pDoc->m_nSelStart), a.X(m_pDoc->m_nSelEnd) + 1);
    if (from != to) UpdatePaneX(a.X(from), a.X(to) + 1);
}

void CTimeRuler::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && pressed) pressed(e->position().toPoint(), e->modifiers());
}

void CTimeRuler::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Each rectangle is painted on its own with the painter state saved around it, since PaintRect
    // changes clip, transform and composition mode.
    for (const QRect& r : e->region()) {
        p.save();
        PaintRect(p, r);
        p.restore();
    }
}

void CTimeRuler::PaintRect(QPainter& p, const QRect& area) {
    QStyleOptionButton face;
    face.initFrom(this);
    // The face always covers the whole widget and is only clipped to area, so a partial repaint
    // matches a full one.
    face.rect = rect();
    p.setClipRect(area);
    // The face leaves its rounded corners unpainted; nothing of an earlier paint may show there.
    p.fillRect(area, palette().button());
    style()->drawControl(QStyle::CE_PushButtonBevel, &face, &p, this);
    if (m_nMeasures > 0) {
        // From here on drawing is in song pixels.
        p.translate(-m_nScrollX, 0);
        const QRect clip = area.translated(m_nScrollX, 0);
        const int w = std::max(1, m_nMeasureWidth);
        // first is the first measure in the clip, rounded down to a multiple of 4 so that group's
        // number is drawn: w 32 and clip left 300 give 9, then 8. last is one past the clip's last
        // measure, capped at m_nMeasures.
        const int first = clip.left() / w / 4 * 4;
        const int last = std::min(clip.right() / w + 1, m_nMeasures);
        if (first <= last) {
            p.setFont(PaneFont());
            if (!m_bPhraseMarks) {
                DrawMeasureScale(p, first, last, false);
                if (m_pDoc && m_pDoc->HasSelection()) {
                    const TimeAxis a = Axis();
                    const QRect band(QPoint(int(a.X(m_pDoc->m_nSelStart)), kTop),
                                     QPoint(int(a.X(m_pDoc->m_nSelEnd)) - 1, kBottom - 1));
                    // The selected part is drawn again in selection colours over a selection fill,
                    // clipped to the band.
                    if (band.intersects(clip)) {
                        p.save();
                        p.fillRect(band, PaneColors().wndSelBrush);
                        p.setClipRect(band.intersected(clip));
                        DrawMeasureScale(p, first, last, true);
                        p.restore();
                    }
                }
            } else {
                DrawPhraseFlags(p, first, last);
                DrawNotesScale(p, first, last);
            }
        }
        // Back to widget pixels for the triangle.
        p.translate(m_nScrollX, 0);
    }
    // Without measures (no song) there is no pointer either.
    if (m_nMeasures <= 0) return;
    // The play triangle inverts whatever lies under it.
    const int x = int(Axis().X(m_nPosition)) - m_nScrollX;
    const QPoint tri[3] = {{x, 15}, {x - 10, 5}, {x + 10, 5}};
    p.setClipRect(area);
    // Each pixel under the triangle is inverted, whatever the brush colour.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(tri, 3);
}

void CTimeRuler::DrawMeasureScale(QPainter& p, int first, int last, bool selected) {
    const ColorObjects& c = PaneColors();
    p.setPen(selected ? c.txtSelPen : c.buttonTextPen);
    for (int m = first; m <= last; ++m) {
        const int x = m * m_nMeasureWidth;
        // Measures 0, 4, 8 and so on get a full-height line and their 1-based number in four grid
        // units of room; the rest get a short tick from y 16; x 0 gets no line.
        if (m % 4 == 0) {
            if (x) p.drawLine(x, kTop, x, kBottom);
            p.drawText(QRect(x + 2, kTop, 4 * kGridUnit - 4, kBottom - kTop), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::number(m + 1));
        } else if (x) {
            p.drawLine(x, 16, x, kBottom);
        }
    }
}

void CTimeRuler::DrawNotesScale(QPainter& p, int first, int last) {
    p.setPen(PaneColors().buttonTextPen);
    const int w = m_nMeasureWidth;
    // Numbers that do not fit their measure are shown on every second or fourth one, whole.
    const int step = RulerNumberStep(w, p.fontMetrics().horizontalAdvance(QString::number(m_nMeasures + 1)));
    for (int m = first; m <= last; ++m) {
        const int x = m * w;
        if (m % step) {
            p.drawLine(x, 16, x, kBottom);
        } else {
            if (x) p.drawLine(x, kTop, x, kBottom);
            p.drawText(QRect(x + 2, kTop, step * w - 6, kBottom - kTop),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(m + 1));
        }
        // Beat ticks split each measure but the one at last into m_nBeats parts: w 64 and 4 beats
        // give ticks at +16, +32 and +48.
        if (m < last && m_nBeats > 1)
            for (int b = 1; b < m_nBeats; ++b) p.drawLine(x + w * b / m_nBeats, 16, x + w * b / m_nBeats, 19);
    }
}

void CTimeRuler::DrawPhraseFlags(QPainter& p, int first, int last) {
    // Needs a track and a document; a track that tests false draws nothing.
    if (m_nTrack == -1 || !m_pDoc) return;
    LockedTrack track(m_pDoc->m_song, m_nTrack);
    if (!track) return;
    const EventRecord* r = track.Records();
    const uint32_t count = track.Count();
    // Tick range of the painted measures; the break below assumes records in time order.
    const long start = m_nTicksPerMeasure * first, end = m_nTicksPerMeasure * last;
    const ColorObjects& c = PaneColors();
    p.setPen(c.phrasePen);
    const QColor phr = c.phrasePen.color();
    for (uint32_t i = FirstVisibleEvent(r, count, start); i < count; ++i) {
        const long t = long(r[i].Time());
        if (t > end) break;
        // Only markers in range are drawn: a filled flag for a start, an outline for an end.
        if (!r[i].IsMarker() || t < start) continue;
        // In 64-bit: a measure wider in ticks than in pixels must not put every flag at its start.
        const int x = int(Axis().X(t));
        p.drawLine(x, 4, x, kBottom);
        p.setBrush(r[i].MarkerIsEnd() ? QBrush(Qt::NoBrush) : QBrush(phr));
        p.drawRect(x, 4, 10, 11);
    }
    p.setBrush(Qt::NoBrush);
}

}  // namespace qv
