/*
 * Summarises a song's events into display texts. These cover the ranges of tempo, durations,
 * velocity, expression and keys, whether phrase markers occur, and a score type from polyphony.
 * Tally takes the ranges over all records. For each part it copies notes of at least division / 8
 * ticks, shortened, into a list that AnalyzePolyphony walks on a division / 8 grid. Finish formats
 * the results. AnalyzeBlock splits one record block by parts, while AnalyzeWorkingSet asks the
 * working set for each combined part in turn.
 */
#include "modeling/source_analysis.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "modeling/conv_recipe.h"
#include "platform/memblock.h"
#include "songmodel/working_set.h"
#include "tools/range_text.h"

namespace qv {

namespace {

constexpr const char* kNoData = "No data";

struct Range {
    // Starts empty; found tells Text whether any value arrived.
    int lo = 32767, hi = 0;
    bool found = false;
    void Add(int v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        found = true;
    }
    std::string Text() const { return found ? FormatRange(lo, hi) : kNoData; }
};

}  // namespace

// Adds one when the fraction is at least 0.5, so 2.5 gives 3. For negatives the fraction is never
// positive, so -2.7 gives -2.
int RoundToInt(double x) {
    const double t = std::trunc(x);
    return int(t) + (x - t >= 0.5 ? 1 : 0);
}

// Gives each following record that starts before n ends a treatment level of 2, 3 and so on,
// capped at 15, and returns that count plus one. The walk stops at the first record starting at or
// after n's end, so it relies on time order. With no overlap, it returns one more than the upper
// four bits of n's byte 7.
int CountOverlaps(EventRecord* n, const EventRecord* end) {
    const uint32_t until = n->Time() + n->Duration();
    int numbered = 0;
    for (EventRecord* r = n + 1; r < end && !r->IsEnd() && r->Time() < until; ++r) {
        const int number = std::min(numbered + 2, 15);
        r->SetTreatmentLevel(uint8_t(number));
        ++numbered;
    }
    if (numbered) return numbered + 1;
    return (n->b[7] >> 4) + 1;
}

void AnalyzePolyphony(EventRecord* list, size_t count, int division, bool* solo, int* polyphony) {
    *solo = false;
    *polyphony = 0;
    size_t n = 0;
    while (n < count && !list[n].IsEnd()) ++n;
    if (n == count) return;  // no end record: nothing is walked

    // For each key, the latest end tick of a sounding note, or -1 while the key is silent.
    int64_t end[128];
    std::fill(end, end + 128, -1);
    // A time base below 8 ticks would give no step at all.
    const int64_t step = std::max(division >> 3, 1);
    int64_t t = 0;
    size_t i = 0;
    int largest = 0;
    for (;;) {
        bool sounds = false;
        for (int64_t& e : end) {
            // A note ending exactly at t still counts at t.
            if (e < t) e = -1;
            sounds |= e != -1;
        }
        // Adds every note starting at or before t, which relies on the list being in time order.
        for (; i < n && list[i].Time() <= t; ++i) {
            int64_t& e = end[list[i].Key() & 0x7F];
            e = std::max<int64_t>(e, int64_t(list[i].Time()) + list[i].Duration());
            sounds = true;
        }
        if (sounds) {
            const int c = int(std::count_if(end, end + 128, [](int64_t e) { return e != -1; }));
            // Only moments with two or more keys count, so a single line leaves polyphony at 0.
            if (c >= 2 && c > largest) largest = c;
        } else if (i == n) {
            break;
        }
        // Nothing changes until the next note starts or a sounding key ends: step over the grid
        // points in between, which would only count the same keys again.
        int64_t next = i < n ? int64_t(list[i].Time()) : t + step;
        for (int64_t e : end)
            if (e != -1) next = std::min(next, e + 1);
        // With step 60, t 0 and the next start at 250, t jumps to (250 + 59) / 60 * 60 = 300.
        t = std::max(t + step, (next + step - 1) / step * step);
    }
    *polyphony = largest;
    for (size_t k = 0; k < n; ++k)
        if (CountOverlaps(&list[k], list + n) == 1) {
            *solo = true;
            break;
        }
}

// Numerator 0 means "Indifferent"; otherwise, for example, 6 with power 3 gives "6/8".
std::string MeterText(int numerator, int denominatorPower) {
    if (numerator == 0) return "Indifferent";
    const int p = std::clamp(denominatorPower, 0, 62);
    return std::to_string(numerator) + "/" + std::to_string(uint64_t(1) << p);
}

namespace {

// The figures of the analysis, gathered part by part.
class Tally {
public:
    // m_q is the long-note limit of division / 8, treating a negative division as 0; division 480
    // gives 60.
    Tally(int division, uint8_t exprCtrl) : m_nDivision(division), m_nExpr(exprCtrl), m_q(uint32_t(std::max(division, 0) / 8)) {}

    // The ranges over n records (no end record among them).
    void Add(const EventRecord* r, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const EventRecord& x = r[k];
            if (x.IsNote()) {
                m_Keys.Add(x.Key());
                m_Vel.Add(x.Velocity());
                m_Dur.Add(x.Duration());
                m_nLongNotes += x.Duration() >= m_q;
            } else if (x.IsTempo()) {
                m_Tempo.Add(x.Bpm());
            } else if (x.IsController(m_nExpr)) {
                m_Expr.Add(x.Data2());
            } else if (x.IsMarker() && !x.MarkerIsEnd()) {
                m_bMarkers = true;
            }
        }
    }
    // The polyphony of one track's n records: each track's notes keep their song times, so each
    // part is walked on its own.
    void AddPolyphony(const EventRecord* r, size_t n) {
        // After one failed allocation, no later part is walked.
        if (m_bNoList) return;
        size_t longNotes = 0;
        for (size_t k = 0; k < n; ++k) longNotes += r[k].IsNote() && r[k].Duration() >= m_q;
        if (!longNotes) return;
        try {
            m_List.clear();
            m_List.reserve(longNotes + 1);
        } catch (const std::bad_alloc&) {
            m_bNoList = true;  // no list: the score type stays unrecognised
            return;
        }
        for (size_t k = 0; k < n; ++k) {
            const EventRecord& x = r[k];
            if (!x.IsNote() || x.Duration() < m_q) continue;
            EventRecord c = x;
            // Shortening by m_q - 1 means a note that overlaps the next one by fewer than m_q
            // ticks no longer counts as overlapping it; with m_q 60, a length of 480 becomes 421.
            c.SetDuration(int64_t(x.Duration()) - std::max<int64_t>(int64_t(m_q) - 1, 0));
            c.ClearTreatmentLevel();
            m_List.push_back(c);
        }
        // AnalyzePolyphony walks nothing without an end record.
        m_List.push_back(EventRecord::End(0));
        bool solo = false;
        int poly = 0;
        AnalyzePolyphony(m_List.data(), m_List.size(), m_nDivision, &solo, &poly);
        m_bSolo |= solo;
        m_nPoly = std::max(m_nPoly, poly);
    }
    void Finish(int numerator, int denominatorPower, SourceAnalysis* out) const {
        std::string score = "Not recognized";
        // The score type can read "Solo", "Poly-3" or "Solo/Poly-3", or stay empty when neither
        // applies. It is "Not recognized" when there are no long notes or the list failed.
        if (m_nLongNotes && !m_bNoList) {
            score.clear();
            if (m_bSolo) score = "Solo";
            if (m_bSolo && m_nPoly) score += "/";
            if (m_nPoly) score += "Poly-" + std::to_string(m_nPoly);
        }
        const int division = m_nDivision;
        out->text[kAnTempo] = m_Tempo.Text();
        if (!m_Dur.found) {
            out->text[kAnDurations] = kNoData;
        } else {
            // In 32nds of a quarter; below 32 ticks a quarter the exact ratio stands in for the divisor.
            auto units = [&](int d) { return division >= 32 ? d / (division / 32) : division > 0 ? d * 32 / division : d; };
            out->text[kAnDurations] = FormatDurationRange(units(m_Dur.lo), units(m_Dur.hi));
        }
        out->text[kAnVelocity] = m_Vel.Text();
        out->text[kAnExpression] = m_Expr.Text();
        out->text[kAnScoreType] = score;
        out->text[kAnPhraseMarkers] = m_bMarkers ? "YES" : "NO";
        out->text[kAnKeys] = m_Keys.Text();
        out->text[kAnTimeBase] = std::to_string(division);
        out->text[kAnMeter] = MeterText(numerator, denominatorPower);
    }

private:
    int m_nDivision;
    uint8_t m_nExpr;
    uint32_t m_q;
    Range m_Tempo, m_Dur, m_Vel, m_Expr, m_Keys;
    bool m_bMarkers = false;
    size_t m_nLongNotes = 0;
    std::vector<EventRecord> m_List;
    bool m_bNoList = false;
    bool m_bSolo = false;
    int m_nPoly = 0;
};

}  // namespace

// Records up to the end record are tallied. The list of parts defaults to one part covering all of
// them. Each part's first and count are clamped to that end. Always returns true.
bool AnalyzeBlock(const EventRecord* block, size_t count, int division, int numerator, int denominatorPower,
                  uint8_t exprCtrl, SourceAnalysis* out, const std::vector<CombinedPart>* parts) {
    size_t n = 0;
    while (n < count && !block[n].IsEnd()) ++n;
    Tally tally(division, exprCtrl);
    tally.Add(block, n);
    const std::vector<CombinedPart> whole{{-1, 0, uint32_t(n)}};
    for (const CombinedPart& part : parts ? *parts : whole) {
        const size_t first = std::min<size_t>(part.first, n);
        tally.AddPolyphony(block + first, std::min<size_t>(n, size_t(part.first) + part.count) - first);
    }
    tally.Finish(numerator, denominatorPower, out);
    return true;
}

// Part by part, so that no more than one track's records are unpacked at once beside the copies.
bool AnalyzeWorkingSet(const CWorkingSet& ws, int division, int numerator, int denominatorPower, uint8_t exprCtrl,
                       SourceAnalysis* out) {
    Tally tally(division, exprCtrl);
    std::vector<EventRecord> part;
    // TrackCount() + 1 parts are read. The first failure returns false and leaves out untouched.
    for (size_t i = 0; i <= size_t(ws.TrackCount()); ++i) {
        if (!ws.BuildCombinedPart(i, part)) return false;
        tally.Add(part.data(), part.size());
        tally.AddPolyphony(part.data(), part.size());
    }
    tally.Finish(numerator, denominatorPower, out);
    return true;
}

}  // namespace qv
