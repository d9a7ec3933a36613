#pragma once
// A large, deterministic Standard MIDI File for the reading benchmarks.
#include <cstdint>
#include <vector>

namespace qvbench {

struct GeneratedSmf {
    std::vector<uint8_t> bytes;
    uint64_t events = 0;  // every event written, end-of-track events included
};

// Format 1: a conductor with tempo changes and SysEx, then `tracks` tracks sharing about
// `events` events: notes under running status (note-off as velocity 0), controllers, pitch
// wheel and program changes. (SysEx stays in the conductor: the libportsmf peer refused the
// file while its tracks carried SysEx too.) dense > 1 packs the events that many times closer in
// time, so that large tracks still fit the song length an editor shows (1 is the reading file).
GeneratedSmf GenerateSmf(int tracks, uint64_t events, uint32_t dense = 1);

}  // namespace qvbench
