#include "convkit/span_walk.h"

#include <algorithm>

#include "convkit/pitch_bend.h"

namespace qv::conv {

bool SpanKind::Matches(const EventRecord& r) const {
    switch (id) {
        case Id::Tempo: return r.IsTempo();
        case Id::Controller: return r.IsController(number);
        case Id::PitchBend: return r.StatusType() == 0xE0;
    }
    return false;
}

int SpanKind::Read(const EventRecord& r) const {
    switch (id) {
        case Id::Tempo: return r.Bpm();
        case Id::Controller: return r.Data2();
        case Id::PitchBend: return ReadBend(r);
    }
    return 0;
}

void SpanKind::Write(EventRecord& r, int v) const {
    if (id == Id::PitchBend) WriteBend(r, v);
    else r.b[5] = uint8_t(std::clamp(v, 0, id == Id::Tempo ? 255 : 127));
}

EventRecord SpanKind::Make(int64_t tick, int v) const {
    EventRecord r{};
    r.SetTime(uint64_t(std::clamp<int64_t>(tick, 0, qv::kMaxTick)));
    switch (id) {
        case Id::Tempo: r.b[3] = 0xFF; r.b[4] = qv::kSpecialTempo; break;
        case Id::Controller: r.b[3] = uint8_t(0xB0 | channel); r.b[4] = number; break;
        case Id::PitchBend: r.b[3] = uint8_t(0xE0 | channel); break;
    }
    Write(r, v);
    return r;
}

bool RestoreAt(EventBlock& block, size_t from, int64_t end, const SpanKind& kind, int last, int unshaped) {
    if (last == unshaped) return true;
    const int64_t at = std::clamp<int64_t>(end, 0, qv::kMaxTick);
    if (at > int64_t(block.EndRecord().Time())) return true;
    for (size_t i = from; !block.IsEnd(i) && block[i].Time() <= at; ++i)
        if (block[i].Time() == at && kind.Matches(block[i])) return true;
    return block.AppendEvent(kind.Make(at, unshaped));
}

}  // namespace qv::conv
