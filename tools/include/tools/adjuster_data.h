#pragma once
// The Adjuster's kinds and the statistics of the selection: per kind the spread of its values
// over time, in one pass over the combined block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "songmodel/event_record.h"
#include "songmodel/working_set.h"

namespace qv::tools {

constexpr int kAdjusterKinds = 136;
enum AdjusterKind : int {
    kAdjTempo = 129,
    kAdjNoteNumber = 130,
    kAdjVelocity = 131,
    kAdjChannelAft = 134,
    kAdjWheel = 135,
};

// The kind's row of the kinds table; wheel values are in units of 32.
struct KindInfo {
    int min = 0;
    int max = 127;
    int showFactor = 1;
    int bigStep = 10;
};
KindInfo AdjusterKindInfo(int kind);
bool IsAdjusterKind(int kind);

struct AdjusterData {
    std::array<bool, kAdjusterKinds> present{};
    std::array<int, kAdjusterKinds> min{}, mid{}, max{}, peak{};
    bool Any() const;
    // The mid of kind k as Smart on or off chooses it.
    int MidFor(int k, bool smart) const;
};

// parts tells where each track's records lie (CWorkingSet::CombinedParts); a value holds from its
// event until the next of its kind in the same part or until rangeEnd.
AdjusterData MeasureAdjusterData(const EventRecord* combined, size_t capacity, const std::vector<CombinedPart>& parts,
                                 uint32_t rangeEnd, bool smart);

}  // namespace qv::tools
