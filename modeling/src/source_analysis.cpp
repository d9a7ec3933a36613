#include "modeling/source_analysis.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "modeling/conv_recipe.h"
#include "platform/memblock.h"
#include "songmodel/working_set.h"

namespace qv {

namespace {

constexpr const char* kNoData = "No data";

struct Range {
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

int RoundToInt(double x) {
    const double t = std::trunc(x);
    return int(t) + (x - t >= 0.5 ? 1 : 0);
}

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
            if (e < t) e = -1;
            sounds |= e != -1;
        }
        for (; i < n && list[i].Time() <= t; ++i) {
            int64_t& e = end[list[i].Key() & 0x7F];
            e = std::max<int64_t>(e, int64_t(list[i].Time()) + list[i].Duration());
            sounds = true;
        }
        if (sounds) {
            const int c = int(std::count_if(end, end + 128, [](int64_t e) { return e != -1; }));
            if (c >= 2 && c > largest) largest = c;
        } else if (i == n) {
            break;
        }
        // Nothing changes until the next note starts or a sounding key ends: step over the grid
        // points in between, which would only count the same keys again.
        int64_t next = i < n ? int64_t(list[i].Time()) : t + step;
        for (int64_t e : end)
            if (e != -1) next = std::min(next, e + 1);
        t = std::max(t + step, (next + step - 1) / step * step);
    }
    *polyphony = largest;
    for (size_t k = 0; k < n; ++k)
        if (CountOverlaps(&list[k], list + n) == 1) {
            *solo = true;
            break;
        }
}

std::string MeterText(int numerator, int denominatorPower) {
    if (numerator == 0) return "Indifferent";
    const int p = std::clamp(denominatorPower, 0, 62);
    return std::to_string(numerator) + "/" + std::to_string(uint64_t(1) << p);
}

bool AnalyzeBlock(const EventRecord* block, size_t count, int division, int numerator, int denominatorPower,
                  uint8_t exprCtrl, SourceAnalysis* out, const std::vector<CombinedPart>* parts) {
    Range tempo, dur, vel, expr, keys;
    bool markers = false;
    const uint32_t q = uint32_t(std::max(division, 0) / 8);
    size_t longNotes = 0, n = 0;
    for (; n < count && !block[n].IsEnd(); ++n) {
        const EventRecord& r = block[n];
        if (r.IsNote()) {
            keys.Add(r.Key());
            vel.Add(r.Velocity());
            dur.Add(r.Duration());
            longNotes += r.Duration() >= q;
        } else if (r.IsTempo()) {
            tempo.Add(r.Bpm());
        } else if (r.IsController(exprCtrl)) {
            expr.Add(r.Data2());
        } else if (r.IsMarker() && !r.MarkerIsEnd()) {
            markers = true;
        }
    }
    std::string score = "Not recognized";
    std::vector<EventRecord> list;
    try {
        if (longNotes) list.reserve(longNotes + 1);
    } catch (const std::bad_alloc&) {
        longNotes = 0;  // no list: the score type stays unrecognised
    }
    if (longNotes) {
        // Each track's notes keep their song times, so each part is walked on its own.
        std::vector<CombinedPart> whole{{-1, 0, uint32_t(n)}};
        bool solo = false;
        int poly = 0;
        for (const CombinedPart& part : parts ? *parts : whole) {
            list.clear();
            for (size_t k = part.first; k < std::min<size_t>(n, size_t(part.first) + part.count); ++k) {
                const EventRecord& r = block[k];
                if (!r.IsNote() || r.Duration() < q) continue;
                EventRecord x = r;
                x.SetDuration(int64_t(r.Duration()) - std::max<int64_t>(int64_t(q) - 1, 0));
                x.ClearTreatmentLevel();
                list.push_back(x);
            }
            list.push_back(EventRecord::End(0));
            bool partSolo = false;
            int partPoly = 0;
            AnalyzePolyphony(list.data(), list.size(), division, &partSolo, &partPoly);
            solo |= partSolo;
            poly = std::max(poly, partPoly);
        }
        score.clear();
        if (solo) score = "Solo";
        if (solo && poly) score += "/";
        if (poly) score += "Poly-" + std::to_string(poly);
    }
    out->text[kAnTempo] = tempo.Text();
    if (!dur.found) {
        out->text[kAnDurations] = kNoData;
    } else {
        // In 32nds of a quarter; below 32 ticks a quarter the exact ratio stands in for the divisor.
        auto units = [&](int d) { return division >= 32 ? d / (division / 32) : division > 0 ? d * 32 / division : d; };
        out->text[kAnDurations] = FormatDurationRange(units(dur.lo), units(dur.hi));
    }
    out->text[kAnVelocity] = vel.Text();
    out->text[kAnExpression] = expr.Text();
    out->text[kAnScoreType] = score;
    out->text[kAnPhraseMarkers] = markers ? "YES" : "NO";
    out->text[kAnKeys] = keys.Text();
    out->text[kAnTimeBase] = std::to_string(division);
    out->text[kAnMeter] = MeterText(numerator, denominatorPower);
    return true;
}

bool AnalyzeWorkingSet(const CWorkingSet& ws, int division, int numerator, int denominatorPower, uint8_t exprCtrl,
                       SourceAnalysis* out) {
    QvHandle h = ws.BuildCombined();
    if (!h) return false;
    const auto* r = static_cast<const EventRecord*>(mem::Lock(h));
    const std::vector<CombinedPart> parts = ws.CombinedParts();
    const bool ok = AnalyzeBlock(r, mem::Size(h) / sizeof(EventRecord), division, numerator, denominatorPower,
                                 exprCtrl, out, &parts);
    mem::Unlock(h);
    mem::Free(h);
    return ok;
}

}  // namespace qv
