#pragma once
// The span shaping walk: lays a shaped curve of one record kind over [start, end) on a grid,
// rescaling the records of that kind it passes and appending new ones only where the shaped value
// changes; then, where the converter asks, restores the unshaped value at the span's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convkit/event_block.h"
#include "convkit/pitch_bend.h"

namespace qv::conv {

struct SpanKind {
    enum class Id : uint8_t { Tempo, Controller, PitchBend };
    Id id = Id::Tempo;
    uint8_t number = 0;   // controller number
    uint8_t channel = 0;  // channel of appended controller and bend records

    static SpanKind Tempo() { return {Id::Tempo, 0, 0}; }
    static SpanKind Controller(uint8_t number, uint8_t channel) { return {Id::Controller, number, uint8_t(channel & 0x0F)}; }
    static SpanKind PitchBend(uint8_t channel) { return {Id::PitchBend, 0, uint8_t(channel & 0x0F)}; }

    // Inline: the walk asks for every record it passes.
    bool Matches(const EventRecord& r) const {
        switch (id) {
            case Id::Tempo: return r.IsTempo();
            case Id::Controller: return r.IsController(number);
            case Id::PitchBend: return r.StatusType() == 0xE0;
        }
        return false;
    }
    int Read(const EventRecord& r) const {  // bends in the 9-bit form
        switch (id) {
            case Id::Tempo: return r.Bpm();
            case Id::Controller: return r.Data2();
            case Id::PitchBend: return ReadBend(r);
        }
        return 0;
    }
    void Write(EventRecord& r, int v) const {
        if (id == Id::PitchBend) WriteBend(r, v);
        else if (id == Id::Tempo) r.SetBpm(uint8_t(std::clamp(v, 0, 255)));
        else r.SetData2(uint8_t(std::clamp(v, 0, 127)));
    }
    EventRecord Make(int64_t tick, int v) const {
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
};

// shape(base, position) gives the shaped value at position ticks after start. cursor is the
// first record of the span in block order. On entry last is the value sounding at start, so that
// a first point equal to it is not written again; on return it is the value in force at end (a
// record of the kind after the last grid point is left as it stands and is what sounds). False
// when an append overflowed (the block is gone).
template <class Shaper>
bool SpanWalk(EventBlock& block, size_t cursor, int64_t start, int64_t end, int64_t step, int base,
              const SpanKind& kind, Shaper&& shape, int& last) {
    if (step <= 0) return true;
    int b = base;
    auto emit = [&](int64_t g) {
        int v = shape(b, g - start);
        if (v == last) return true;
        if (!block.AppendEvent(kind.Make(g, v))) return false;
        last = v;
        return true;
    };
    for (int64_t g = start; g < end; g += step) {
        if (block[cursor].Time() > g) {
            if (!emit(g)) return false;
            continue;
        }
        bool atGrid = false;
        while (block[cursor].Time() <= g) {
            if (block.IsEnd(cursor)) return true;
            EventRecord& r = block[cursor];
            if (kind.Matches(r)) {
                b = kind.Read(r);
                last = shape(b, int64_t(r.Time()) - start);
                kind.Write(r, last);
                if (r.Time() == g) atGrid = true;
            }
            ++cursor;
        }
        if (!atGrid && !emit(g)) return false;
    }
    for (; !block.IsEnd(cursor) && int64_t(block[cursor].Time()) < end; ++cursor)
        if (kind.Matches(block[cursor])) last = kind.Read(block[cursor]);
    return true;
}

// When last differs from unshaped and no record of the kind stands at end (looking from the
// record at from on), appends one there with the unshaped value; never past the track's end,
// which a restore must not move. False on overflow.
bool RestoreAt(EventBlock& block, size_t from, int64_t end, const SpanKind& kind, int last,
               int unshaped);

}  // namespace qv::conv
