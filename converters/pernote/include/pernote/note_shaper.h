#pragma once
// Treating one picked note: velocity, duration and tempo by one factor each, then the chosen
// controller, modulation and pitch bend along 128-point curves stretched over the note.
#include <cstddef>
#include <cstdint>

#include "convkit/params.h"
#include "convkit/random.h"
#include "convkit/span_walk.h"
#include "convkit/timing.h"
#include "pernote/note_walk.h"

namespace qv::pernote {

// The blob words after the selection header, common to the per-note converters.
struct ShapingFields {
    const int16_t* controllerCurve = nullptr;  // factors, neutral 100
    const int16_t* bendCurve = nullptr;        // points, neutral 256
    const int16_t* modulationCurve = nullptr;  // offsets, neutral 0
    int tempoFactor = 100, durationFactor = 100, velocityFactor = 100;
    bool legato = false;
    int grid = 0;  // ticks between controller and bend records
};

// Bend: the curves are laid over the values under the note. Replace: a later note's curves
// replace what earlier notes appended from its onset on, and shape the value at the note only.
enum class CurveMode { Bend, Replace };

struct ShapingSetup {
    ShapingFields fields;
    CurveMode mode = CurveMode::Bend;
    bool mark = false;
    unsigned level = 0;
    uint8_t chosen = 0;
    qv::conv::Timing timing;
    qv::conv::PairSet pairs;
    qv::conv::ParamMask active = 0;
};

// Tempo, durations and velocity always; each curve parameter only when its curve is not neutral.
qv::conv::ParamMask ShapingCandidates(const ShapingFields& fields);

// The depths the treatment reads: a factor of 100 or a legato duration leaves its depth unread.
qv::conv::ParamMask UsedDepths(const ShapingSetup& setup);
// The running values (WalkValue bits) the treatment reads at each note.
uint8_t UsedValues(const ShapingSetup& setup);

// Whether a treatment may append records: it scales tempos or lays a curve.
bool MayAppend(const ShapingSetup& setup);

// A duration as it may be written: 1..65535, and ending by the largest tick where the onset allows.
int64_t WritableDuration(int64_t onset, int64_t duration);

class NoteShaper {
public:
    NoteShaper(EventBlock& block, const qv::conv::ConvCall& call, const ShapingSetup& setup, qv::conv::KitRandom& rng);

    // Treats the note under the walk; false when an append overflowed (the block is gone).
    bool Treat(NoteWalk& walk);

private:
    bool ScaleTempos(NoteWalk& walk, int64_t start, int64_t end, int depth);
    template <class Shape>
    bool LayCurve(NoteWalk& walk, const qv::conv::SpanKind& kind, int64_t start, int64_t end, int64_t step, int base,
               int shapedBase, Shape&& shape);
    size_t UsedRecords() const { return size_t(*call_.used) / 8; }
    void SortAppended(int64_t onset);
    void DropAppended(const qv::conv::SpanKind& kind);

    EventBlock& block_;
    const qv::conv::ConvCall& call_;
    const ShapingSetup& setup_;
    qv::conv::KitRandom& rng_;
    const qv::conv::DepthDraws draws_;
    // Replace mode: end of the notes treated so far, the appended records already in order, and
    // the first appended record at or after the current note's onset.
    int64_t treatedEnd_ = -1;
    size_t sortedEnd_ = 0;
    size_t replaceFrom_ = 0;
    bool replacing_ = false;
};

}  // namespace qv::pernote
