#pragma once
// The Drums Adjuster's core: one row per drum note met, moving a row's velocity bounds, and the
// edit of a work block (renumbering, velocity mapping, merging instruments moved together).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "songmodel/event_record.h"

namespace qv::tools {

struct DrumRow {
    int origKey, key;
    int origMin, origMax;
    int min, max;
    int link;
    bool Differs() const { return key != origKey || min != origMin || max != origMax; }
};

// Rows of the notes in the combined block, note number 127 first.
std::vector<DrumRow> BuildDrumRows(const EventRecord* combined, size_t capacity);

enum class DrumBound { Min, Max };
// Moves one bound to v (1..127) by the linking rules; false when nothing changed.
bool MoveDrumBound(DrumRow& row, DrumBound bound, int v);
// The same for a value still being typed: an unlinked bound that would cross the other waits
// for the commit, when MoveDrumBound pushes the other; false when nothing changed.
bool TypeDrumBound(DrumRow& row, DrumBound bound, int v);

struct DrumPlan {
    std::array<int, 128> remap;
    std::array<double, 128> scale{};
    std::array<int, 128> offset;
    bool collisions = false;
};
constexpr int kNoVelocityChange = 2147483647;

DrumPlan MakeDrumPlan(const std::vector<DrumRow>& rows);
// Applies the plan to the notes of one work block (up to its end record or count).
void AdjustDrumsBlock(EventRecord* records, size_t count, const DrumPlan& plan);

}  // namespace qv::tools
