/*
 * TestBlock owns a host memory handle that holds 8-byte event records plus headroom, with capacity
 * and used byte counts kept as fields so a converter call can take them by pointer and reallocate,
 * shrink or free the block through them. Records copies back whatever used says the block holds.
 * BlockBuilder collects records in a vector through chained calls and can stable-sort them. Its
 * End appends the end record and builds a TestBlock with the chosen headroom. A move takes the
 * handle and leaves the source's handle null, so only one object frees it.
 */
#include "convkit/testing/block_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "convkit/event_order.h"

namespace qv::convtest {

// used is the record count times 8, and capacity adds the headroom: 3 records with headroom 16
// give used 24 and capacity 40. A failed allocation throws bad_alloc.
TestBlock::TestBlock(const std::vector<EventRecord>& records, int32_t headroom) {
    used = int32_t(records.size() * 8);
    capacity = used + headroom;
    handle = qv::mem::Alloc(size_t(capacity));
    if (!handle) throw std::bad_alloc();
    // Records are copied as raw bytes, so each EventRecord is taken to be exactly 8 bytes, the
    // same size Records reads back.
    if (!records.empty()) std::memcpy(qv::mem::Lock(handle), records.data(), records.size() * 8);
    qv::mem::Unlock(handle);
}

TestBlock::TestBlock(TestBlock&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), capacity(other.capacity), used(other.used) {}

TestBlock& TestBlock::operator=(TestBlock&& other) noexcept {
    if (this != &other) {
        qv::mem::Free(handle);
        handle = std::exchange(other.handle, nullptr);
        capacity = other.capacity;
        used = other.used;
    }
    return *this;
}

TestBlock::~TestBlock() { qv::mem::Free(handle); }

// A freed handle or a used of 0 gives an empty vector. A used that is not a multiple of 8 drops
// the partial tail: used 13 reads back 1 record.
std::vector<EventRecord> TestBlock::Records() const {
    if (!handle || used <= 0) return {};
    std::vector<EventRecord> out(size_t(used) / 8);
    std::memcpy(out.data(), handle->data, out.size() * 8);
    return out;
}

BlockBuilder& BlockBuilder::Add(const EventRecord& r) {
    records_.push_back(r);
    return *this;
}
BlockBuilder& BlockBuilder::Note(uint32_t t, uint8_t key, uint8_t velocity, uint32_t duration, uint8_t channel, uint8_t level) {
    return Add(convtest::Note(t, key, velocity, duration, channel, level));
}
BlockBuilder& BlockBuilder::Ctrl(uint32_t t, uint8_t number, uint8_t value, uint8_t channel) {
    return Add(convtest::Ctrl(t, number, value, channel));
}
BlockBuilder& BlockBuilder::Bend(uint32_t t, int value9, uint8_t channel) { return Add(convtest::Bend(t, value9, channel)); }
BlockBuilder& BlockBuilder::Tempo(uint32_t t, uint8_t bpm) { return Add(convtest::Tempo(t, bpm)); }
BlockBuilder& BlockBuilder::Marker(uint32_t t, bool isEnd) { return Add(convtest::Marker(t, isEnd)); }
BlockBuilder& BlockBuilder::Headroom(int32_t bytes) {
    headroom_ = bytes;
    return *this;
}
// The sort is stable, so records that EventLess ranks equal keep the order in which they were
// added.
BlockBuilder& BlockBuilder::Sorted() {
    std::stable_sort(records_.begin(), records_.end(), qv::conv::EventLess);
    return *this;
}

std::vector<EventRecord> BlockBuilder::RecordsWithEnd(uint32_t t) const {
    std::vector<EventRecord> r = records_;
    r.push_back(convtest::End(t));
    return r;
}

// The end record is appended after any sort, so it is last whatever its tick.
TestBlock BlockBuilder::End(uint32_t t) const { return TestBlock(RecordsWithEnd(t), headroom_); }

}  // namespace qv::convtest
