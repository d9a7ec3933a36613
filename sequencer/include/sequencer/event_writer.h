#pragma once
// Takes timed MIDI messages off the player thread: the player copies each into a ring of bytes and
// goes on, and a thread of the writer's own hands them, in order, to slow work (a file, a render).
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "sequencer/spsc_ring.h"
#include "sequencer/wakeup.h"

namespace qv::seq {

class EventWriter {
public:
    // One message, on the writer's thread.
    using Consume = std::function<void(int64_t due, int64_t sent, const uint8_t* msg, size_t n)>;
    // After each run of messages, on the writer's thread.
    using Settle = std::function<void()>;

    EventWriter(size_t ringBytes, Consume consume, Settle settle);
    ~EventWriter();  // everything put in is consumed first
    EventWriter(const EventWriter&) = delete;
    EventWriter& operator=(const EventWriter&) = delete;

    // From one thread at a time. False when the message can never fit the ring; otherwise it
    // waits for room only when the writer has fallen a whole ring behind.
    bool Put(int64_t due, int64_t sent, const uint8_t* msg, size_t n);
    // A moment to catch up (the player is idle); does not wait.
    void Nudge() { m_wake.Raise(); }
    // From any other thread: returns once everything put in before the call has been consumed
    // and settled.
    void Drain();

private:
    struct Head {
        int64_t due;
        int64_t sent;
        uint32_t size;
    };
    void Run();
    uint64_t ConsumeAll();

    Consume m_consume;
    Settle m_settle;
    ByteRing m_ring;
    Wakeup m_wake;
    Wakeup m_settled;
    std::atomic<uint64_t> m_putBytes{0};
    std::atomic<uint64_t> m_doneBytes{0};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace qv::seq
