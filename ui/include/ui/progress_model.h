#pragma once
// The state behind the status bar's progress bar: a range of any size and a position in it.
namespace qv {

class ProgressModel {
public:
    enum Code { kBegin = 0, kStep = 1, kEnd = 2 };
    // Code 0 begins a range of steps (negative counts as 0), 1 advances by one, 2 empties the bar;
    // any other code is ignored.
    void OnProgress(int code, long long steps = 0);

    long long Range() const { return m_range; }
    long long Position() const { return m_pos; }
    // The position scaled to 0..scale, for a bar whose range is smaller than ours.
    int Scaled(int scale) const;

private:
    long long m_range = 10;
    long long m_pos = 0;
};

}  // namespace qv
