#include "pernote/generated_notes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace qv::pernote {

using qv::EventRecord;
using qv::conv::EventBlock;

int GeneratedVelocity(double product) {
    if (!(product >= 1.0)) return 1;
    if (product >= 127.0) return 127;
    return int(std::trunc(product));
}

double BlobDouble(const uint8_t* bytes) {
    double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

namespace {

// Each note ends before the next note of its key starts (in block order); of notes of one key
// starting together the first is kept, which after the stable sort is the one that was there
// before the call (a note doubled onto its own key keeps the original). Then one backward pass
// with the next onset per key.
void TrimAll(EventBlock& block) {
    int64_t lastOnset[128];
    std::fill(std::begin(lastOnset), std::end(lastOnset), -1);
    for (size_t i = 0; i < block.EndIndex(); ++i) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        if (lastOnset[r.Key()] == int64_t(r.Time())) r.MarkDeleted();
        else lastOnset[r.Key()] = r.Time();
    }
    int64_t nextOnset[128];
    std::fill(std::begin(nextOnset), std::end(nextOnset), INT64_MAX);
    for (size_t i = block.EndIndex(); i-- > 0;) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        const int64_t t = r.Time();
        const uint8_t key = r.Key();
        if (nextOnset[key] < t + r.Duration()) {
            const int64_t d = nextOnset[key] - t;
            if (d <= 0) r.MarkDeleted();
            else r.SetDuration(d);
        } else if (r.Duration() == 0) {
            r.MarkDeleted();
        }
        nextOnset[key] = t;
    }
}

}  // namespace

void FinishGenerated(EventBlock& block, bool trim) {
    if (!block.Changed()) {
        block.Finish(false);
        return;
    }
    // The largest tick keeps the end record behind every added note while sorting.
    block.EndRecord().SetTime(qv::kMaxTick);
    block.Sort();
    if (trim) TrimAll(block);
    block.RemoveDeletedRecords();
    uint64_t latest = 0;
    for (size_t i = 0; i < block.EndIndex(); ++i) latest = std::max<uint64_t>(latest, block[i].EndTime());
    block.EndRecord().SetTime(latest);
    block.Finish(false);
}

}  // namespace qv::pernote
