#pragma once
// Records for test tables, written the way a reader of a table thinks of them.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "songmodel/event_record.h"

namespace qv::convtest {

using qv::EventRecord;

EventRecord Note(uint32_t t, uint8_t key, uint8_t velocity, uint32_t duration, uint8_t channel = 0,
                 uint8_t level = 0);
EventRecord Ctrl(uint32_t t, uint8_t number, uint8_t value, uint8_t channel = 0);
// A bend in the 9-bit form, stored as the converters write it.
EventRecord Bend(uint32_t t, int value9, uint8_t channel = 0);
// A bend from its 14-bit value.
EventRecord Bend14(uint32_t t, int value14, uint8_t channel = 0);
EventRecord Tempo(uint32_t t, uint8_t bpm);
EventRecord Marker(uint32_t t, bool isEnd);
EventRecord Program(uint32_t t, uint8_t program, uint8_t channel = 0);
EventRecord End(uint32_t t);

std::string Describe(const EventRecord& r);
std::string Describe(const std::vector<EventRecord>& records);

}  // namespace qv::convtest

namespace qv {
// Readable records in gtest messages.
inline void PrintTo(const EventRecord& r, std::ostream* os) { *os << convtest::Describe(r); }
}  // namespace qv
