// A target that overflows a signed integer on its first input: the runner must fail on it.
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size) {
    volatile int top = INT_MAX - int(size % 2);
    volatile int sum = top + 2;
    return sum == 0;
}
