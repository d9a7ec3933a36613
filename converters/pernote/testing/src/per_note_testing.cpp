/*
 * Projects records onto what a converter must leave untouched, so tests can compare a block before
 * and after a call.
 */
#include "pernote/testing/per_note_testing.h"

namespace qv::pernotetest {

std::optional<EventRecord> CarryPerNote(const EventRecord& r, uint8_t controller) {
    if (r.IsNote()) return qv::convtest::NoteIdentity(r);
    // 0xE0 is the pitch-bend status and controller 1 is modulation; the shapers write both, so
    // both are dropped.
    if (r.IsTempo() || r.StatusType() == 0xE0 || r.IsController(controller) || r.IsController(1)) return std::nullopt;
    return r;
}

std::optional<EventRecord> CarryNonNotes(const EventRecord& r, uint8_t) {
    if (r.IsNote()) return std::nullopt;
    return r;
}

std::vector<int> Velocities(const std::vector<EventRecord>& records) {
    std::vector<int> v;
    for (const EventRecord& r : records)
        if (r.IsNote()) v.push_back(r.Velocity());
    return v;
}

qv::convtest::CallSetup VelocityOnly(const qv::convtest::BlobBuilder& blob) {
    qv::convtest::CallSetup s(blob);
    for (int p = 0; p < kPairCount; ++p)
        if (p != kPairVelocity) s.Pair(p, DepthPair{0, 0}, DepthPair{0, 0});
    return s;
}

}  // namespace qv::pernotetest
