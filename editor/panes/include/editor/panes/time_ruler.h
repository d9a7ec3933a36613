#pragma once
// The header strip of the measures and notes panes: measure numbers, the notes pane's beat ticks
// and phrase flags of its track, the measures pane's selection band, and the play triangle. The
// ruler paints in pane x (its scroll position follows the pane); the triangle is drawn by inversion
// last and moved by repainting only the two places it leaves and enters.
#include <QWidget>
#include <functional>

#include "ui/pane_geometry.h"

namespace qv {

class CQV130Doc;

class CTimeRuler : public QWidget {
    Q_OBJECT
public:
    explicit CTimeRuler(QWidget* parent = nullptr);

    int m_nMeasureWidth = kGridUnit;
    // false: measures-pane ruler (every fourth measure numbered, selection band); true: notes-pane
    // ruler (every measure numbered, beat ticks, phrase flags).
    bool m_bPhraseMarks = false;
    int m_nBeats = 4;
    int m_nMeasures = 0;
    int m_nPosition = 0;
    double m_dPixelsPerTick = double(kGridUnit) / 480;
    long m_nTicksPerMeasure = 480;
    CQV130Doc* m_pDoc = nullptr;
    int m_nTrack = -1;

    TimeAxis Axis() const { return {m_nMeasureWidth, m_nTicksPerMeasure, m_nMeasures}; }
    int ScrollX() const { return m_nScrollX; }
    void SetScrollX(int x);
    // True when the triangle moved (the tick maps to another pixel).
    bool SetPlayPosition(int tick);
    // Repaints the current selection's band and the new range's (measures-pane ruler).
    void InvalidateSelection(int from, int to);
    // Repaints the pane-x range [from, to) of the strip.
    void UpdatePaneX(long from, long to);

    // A press on the ruler, at its own point; the pane takes it as a press that moves the pointer.
    std::function<void(QPoint, Qt::KeyboardModifiers)> pressed;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void PaintRect(QPainter& p, const QRect& area);
    void DrawMeasureScale(QPainter& p, int first, int last, bool selected);
    void DrawPhraseFlags(QPainter& p, int first, int last);
    void DrawNotesScale(QPainter& p, int first, int last);
    QRect TriangleRect(int tick) const;
    int m_nScrollX = 0;
};

}  // namespace qv
