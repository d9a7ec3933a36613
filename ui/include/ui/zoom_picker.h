#pragma once
// The Zoom picker's geometry: a thumb moved over a grid of horizontal levels 1..N (left to right)
// and vertical levels 1..8 (top to bottom), and the zoom steps a drag asks for.
namespace qv {

class ZoomPicker {
public:
    static constexpr int kVLevels = 8;

    // left..right and top..bottom: the travel of the thumb's top-left corner; levels: N >= 1.
    ZoomPicker(int left, int top, int right, int bottom, int levels);

    int XOfLevel(int h) const;
    int YOfLevel(int v) const;
    // The levels under a thumb whose top-left corner is at (x, y), held inside the travel.
    int HLevelAt(int x) const;
    int VLevelAt(int y) const;
    int ClampX(int x) const;
    int ClampY(int y) const;

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Right() const { return m_right; }
    int Bottom() const { return m_bottom; }
    int Levels() const { return m_levels; }

private:
    int m_left, m_top, m_right, m_bottom, m_levels;
};

// The zoom commands a level change posts: count steps of in (larger) or out.
struct ZoomSteps {
    int command = 0;
    int count = 0;
};
ZoomSteps StepsBetween(int from, int to, int inCommand, int outCommand);

}  // namespace qv
