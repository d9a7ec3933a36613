#pragma once
// The rubber band of the time panes, headless. Corners are in scroll coordinates (a point of the
// scrolled area plus the scroll position); the area is the pane's client area below any header.
#include <cstdlib>

namespace qv {

struct BandRect {
    long left, top, right, bottom;  // normalised, inclusive-exclusive
};

class RubberBand {
public:
    // Where a drag step goes: the scroll x to take, the corner (scroll coordinates) and whether the
    // mouse cursor is to be put back at the held client point (heldX, heldY).
    struct Step {
        long scrollX;
        long cornerX, cornerY;
        bool putBack;
        int heldX, heldY;
    };

    void Start(long x, long y) {
        m_bTracking = true;
        m_anchorX = m_currentX = x;
        m_anchorY = m_currentY = y;
    }
    // A move to client point (px, py) with scroll (sx, sy) over a client area width x height:
    // past the left or right edge scrolls by the overshoot; past the top or bottom holds the
    // corner at the edge.
    static Step Follow(int px, int py, long sx, long sy, int width, int height) {
        Step s{sx, 0, 0, false, px, py};
        if (px < 0 || px >= width) {
            if (px >= width) {
                s.scrollX = sx + (px - width);
                s.heldX = width - 1;
            } else {
                s.scrollX = sx + px;
                s.heldX = 0;
            }
            s.putBack = true;
        }
        if (py < 0 || py >= height) {
            s.heldY = py < 0 ? 0 : height - 1;
            s.putBack = true;
        }
        s.cornerX = s.scrollX + s.heldX;
        s.cornerY = sy + s.heldY;
        return s;
    }
    // scrollX of Follow may be clamped by the pane; the corner follows what it really took.
    void MoveTo(long x, long y) {
        m_currentX = x;
        m_currentY = y;
    }
    // Both corners to one point (the pane snapped the press).
    void Reset(long x, long y) {
        m_anchorX = m_currentX = x;
        m_anchorY = m_currentY = y;
    }
    void Finish() {
        m_bMoved = std::labs(m_anchorX - m_currentX) > 3;
        m_nTop = m_anchorY < m_currentY ? m_anchorY : m_currentY;
        m_nBottom = m_anchorY < m_currentY ? m_currentY : m_anchorY;
        m_bTracking = false;
    }
    void Cancel() { m_bTracking = false; }

    bool Tracking() const { return m_bTracking; }
    // The last finished band moved more than 3 pixels sideways.
    bool Moved() const { return m_bMoved; }
    long Top() const { return m_nTop; }
    long Bottom() const { return m_nBottom; }
    bool Visible() const { return m_bTracking && (m_anchorX != m_currentX || m_anchorY != m_currentY); }
    BandRect Rect() const {
        return {m_anchorX < m_currentX ? m_anchorX : m_currentX, m_anchorY < m_currentY ? m_anchorY : m_currentY,
                (m_anchorX < m_currentX ? m_currentX : m_anchorX) + 1,
                (m_anchorY < m_currentY ? m_currentY : m_anchorY) + 1};
    }
    long AnchorX() const { return m_anchorX; }
    long CurrentX() const { return m_currentX; }

private:
    bool m_bTracking = false;
    bool m_bMoved = false;
    long m_anchorX = 0, m_anchorY = 0, m_currentX = 0, m_currentY = 0;
    long m_nTop = 0, m_nBottom = 0;
};

}  // namespace qv
