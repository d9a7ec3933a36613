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
    else if (id == Id::Tempo) r.SetBpm(uint8_t(std::clamp(v, 0, 255)));
    else r.SetData2(uint8_t(std::clamp(v, 0, 127)));
}

EventRecord SpanKind::Make(int64_t tick, int v) const {
    const uint32_t t = uint32_t(std::clamp<int64_t>(tick, 0, qv::kMaxTick));
    EventRecord r{};
    switch (id) {
        case Id::Tempo: r = EventRecord::Tempo(t, 0); break;
        case Id::Controller: r = EventRecord::ChannelMessage(t, uint8_t(0xB0 | channel), number, 0); break;
        case Id::PitchBend: r = EventRecord::ChannelMessage(t, uint8_t(0xE0 | channel), 0, 0); break;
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
