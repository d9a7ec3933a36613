#pragma once
// Test helpers for the per-note converters and the generators.
#include <optional>
#include <vector>

#include "convkit/testing/harness.h"

namespace qv::pernotetest {

using qv::EventRecord;

// A per-note converter keeps every note's tick, key and channel and every record that is not
// tempo, pitch bend, modulation or the chosen controller.
std::optional<EventRecord> CarryPerNote(const EventRecord& r, uint8_t controller);
// A generator keeps every record that is not a note.
std::optional<EventRecord> CarryNonNotes(const EventRecord& r, uint8_t controller);

// Velocities of the notes, in block order: a factor on the velocity shows which notes were picked.
std::vector<int> Velocities(const std::vector<EventRecord>& records);

// Only velocity (factor set by the test) can change anything: every other pair is (0, 0).
qv::convtest::CallSetup VelocityOnly(const qv::convtest::BlobBuilder& blob);

}  // namespace qv::pernotetest
