#pragma once
// What the selected material is, for the Modeler's "Initial Part" column beside the style's
// requirements: tempo, durations, velocity, Expression*, score type, phrase markers, key range,
// time base and meter.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "songmodel/event_record.h"
#include "songmodel/working_set.h"

namespace qv {

class CWorkingSet;

// The texts of the nine analysis labels, in label order.
enum AnalysisItem : int {
    kAnTempo = 0,
    kAnDurations,
    kAnVelocity,
    kAnExpression,
    kAnScoreType,
    kAnPhraseMarkers,
    kAnKeys,
    kAnTimeBase,
    kAnMeter,
    kAnalysisItems,
};

struct SourceAnalysis {
    std::string text[kAnalysisItems];
};

// The truncation toward zero, plus 1 when the rest is at least 0.5.
int RoundToInt(double x);

// Numbers the records after note n that start before it ends (2, 3, ... in their high nibble,
// 15 at most) and returns how many notes sound with n; 1 when n overlaps nothing and no earlier
// note numbered it. The walk stops at end, the end record or the first record at or after n's end.
int CountOverlaps(EventRecord* n, const EventRecord* end);
// The largest number of keys sounding at once (0 when never two) and whether some note sounds
// alone, over a list of notes ended by the end record (count records at most).
void AnalyzePolyphony(EventRecord* list, size_t count, int division, bool* solo, int* polyphony);

// "Indifferent" for numerator 0, else numerator "/" 2 to the power.
std::string MeterText(int numerator, int denominatorPower);

// Analyses a combined block of count records (the end record last); false when memory ran out.
// parts (CWorkingSet::CombinedParts) has the polyphony found track by track; none: one track.
bool AnalyzeBlock(const EventRecord* block, size_t count, int division, int numerator, int denominatorPower,
                  uint8_t exprCtrl, SourceAnalysis* out, const std::vector<CombinedPart>* parts = nullptr);
// The same over the working set's combined block.
bool AnalyzeWorkingSet(const CWorkingSet& ws, int division, int numerator, int denominatorPower, uint8_t exprCtrl,
                       SourceAnalysis* out);

}  // namespace qv
