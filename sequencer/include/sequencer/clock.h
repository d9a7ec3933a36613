#pragma once
// The player thread's clock: real (monotonic, microseconds) or virtual (jumps straight to the
// next thing to do, for tests and fast rendering).
#include <atomic>
#include <cstdint>

#include "sequencer/wakeup.h"

namespace qv::seq {

class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t Now() = 0;
    // Waits until t (kNever: until woken); returns early when wake is raised.
    virtual void WaitUntil(Wakeup& wake, int64_t t) = 0;
};

class RealClock : public IClock {
public:
    int64_t Now() override;
    void WaitUntil(Wakeup& wake, int64_t t) override;
};

class VirtualClock : public IClock {
public:
    int64_t Now() override { return m_now.load(std::memory_order_relaxed); }
    void WaitUntil(Wakeup& wake, int64_t t) override;

private:
    std::atomic<int64_t> m_now{0};
};

}  // namespace qv::seq
