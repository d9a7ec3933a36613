#include "sequencer/clock.h"

#include <chrono>

#include "sequencer/player.h"

namespace qv::seq {

int64_t RealClock::Now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t t) {
    if (t == kNever) {
        cv.wait(lock);
        return;
    }
    cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(t)));
}

void VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t t) {
    if (t == kNever) {
        cv.wait(lock);
        return;
    }
    // Let a waiting command in before time moves on.
    lock.unlock();
    lock.lock();
    if (t > m_now) m_now = t;
    (void)cv;
}

}  // namespace qv::seq
