#pragma once
// Treating one stretch of figure occurrences: each note gets the duration, velocity, tempo and
// bend treatment of its position in the figure.
#include <cstddef>
#include <cstdint>

#include "conv38/blob.h"
#include "convkit/event_block.h"
#include "convkit/params.h"
#include "convkit/span_walk.h"

namespace qv::conv38 {

// Position values after scaling by the global depths; neutral values stay neutral.
struct FigureFactors {
    int figureNotes = 0;
    int tempo[kMaxFigure] = {};
    int duration[kMaxFigure] = {};
    int velocity[kMaxFigure] = {};
    int bend[kMaxFigure] = {};
};

FigureFactors DrawFigureFactors(const Conv38Blob& blob, const qv::conv::PairSet& pairs);

struct InEffect {
    int tempo = 120;
    int bend = 0;
    void Update(const qv::EventRecord& r);
};

class StretchTreatment {
public:
    StretchTreatment(qv::conv::EventBlock& block, const int32_t* used, const FigureFactors& factors,
                     qv::conv::ParamMask active, const Conv38Blob& blob);

    // Treats the notes of [first, stop) with the values in effect before first. False when an
    // append overflowed (the block is gone).
    bool Treat(size_t first, size_t head, size_t stop, InEffect values);

private:
    template <class Scale>
    bool SetValueAtNote(size_t note, const qv::conv::SpanKind& kind, int inEffect, Scale scale);
    // An appended record of kind at tick, or none.
    qv::EventRecord* Appended(const qv::conv::SpanKind& kind, int64_t tick);

    qv::conv::EventBlock& block_;
    const int32_t* used_;
    const FigureFactors& factors_;
    qv::conv::ParamMask active_;
    const Conv38Blob& blob_;
    size_t liveFrom_;     // appended records before it lie before every onset still to come
    int64_t onset_ = 0;  // of the note being treated
};

}  // namespace qv::conv38
