#pragma once
// Host-side track blocks for tests: a block with its capacity and used size, built from records.
#include <cstdint>
#include <vector>

#include "convkit/contract.h"
#include "convkit/testing/records.h"

namespace qv::convtest {

// Owns a movable block the way the chain runner does; frees it unless a converter already did.
class TestBlock {
public:
    // records must end with the end record; capacity = used + headroom.
    explicit TestBlock(const std::vector<EventRecord>& records, int32_t headroom = qv::conv::kHostHeadroom);
    TestBlock(TestBlock&& other) noexcept;
    TestBlock& operator=(TestBlock&& other) noexcept;
    TestBlock(const TestBlock&) = delete;
    TestBlock& operator=(const TestBlock&) = delete;
    ~TestBlock();

    QvHandle handle = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;

    bool Freed() const { return handle == nullptr; }
    // The used records; empty after the block was freed.
    std::vector<EventRecord> Records() const;
};

// Records in the given order (tables are written sorted), then the end record.
class BlockBuilder {
public:
    BlockBuilder& Add(const EventRecord& r);
    BlockBuilder& Note(uint32_t t, uint8_t key, uint8_t velocity, uint32_t duration, uint8_t channel = 0, uint8_t level = 0);
    BlockBuilder& Ctrl(uint32_t t, uint8_t number, uint8_t value, uint8_t channel = 0);
    BlockBuilder& Bend(uint32_t t, int value9, uint8_t channel = 0);
    BlockBuilder& Tempo(uint32_t t, uint8_t bpm);
    BlockBuilder& Marker(uint32_t t, bool isEnd);
    BlockBuilder& Headroom(int32_t bytes);
    // Sorts the records added so far by the plug-in order.
    BlockBuilder& Sorted();
    TestBlock End(uint32_t t) const;
    std::vector<EventRecord> RecordsWithEnd(uint32_t t) const;

private:
    std::vector<EventRecord> records_;
    int32_t headroom_ = qv::conv::kHostHeadroom;
};

}  // namespace qv::convtest
