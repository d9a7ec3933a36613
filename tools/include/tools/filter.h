#pragma once
// The Filter's core: what the selection holds by kind, the rows the dialog lists, the limits of
// "Edit value", and the edit of one work block (deletion by kind, time offset, initial values).
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "songmodel/event_record.h"

namespace qv {
class CNameList;
class CWorkingSet;
}  // namespace qv

namespace qv::tools {

// Row kinds besides the controller numbers 0..127.
constexpr int kFilterTempo = 129;
constexpr int kFilterShortNotes = 130;  // deletion list; in the initial-value list the time offset
constexpr int kFilterTimeOffset = 130;
constexpr int kFilterQuietNotes = 131;  // deletion list; in the initial-value list the velocity
constexpr int kFilterVelocity = 131;
constexpr int kFilterKeyAft = 132;
constexpr int kFilterProgram = 133;
constexpr int kFilterChannelAft = 134;
constexpr int kFilterWheel = 135;

struct ValueRange {
    int count = 0;
    int min = INT_MAX;
    int max = 0;
    void Add(int v) {
        ++count;
        if (v < min) min = v;
        if (v > max) max = v;
    }
};

struct FilterStats {
    ValueRange tempo, duration, velocity, keyAft, program, channelAft;
    ValueRange wheel{0, INT_MAX, -INT_MAX};  // in units of 32, -256..255
    std::array<ValueRange, 128> ctrl{};
    int Notes() const { return duration.count; }
};

FilterStats MeasureFilterStats(const EventRecord* combined, size_t capacity);

// One list row: its kind and its value are kept apart, so that no value is cut to fit.
struct FilterRow {
    int kind = 0;
    int value = 0;
    std::string item;
    std::string text;  // the "Range" or "Value" column
    bool on = false;
};

std::vector<FilterRow> DeletionRows(const FilterStats& s, const CNameList* ctrlNames);
std::vector<FilterRow> InitialRows(const FilterStats& s, const CNameList* ctrlNames);
// The first column of a note-threshold row for its value.
std::string ThresholdItem(int kind, int value);
// A controller row added by "Add Controller".
FilterRow ControllerRow(int controller, int value, const CNameList* ctrlNames);

struct ValueLimits {
    std::string caption;
    int min = 0;
    int max = 0;
    bool Contains(int v) const { return v >= min && v <= max; }
    // "Integer min...max", the message of a value outside the limits.
    std::string Message() const;
};

// "Edit value" on a deletion row: only the two note thresholds can be edited (ok false otherwise).
ValueLimits ThresholdLimits(int kind, const FilterStats& s, bool* ok);
ValueLimits InitialValueLimits(int kind, int division, const CNameList* ctrlNames);

// What the ticked rows ask for; a dialog fills it from its two lists.
struct FilterParams {
    std::array<bool, 136> remove{};  // by row kind
    int shortLimit = 0;
    int quietLimit = 0;
    int velocity = -1;                  // -1: velocities stay
    int timeOffset = 0;
    std::array<int, 128> initialCtrl;   // -1: not asked
    int initialTempo = -1;
    bool setWheel = false;
    int initialWheel = 0;               // -8192..8192, the Edit value form
    FilterParams() { initialCtrl.fill(-1); }
};

FilterParams FilterParamsFromRows(const std::vector<FilterRow>& deletion, const std::vector<FilterRow>& initial);

// The edit of one prepared work block (between PrepareTrack and CollectTrack). False when an
// initial value found no room in the block.
bool FilterWorkBlock(CWorkingSet& ws, EventRecord* records, const FilterParams& p);

}  // namespace qv::tools
