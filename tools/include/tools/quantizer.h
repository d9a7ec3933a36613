#pragma once
// The Quantizer's core: the eleven grids, quantizing the notes of a work block, and the two
// histograms of the selection folded onto one measure.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "songmodel/event_record.h"
#include "songmodel/grid.h"

namespace qv::tools {

// The eleven note grids of songmodel/grid.h.
constexpr int kQuantizeGrids = kGridCount;

// Length of grid index in ticks; an index outside 0..10 reads as 0 (a measure), as the panes'
// grid index does, and a grid that would come out below one tick (a tiny division) is one tick.
int GridTicks(int index, int division, int measure);
bool IsTripletGrid(int index);

// Nearest point of v on a grid of g ticks (g >= 1); half-way goes to the lower point.
int64_t NearestGridPoint(int64_t v, int64_t g);

// The settings the dialog keeps between openings.
struct QuantizeParams {
    bool start = true;
    bool duration = true;
    bool deltaDur = false;
    int startGrid = 8;
    int durGrid = 8;
    int delta = -1;  // -10..-1
    bool AnyOn() const { return start || duration || deltaDur; }
};

// Quantizes the notes of records (up to the end record or count) that lie wholly in [from, to).
void QuantizeBlock(EventRecord* records, size_t count, uint32_t from, uint32_t to, const QuantizeParams& p,
                   int division, int measure);

struct Histograms {
    std::vector<int> starts;     // percent of the largest count, per tick of a measure
    std::vector<int> durations;
};

// Notes of the combined block, each at its own song time modulo the measure.
Histograms BuildHistograms(const EventRecord* combined, size_t capacity, int measure);

// Tick positions step, 2 step, ... below count; none for a step below one tick.
std::vector<int> GridLinePositions(int count, int step);

}  // namespace qv::tools
