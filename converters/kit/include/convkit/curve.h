#pragma once
// A blob curve and the point lookups the shapers use. Every lookup returns c minus the neutral
// value, as a double so that interpolated points keep their fraction.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::conv {

// index = offset / 32nd, clamped 0..127. Inline, as the lookups below: the shapers call them for
// every note.
inline int StepIndex(int64_t offset, int32_t thirtySecond) {
    if (thirtySecond <= 0) return 0;
    return int(std::clamp<int64_t>(offset / thirtySecond, 0, 127));
}
// index = trunc(position * 128.0 / length), clamped 0..127; 0 for an empty length.
inline int PositionIndex(int64_t position, int64_t length) {
    if (length <= 0) return 0;
    // Clamped first, the quotient truncates by conversion, as trunc would.
    const double f = double(position) * 128.0 / double(length);
    if (!(f > 0.0)) return 0;
    return f >= 127.0 ? 127 : int(f);
}

// The positions [lo, hi) to which PositionIndex gives index over length (0 to 127): those of
// 128 * position / length from index on, short of index + 1. Empty for an empty length. For walks
// whose positions stay a while within one point's range, as onsets in order do.
inline void PositionIndexRange(int index, int64_t length, int64_t& lo, int64_t& hi) {
    if (length <= 0) {
        lo = hi = 0;
        return;
    }
    lo = index <= 0 ? INT64_MIN : (index * length + 127) / 128;
    hi = index >= 127 ? INT64_MAX : ((index + 1) * length + 127) / 128;
}

// PositionIndex for many positions over one length without a division for each: the quotient
// from a product with the reciprocal. While positions and the length stay within 31 bits the
// product can only fall short, by one, of a quotient that is a whole number (128 * 49 / 98): it is
// put right there. Past 31 bits, the division.
class PositionIndexer {
public:
    explicit PositionIndexer(int64_t length) : length_(length), scale_(length > 0 ? 128.0 / double(length) : 0.0) {}
    int operator()(int64_t position) const {
        if (length_ <= 0 || position <= 0) return 0;
        if (position > INT32_MAX || length_ > INT32_MAX) return PositionIndex(position, length_);
        const int64_t scaled = position * 128;
        int64_t k = int64_t(double(position) * scale_);
        if ((k + 1) * length_ <= scaled) ++k;
        return k >= 127 ? 127 : int(k);
    }

private:
    int64_t length_;
    double scale_;
};

struct Curve {
    const int16_t* points;
    int count;    // points that may be read (1..128)
    int neutral;  // 100 factors, 256 bends, 64 onsets, 0 offsets

    // True when some point differs from neutral.
    bool Differs() const;
    int At(int index) const { return points[std::clamp(index, 0, count - 1)]; }
    double StepDelta(int64_t offset, int32_t thirtySecond) const {
        return At(StepIndex(offset, thirtySecond)) - neutral;
    }
    double PositionDelta(int64_t position, int64_t length) const {
        return At(PositionIndex(position, length)) - neutral;
    }
    double PositionDelta(int64_t position, const PositionIndexer& index) const { return At(index(position)) - neutral; }
    // Over 128 points, interpolating between points when the span is longer than 128 ticks.
    double Interpolated128Delta(int64_t position, int64_t length) const {
        const int f = PositionIndex(position, length);
        double c = At(f);
        if (length > 128 && f < 127 && f + 1 < count) {
            const double l = double(length) / 128.0;
            c += (double(position) - f * l) * (At(f + 1) - At(f)) / l;
        }
        return c - neutral;
    }
    // Over the first p points (p = count), interpolating up to the last one.
    double InterpolatedDelta(int64_t position, int64_t length) const {
        if (length <= 0) return At(0) - neutral;
        const int64_t p = count;
        const int64_t f = std::max<int64_t>(0, p * position / length);
        if (f >= p - 1) return At(int(p - 1)) - neutral;
        const double l = double(length) / double(p);
        const int i = int(f);
        return At(i) + (double(position) - i * l) * (At(i + 1) - At(i)) / l - neutral;
    }
};

}  // namespace qv::conv
