#include "pernote/generated_notes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

// Each note ends before the next note of its key and channel starts (in block order); of such
// notes starting together the first is kept, which after the stable sort is the one that was
// there before the call (a note doubled onto its own key keeps the original). The same key on
// another channel is a unison and stays. Then one backward pass with the next onset per slot.
size_t Slot(const EventRecord& r) { return size_t(r.NoteChannel()) * 128 + r.Key(); }

void TrimAll(EventBlock& block) {
    constexpr size_t kSlots = 16 * 128;
    std::array<int64_t, kSlots> lastOnset;
    lastOnset.fill(-1);
    for (size_t i = 0; i < block.EndIndex(); ++i) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        if (lastOnset[Slot(r)] == int64_t(r.Time())) r.MarkDeleted();
        else lastOnset[Slot(r)] = r.Time();
    }
    std::array<int64_t, kSlots> nextOnset;
    nextOnset.fill(INT64_MAX);
    for (size_t i = block.EndIndex(); i-- > 0;) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        const int64_t t = r.Time();
        int64_t& next = nextOnset[Slot(r)];
        if (next < t + r.Duration()) {
            const int64_t d = next - t;
            if (d <= 0) r.MarkDeleted();
            else r.SetDuration(d);
        } else if (r.Duration() == 0) {
            r.MarkDeleted();
        }
        next = t;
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
