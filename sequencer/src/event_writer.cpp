#include "sequencer/event_writer.h"

#include <time.h>

#include <chrono>
#include <vector>

namespace qv::seq {

namespace {
constexpr int64_t kPeriodUs = 10'000;  // the writer follows the player at least this closely

int64_t MonotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

EventWriter::EventWriter(size_t ringBytes, Consume consume, Settle settle)
    : m_consume(std::move(consume)), m_settle(std::move(settle)), m_ring(ringBytes) {
    m_thread = std::thread([this] { Run(); });
}

EventWriter::~EventWriter() {
    m_quit.store(true);
    m_wake.Raise();
    m_thread.join();
}

bool EventWriter::Put(int64_t due, int64_t sent, const uint8_t* msg, size_t n) {
    const Head h{due, sent, uint32_t(n)};
    if (sizeof h + n > m_ring.Capacity()) return false;
    while (!m_ring.Write(&h, sizeof h, msg, n)) {
        // A whole ring behind: better late than a hole in what is written.
        m_wake.Raise();
        timespec pause{0, 200'000};
        nanosleep(&pause, nullptr);
    }
    m_putBytes.store(m_putBytes.load(std::memory_order_relaxed) + sizeof h + n, std::memory_order_release);
    if (m_ring.ReadSpace() > m_ring.Capacity() / 4) m_wake.Raise();
    return true;
}

void EventWriter::Drain() {
    const uint64_t target = m_putBytes.load(std::memory_order_acquire);
    while (m_doneBytes.load(std::memory_order_acquire) < target) {
        m_wake.Raise();
        m_settled.WaitUntil(MonotonicUs() + kPeriodUs);
    }
}

uint64_t EventWriter::ConsumeAll() {
    uint64_t taken = 0;
    std::vector<uint8_t> rec;
    for (;;) {
        Head h;
        if (m_ring.ReadSpace() < sizeof h) break;
        m_ring.Peek(&h, sizeof h);
        rec.resize(sizeof h + h.size);
        m_ring.Peek(rec.data(), rec.size());
        m_ring.Skip(rec.size());
        taken += rec.size();
        m_consume(h.due, h.sent, rec.data() + sizeof h, h.size);
    }
    if (taken) m_settle();
    return taken;
}

void EventWriter::Run() {
    uint64_t done = 0;
    for (;;) {
        const bool quit = m_quit.load();
        // Everything counted as put is in the ring by now, so it is consumed by the end of this.
        done += ConsumeAll();
        m_doneBytes.store(done, std::memory_order_release);
        m_settled.Raise();
        if (quit) break;
        m_wake.WaitUntil(MonotonicUs() + kPeriodUs);
    }
}

}  // namespace qv::seq
