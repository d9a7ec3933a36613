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

private:
    uint32_t state_;
};

}  // namespace qv::conv
