#include "sequencer/clock.h"

#include <chrono>

#include "sequencer/player.h"

namespace qv::seq {

int64_t RealClock::Now() {
    // The steady clock is the monotonic clock that Wakeup's deadlines are read on.
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::WaitUntil(Wakeup& wake, int64_t t) {
    if (t == kNever) wake.Wait();
    else wake.WaitUntil(t);
}

void VirtualClock::WaitUntil(Wakeup& wake, int64_t t) {
    if (t == kNever) {
        wake.Wait();
        return;
    }
    // A command that is waiting goes in before time moves on.
    if (wake.Take()) return;
    if (t > Now()) m_now.store(t, std::memory_order_relaxed);
}

}  // namespace qv::seq
