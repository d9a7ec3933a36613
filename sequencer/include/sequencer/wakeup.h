#pragma once
// A wake-up call between threads over a semaphore: raising it never blocks and takes no lock, so a
// real-time thread may raise it, and a thread may sleep on it until a deadline.
#include <semaphore.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace qv::seq {

class Wakeup {
public:
    Wakeup() { sem_init(&m_sem, 0, 0); }
    ~Wakeup() { sem_destroy(&m_sem); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void Raise() {
        int v = 0;
        // One pending call is enough; a burst of them must not make the sleeper spin.
        if (sem_getvalue(&m_sem, &v) == 0 && v > 0) return;
        sem_post(&m_sem);
    }
    // Takes a pending call without waiting.
    bool Take() {
        bool any = false;
        while (sem_trywait(&m_sem) == 0) any = true;
        return any;
    }
    void Wait() {
        while (sem_wait(&m_sem) != 0 && errno == EINTR) {
        }
        Take();
    }
    // Until raised or the monotonic clock reaches us (microseconds); true when raised.
    bool WaitUntil(int64_t us) {
        timespec ts{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
        for (;;) {
            if (sem_clockwait(&m_sem, CLOCK_MONOTONIC, &ts) == 0) {
                Take();
                return true;
            }
            if (errno != EINTR) return false;
        }
    }

private:
    sem_t m_sem;
};

}  // namespace qv::seq
