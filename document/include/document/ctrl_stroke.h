#pragma once
// A freehand stroke of the controllers pane's Draw and Erase tools, below the widget: one value
// per client column while the button is held, applied to the song at the release.
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class CQV130Doc;

class CCtrlStroke {
public:
    // Lane bits of the controllers pane (g_nCtrls2).
    static constexpr int kVelocity = 4, kExpression = 8, kModulation = 16, kPanning = 32, kWheel = 64, kTempo = 128;
    static constexpr int kEmpty = INT_MIN;

    // Index into the thinning thresholds (settings "aoVX") of a lane; -1 for velocity.
    static int ThinThresholdIndex(int lane);

    // The pane's hit test of a client point: the tick (also on a miss) and the value; true when
    // both lie inside the song and the lane's value range.
    using HitTest = std::function<bool(int x, int y, long* tick, int* value)>;

    struct Result {
        bool changed = false;  // the song changed
        bool repaint = false;  // from..to should be repainted
        long from = 0, to = 0;
    };

    // Press at (x, y) in a client area of width x height, with the lane and the tool (kDrawTool,
    // kEraseTool) of this moment. False when no buffer could be had (nothing starts).
    bool Begin(int width, int height, int lane, int mode, int x, int y);
    // A move; false when the point left the client area, which ends the stroke.
    bool Record(int x, int y);
    // Release: replaces (Draw) or removes (Erase) the lane's events in the stroke's range on the
    // track (the conductor for the tempo lane). threshold: the lane's thinning threshold; exprCtrl:
    // the controller of the Expression* lane. A stroke that cannot be written changes nothing; "No
    // memory" is reported when room was lacking.
    Result Apply(CQV130Doc& doc, int track, const HitTest& hit, int threshold, uint8_t exprCtrl);
    void Cancel();

    bool Active() const { return !m_columns.empty(); }
    int Lane() const { return m_nLane; }
    int Mode() const { return m_nMode; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const std::vector<int>& Columns() const { return m_columns; }

private:
    std::vector<int> m_columns;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nLane = 0, m_nMode = 0;
};

}  // namespace qv
