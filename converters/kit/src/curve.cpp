#include "convkit/curve.h"

#include <algorithm>
#include <cmath>

namespace qv::conv {

int StepIndex(int64_t offset, int32_t thirtySecond) {
    if (thirtySecond <= 0) return 0;
    return int(std::clamp<int64_t>(offset / thirtySecond, 0, 127));
}

bool Curve::Differs() const {
    for (int i = 0; i < count; ++i)
        if (points[i] != neutral) return true;
    return false;
}

double Curve::StepDelta(int64_t offset, int32_t thirtySecond) const {
    return At(StepIndex(offset, thirtySecond)) - neutral;
}

double Curve::Interpolated128Delta(int64_t position, int64_t length) const {
    const int f = PositionIndex(position, length);
    double c = At(f);
    if (length > 128 && f < 127 && f + 1 < count) {
        const double l = double(length) / 128.0;
        c += (double(position) - f * l) * (At(f + 1) - At(f)) / l;
    }
    return c - neutral;
}

double Curve::InterpolatedDelta(int64_t position, int64_t length) const {
    if (length <= 0) return At(0) - neutral;
    const int64_t p = count;
    const int64_t f = std::max<int64_t>(0, p * position / length);
    if (f >= p - 1) return At(int(p - 1)) - neutral;
    const double l = double(length) / double(p);
    const int i = int(f);
    return At(i) + (double(position) - i * l) * (At(i + 1) - At(i)) / l - neutral;
}

}  // namespace qv::conv
