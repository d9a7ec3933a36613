#pragma once
// The converters' pseudo-random generator: a linear congruential one with values 0..32767. Kept
// by hand so that a seed gives the same sequence on every platform.
#include <cstdint>

namespace qv::conv {

class KitRandom {
public:
    static constexpr int kMax = 32767;
    explicit KitRandom(uint32_t seed = 0) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }

    // n calls of Next in one multiply and add: the steps compose to state * mul + add.
    struct Jump {
        uint32_t mul = 1, add = 0;
    };
    static constexpr Jump JumpOf(int n) {
        Jump j;
        for (int i = 0; i < n; ++i) j = {j.mul * 214013u, j.add * 214013u + 2531011u};
        return j;
    }
    void Advance(const Jump& j) { state_ = state_ * j.mul + j.add; }
    // What the last call of Next returned (or the last jump's last call would have).
    int Last() const { return int((state_ >> 16) & 0x7FFF); }

private:
    uint32_t state_;
};

}  // namespace qv::conv
