/*
 * Gathers value ranges from a block of event records and turns them into filter rows, then applies
 * the chosen rows to the working set. MeasureFilterStats feeds DeletionRows and InitialRows,
 * ThresholdLimits and InitialValueLimits give the allowed range for editing a row's value, and
 * FilterParamsFromRows folds the rows that are on into one FilterParams. FilterWorkBlock then
 * deletes the marked records, rewrites velocities, shifts times inside the range, and asks the
 * working set for initial controller, wheel and tempo values. Row kinds 0..127 are controller
 * numbers; other kinds are named constants.
 */
#include "tools/filter.h"

#include <algorithm>

#include "songmodel/name_list.h"
#include "songmodel/wheel_codec.h"
#include "songmodel/working_set.h"
#include "tools/block_walk.h"
#include "tools/range_text.h"

namespace qv::tools {

namespace {

// Falls back to a numbered label when no name list is given.
std::string CtrlName(const CNameList* names, int n) {
    return names ? std::string(names->GetName(n)) : "Controller " + std::to_string(n);
}

FilterRow Row(int kind, int value, std::string item, std::string text) {
    FilterRow r;
    r.kind = kind;
    r.value = value;
    r.item = std::move(item);
    r.text = std::move(text);
    return r;
}

// The factor scales both ends for display; the wheel row passes 32, so a decoded range 2..5 shows
// as 64..160.
std::string Range(const ValueRange& v, int factor = 1) { return FormatRange(v.min * factor, v.max * factor); }

}  // namespace

// Counts only records before the block's end record. Each category keeps its own count and
// min/max. Controllers are kept per number, masked to 0..127 so the number always indexes ctrl.
FilterStats MeasureFilterStats(const EventRecord* r, size_t capacity) {
    FilterStats s;
    const size_t n = RecordsBeforeEnd(r, capacity);
    for (size_t k = 0; k < n; ++k) {
        const EventRecord& x = r[k];
        if (x.IsNote()) {
            s.duration.Add(x.Duration());
            s.velocity.Add(x.Velocity());
        } else if (x.IsTempo()) {
            s.tempo.Add(x.Bpm());
        } else if (x.IsChannelMessage()) {
            switch (x.StatusType()) {
                case 0xA0: s.keyAft.Add(x.Data2()); break;
                case 0xB0: s.ctrl[x.Data1() & 0x7F].Add(x.Data2()); break;
                case 0xC0: s.program.Add(x.Data1()); break;
                case 0xD0: s.channelAft.Add(x.Data1()); break;
                case 0xE0: s.wheel.Add(DecodeWheel9(x)); break;
                default: break;
            }
        }
    }
    return s;
}

std::string ThresholdItem(int kind, int value) {
    return (kind == kFilterShortNotes ? "Short Notes < " : "Quiet Notes < ") + std::to_string(value);
}

// A row appears only for a category the stats actually saw.
std::vector<FilterRow> DeletionRows(const FilterStats& s, const CNameList* names) {
    std::vector<FilterRow> rows;
    // The tempo in force at the range start is always one of the tempo records.
    if (s.tempo.count > 1) rows.push_back(Row(kFilterTempo, 0, "Tempo", Range(s.tempo)));
    if (s.Notes()) {
        // The default threshold is one above the shortest duration, so it removes only the
        // shortest notes: durations 10..480 give Short Notes < 11. With a single duration there is
        // nothing to tell apart, so no row is added.
        if (s.duration.min < s.duration.max)
            rows.push_back(Row(kFilterShortNotes, s.duration.min + 1, ThresholdItem(kFilterShortNotes, s.duration.min + 1),
                               Range(s.duration)));
        // Same rule for velocity: velocities 40..110 default to removing only velocity-40 notes.
        if (s.velocity.min < s.velocity.max)
            rows.push_back(Row(kFilterQuietNotes, s.velocity.min + 1, ThresholdItem(kFilterQuietNotes, s.velocity.min + 1),
                               Range(s.velocity)));
    }
    if (s.keyAft.count) rows.push_back(Row(kFilterKeyAft, 0, "Key Aft.", Range(s.keyAft)));
    // Controller rows use the controller number itself as kind and appear in ascending order.
    for (int c = 0; c < 128; ++c)
        if (s.ctrl[size_t(c)].count) rows.push_back(Row(c, 0, CtrlName(names, c), Range(s.ctrl[size_t(c)])));
    if (s.program.count) rows.push_back(Row(kFilterProgram, 0, "Program change", Range(s.program)));
    if (s.channelAft.count) rows.push_back(Row(kFilterChannelAft, 0, "Channel Aft.", Range(s.channelAft)));
    if (s.wheel.count) rows.push_back(Row(kFilterWheel, 0, "Pitch Wheel", Range(s.wheel, 32)));
    return rows;
}

FilterRow ControllerRow(int controller, int value, const CNameList* names) {
    return Row(controller, value, CtrlName(names, controller), std::to_string(value));
}

// These are the default initial values. The time offset and velocity rows appear only when notes
// were seen.
std::vector<FilterRow> InitialRows(const FilterStats& s, const CNameList* names) {
    std::vector<FilterRow> rows;
    rows.push_back(Row(kFilterTempo, 120, "Tempo", "120"));
    if (s.Notes()) {
        rows.push_back(Row(kFilterTimeOffset, 0, "Time offset", "0"));
        rows.push_back(Row(kFilterVelocity, 100, "Velocity", "100"));
    }
    for (auto [c, v] : {std::pair{7, 100}, {11, 127}, {10, 64}}) rows.push_back(ControllerRow(c, v, names));
    rows.push_back(Row(kFilterWheel, 0, "Pitch Wheel", "0"));
    for (auto [c, v] : {std::pair{91, 32}, {94, 16}}) rows.push_back(ControllerRow(c, v, names));
    return rows;
}

std::string ValueLimits::Message() const {
    return "Integer " + std::to_string(min) + "..." + std::to_string(max);
}

// A short-note threshold may go one past the longest duration, which removes every note. A
// quiet-note threshold stops at the loudest velocity. Any other kind sets *ok to false and returns
// empty limits.
ValueLimits ThresholdLimits(int kind, const FilterStats& s, bool* ok) {
    *ok = true;
    if (kind == kFilterShortNotes) return {"Set duration (Tc)", s.duration.min, s.duration.max + 1};
    if (kind == kFilterQuietNotes) return {"Set Velocity", s.velocity.min, s.velocity.max};
    *ok = false;
    return {};
}

ValueLimits InitialValueLimits(int kind, int division, const CNameList* names) {
    if (kind >= 0 && kind < 128) return {CtrlName(names, kind), 0, 127};
    switch (kind) {
        case kFilterTempo: return {"Tempo", 10, 250};
        // A quarter of the division either way: division 480 allows -120..120.
        case kFilterTimeOffset: return {"Time offset", -(division / 4), division / 4};
        // A velocity of 0 would be a note-off.
        case kFilterVelocity: return {"Velocity", 1, 127};
        case kFilterWheel: return {"Pitch Wheel", -8192, 8192};
        default: return {};
    }
}

// Only rows that are on count. Deletion kinds outside 0..135 are skipped so they never index
// remove. Initial values are clamped to the ranges InitialValueLimits offers, except time offset
// and wheel, which pass through unchanged.
FilterParams FilterParamsFromRows(const std::vector<FilterRow>& deletion, const std::vector<FilterRow>& initial) {
    FilterParams p;
    for (const auto& r : deletion) {
        if (!r.on || r.kind < 0 || r.kind >= 136) continue;
        p.remove[size_t(r.kind)] = true;
        if (r.kind == kFilterShortNotes) p.shortLimit = r.value;
        if (r.kind == kFilterQuietNotes) p.quietLimit = r.value;
    }
    for (const auto& r : initial) {
        if (!r.on) continue;
        if (r.kind >= 0 && r.kind < 128) p.initialCtrl[size_t(r.kind)] = std::clamp(r.value, 0, 127);
        else if (r.kind == kFilterTempo) p.initialTempo = std::clamp(r.value, 10, 250);
        else if (r.kind == kFilterTimeOffset) p.timeOffset = r.value;
        else if (r.kind == kFilterVelocity) p.velocity = std::clamp(r.value, 1, 127);
        else if (r.kind == kFilterWheel) {
            p.setWheel = true;
            p.initialWheel = r.value;
        }
    }
    return p;
}

// Edits the records in place in one pass, then sets initial values through ws. It returns false at
// the first setting ws refuses; by then the record edits are already made.
bool FilterWorkBlock(CWorkingSet& ws, EventRecord* r, const FilterParams& p) {
    const int64_t s = ws.RangeStart(), e = ws.RangeEnd();
    const size_t n = RecordsBeforeEnd(r, ws.WorkCount());
    // The shifted time is pinned inside the working range: with s=0, a record at tick 5 with
    // offset -10 lands on 0.
    auto moved = [&](const EventRecord& x) { return std::clamp<int64_t>(int64_t(x.Time()) + p.timeOffset, s, e); };
    auto givenInitial = [&](const EventRecord& x) {
        // Whether this controller or wheel message gets an initial value; a negative initialCtrl
        // means none for that number.
        if (x.StatusType() == 0xB0) return p.initialCtrl[size_t(x.Data1() & 0x7F)] >= 0;
        return x.StatusType() == 0xE0 && p.setWheel;
    };
    for (size_t k = 0; k < n; ++k) {
        EventRecord& x = r[k];
        if (x.IsNote()) {
            // Short notes are checked first. Only a note kept by both thresholds gets the new
            // velocity, and a negative p.velocity leaves it alone.
            if (p.remove[kFilterShortNotes] && x.Duration() < p.shortLimit) x.MarkDeleted();
            else if (p.remove[kFilterQuietNotes] && x.Velocity() < p.quietLimit) x.MarkDeleted();
            else if (p.velocity >= 0) x.SetVelocity(uint8_t(p.velocity));
            if (x.IsNote() && p.timeOffset) {
                const int64_t t = moved(x);
                x.SetTime(uint64_t(t));
                // A shifted note is cut to end at the range end: with e=1000, a 30-tick note moved
                // to 990 keeps 10 ticks, and one pinned at 1000 is deleted.
                if (t + x.Duration() > e) {
                    if (e - t <= 0) x.MarkDeleted();
                    else x.SetDuration(e - t);
                }
            }
            continue;
        }
        if (x.IsTempo()) {
            // Tempo records are never shifted by the offset.
            if (p.remove[kFilterTempo]) x.MarkDeleted();
            continue;
        }
        if (x.IsChannelMessage() && x.StatusType() >= 0xA0) {
            int kind = -1;
            switch (x.StatusType()) {
                case 0xA0: kind = kFilterKeyAft; break;
                case 0xB0: kind = x.Data1() & 0x7F; break;
                case 0xC0: kind = kFilterProgram; break;
                case 0xD0: kind = kFilterChannelAft; break;
                case 0xE0: kind = kFilterWheel; break;
                default: break;
            }
            // A message deleted here still goes through the shift further down.
            if (kind >= 0 && p.remove[size_t(kind)]) x.MarkDeleted();
            if (p.timeOffset && givenInitial(x)) {
                // The value set at the range start holds from there: the value that held there
                // before would come back shifted, and one shifted onto the start would hide it.
                const int64_t t = moved(x);
                if (x.Time() <= s || t == s) x.MarkDeleted();
                else x.SetTime(uint64_t(t));
                continue;
            }
        }
        // Every other record, including deleted channel messages and other record types, gets the
        // same clamped shift.
        if (p.timeOffset) x.SetTime(uint64_t(moved(x)));
    }
    for (int c = 0; c < 128; ++c)
        if (p.initialCtrl[size_t(c)] >= 0 && !ws.SetInitialController(r, c, p.initialCtrl[size_t(c)])) return false;
    // The working set limits the encoded wheel to the 14-bit range (8192 / 32 would be one above).
    if (p.setWheel && !ws.SetInitialPitchWheel(r, p.initialWheel / 32)) return false;
    if (p.initialTempo >= 0 && !ws.SetInitialTempo(r, p.initialTempo)) return false;
    return true;
}

}  // namespace qv::tools
