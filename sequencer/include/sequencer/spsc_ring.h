#pragma once
// Single-producer, single-consumer queues that never lock and never allocate after construction:
// how the real-time threads hand work to the others and back.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace qv::seq {

// Fixed slots of T; a slot is moved into and out of, so a T that owns memory is handed over
// without the producer or the consumer allocating.
template <class T>
class SpscQueue {
public:
    // Capacity rounded up to a power of two.
    explicit SpscQueue(size_t capacity) {
        while (m_size < capacity) m_size <<= 1;
        m_slots = std::make_unique<T[]>(m_size);
    }
    // False when full; item is left as it was.
    bool TryPush(T&& item) {
        const size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) >= m_size) return false;
        m_slots[head & (m_size - 1)] = std::move(item);
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }
    bool TryPop(T& out) {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) return false;
        out = std::move(m_slots[tail & (m_size - 1)]);
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Exact for the producer; the consumer may have made more room meanwhile.
    size_t FreeSlots() const { return m_size - (m_head.load(std::memory_order_relaxed) - m_tail.load(std::memory_order_acquire)); }
    bool Empty() const { return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire); }

private:
    size_t m_size = 1;
    std::unique_ptr<T[]> m_slots;
    alignas(64) std::atomic<size_t> m_head{0};  // next slot to fill
    alignas(64) std::atomic<size_t> m_tail{0};  // next slot to empty
};

// A ring of bytes for records of varying length. A record goes in whole or not at all, and once
// the consumer sees its first byte it can read all of it.
class ByteRing {
public:
    explicit ByteRing(size_t capacity) {
        while (m_size < capacity) m_size <<= 1;
        m_buf = std::make_unique<uint8_t[]>(m_size);
    }
    size_t Capacity() const { return m_size; }
    // Producer: the parts are written as one record; false (nothing written) when they do not fit.
    bool Write(const void* a, size_t na, const void* b = nullptr, size_t nb = 0) {
        const size_t head = m_head.load(std::memory_order_relaxed);
        if (m_size - (head - m_tail.load(std::memory_order_acquire)) < na + nb) return false;
        Copy(head, a, na);
        if (nb) Copy(head + na, b, nb);
        m_head.store(head + na + nb, std::memory_order_release);
        return true;
    }
    // Consumer: bytes that are ready.
    size_t ReadSpace() const { return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_relaxed); }
    // Consumer: copies n bytes at the read position (n <= ReadSpace()) without taking them.
    void Peek(void* out, size_t n) const {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t at = tail & (m_size - 1), first = std::min(n, m_size - at);
        std::memcpy(out, m_buf.get() + at, first);
        std::memcpy(static_cast<uint8_t*>(out) + first, m_buf.get(), n - first);
    }
    void Skip(size_t n) { m_tail.store(m_tail.load(std::memory_order_relaxed) + n, std::memory_order_release); }

private:
    void Copy(size_t pos, const void* src, size_t n) {
        const size_t at = pos & (m_size - 1), first = std::min(n, m_size - at);
        std::memcpy(m_buf.get() + at, src, first);
        std::memcpy(m_buf.get(), static_cast<const uint8_t*>(src) + first, n - first);
    }
    size_t m_size = 1;
    std::unique_ptr<uint8_t[]> m_buf;
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
};

}  // namespace qv::seq
