#pragma once
// The player thread's clock: real (monotonic, microseconds) or virtual (jumps straight to the
// next thing to do, for tests and fast rendering).
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qv::seq {

class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t Now() = 0;
    // Waits until t (kNever: until notified) with lock held on entry and exit; may return early
    // when cv is notified.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t t) = 0;
};

class RealClock : public IClock {
public:
    int64_t Now() override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t t) override;
};

class VirtualClock : public IClock {
public:
    int64_t Now() override { return m_now; }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t t) override;

private:
    int64_t m_now = 0;
};

}  // namespace qv::seq
