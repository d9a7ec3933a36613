#include "songmodel/smf_sinks.h"

#include <cstring>

#include "songmodel/smf_scanner.h"

namespace qv {

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
uint32_t GetLe32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint32_t kMaxDuration = 0xFFFF;

// The song track that owns notes of this channel while the current track is read.
int NoteTrackSlot(const SmfLoadContext& ctx, int channel) {
    return ctx.format == 0 ? channel : ctx.current;
}

void CloseNote(SmfLoadContext& ctx, SmfPendingNote& p, int channel, uint64_t time) {
    uint64_t length = time - p.start;
    if (length > 0) {
        p.record->SetDuration(length > kMaxDuration ? kMaxDuration : length);
    } else {
        // Nothing sounded: the record written at the note-on goes. Most often it is still the
        // track's last record, and taking it back spares the compaction.
        int slot = NoteTrackSlot(ctx, channel);
        if (!ctx.tracks[slot]->TakeBackLast(p.record)) {
            p.record->MarkDeleted();
            ++ctx.deletedMarks[slot];
        }
    }
    p.velocity = 0;
}

// Events of ordinary tracks: notes and channel messages.
inline int OnChannelMessage(SmfLoadContext& ctx, CMidiTrack* track, uint64_t time64, const SmfChannelMessage& m) {
    if (!track) return 0;
    uint32_t time = uint32_t(time64);
    uint8_t type = m.status & 0xF0;
    uint8_t channel = m.status & 0x0F;
    uint8_t key = m.d1 & 0x7F;
    if (IsNoteOff(m)) {
        SmfPendingNote& p = ctx.pending[channel * 128 + key];
        if (p.velocity) CloseNote(ctx, p, channel, time64);
        return 1;
    }
    if (type == 0x90) {
        SmfPendingNote& p = ctx.pending[channel * 128 + key];
        if (p.velocity) CloseNote(ctx, p, channel, time64);
        if (!track->AppendNote(time, m.d1, m.d2, 0, channel)) return 0;
        p = {time, m.d2, track->m_pAppend - 1};
        return 1;
    }
    // Bitwise: whether a message is a controller follows no pattern, its number rarely matches.
    if ((type == 0xB0) & (m.d1 == g_byPhraseCtrl)) return track->AppendMarker(time, m.d2, channel);
    return track->AppendChannelMessage(time, type, m.d1, m.d2, channel);
}

// The channel message an event of types 0..2 came from, as far as the song needs it.
SmfChannelMessage MessageOf(const SmfEvent& ev) {
    switch (ev.type) {
        case kSmfNoteOn: return {uint8_t(0x90 | ev.channel), ev.key, uint8_t(ev.value)};
        case kSmfNoteOff: return {uint8_t(0x80 | ev.channel), ev.key, uint8_t(ev.value)};
        default: return {uint8_t(ev.key | ev.channel), uint8_t(ev.value), ev.value2};
    }
}

// Format 0: index is the channel; format 1: the song track.
int OnChannel(SmfLoadContext& ctx, int format, int index, uint64_t time, const SmfChannelMessage& m) {
    if (format == 1) {
        if (index >= ctx.trackCount) return 0;
        if (index < 0) return 1;  // channel events of the conductor alone are not kept
        ctx.current = index;
    } else if (index < 0 || index > 15) {
        return 0;
    }
    return OnChannelMessage(ctx, ctx.tracks[index], time, m);
}

int OnSysex(SmfLoadContext& ctx, const SmfEvent& ev) {
    uint32_t time = uint32_t(ev.time);
    if (ev.type == kSmfSysex) {
        uint32_t offset;
        if (!WriteSysexRecord(ctx, time, ev.data, ev.value, &offset)) return 0;
        return ctx.conductor->AppendSysexRef(time, offset);
    }
    return AppendSysexData(ctx, ev.data, ev.value);
}

bool AppendEndIfBlock(CMidiTrack* track, uint64_t time) {
    return !track || !track->HasBlock() || track->AppendEnd(uint32_t(time));
}

}  // namespace

bool WriteSysexRecord(SmfLoadContext& ctx, uint32_t time, const uint8_t* data, uint32_t length,
                      uint32_t* offset) {
    size_t need = size_t(length) + 9;
    if (!ctx.sysex || ctx.sysexSize - ctx.sysexOffset < need) return false;
    uint8_t* r = ctx.sysex + ctx.sysexOffset;
    PutLe32(r, time);
    PutLe32(r + 4, length + 1);
    r[8] = 0xF0;
    std::memcpy(r + 9, data, length);
    *offset = uint32_t(ctx.sysexOffset);
    ctx.latestSysex = ctx.sysexOffset;
    ctx.haveSysex = true;
    ctx.sysexOffset += need;
    return true;
}

bool AppendSysexData(SmfLoadContext& ctx, const uint8_t* data, uint32_t length) {
    if (!ctx.haveSysex || ctx.sysexSize - ctx.sysexOffset < length) return false;
    std::memcpy(ctx.sysex + ctx.sysexOffset, data, length);
    uint8_t* latest = ctx.sysex + ctx.latestSysex;
    PutLe32(latest + 4, GetLe32(latest + 4) + length);
    ctx.sysexOffset += length;
    return true;
}

bool WriteTextRecord(SmfLoadContext& ctx, uint32_t time, int trackIndex, const uint8_t* text,
                     uint32_t length, uint32_t* offset) {
    // Records are walked by their terminating 0: a text ends at its first 0 byte.
    length = uint32_t(strnlen(reinterpret_cast<const char*>(text), length));
    size_t need = size_t(length) + 9;
    if (!ctx.text || ctx.textSize - ctx.textOffset < need) return false;
    uint8_t* r = ctx.text + ctx.textOffset;
    PutLe32(r, time);
    PutLe32(r + 4, uint32_t(trackIndex));
    std::memcpy(r + 8, text, length);
    r[8 + length] = 0;
    *offset = uint32_t(ctx.textOffset);
    ctx.textOffset += need;
    ++ctx.textCount;
    return true;
}

namespace {

int Format0Event(SmfLoadContext& ctx, int channel, const SmfEvent& ev) {
    uint32_t offset;
    switch (ev.type) {
        case kSmfNoteOn:
        case kSmfNoteOff:
        case kSmfChannel:
            return OnChannel(ctx, 0, channel, ev.time, MessageOf(ev));
        case kSmfSysex:
        case kSmfSysexCont:
            return OnSysex(ctx, ev);
        case kSmfText:
            return WriteTextRecord(ctx, uint32_t(ev.time), -1, ev.data, ev.value, &offset);
        case kSmfTempo:
            return ctx.conductor->AppendTempo(uint32_t(ev.time), uint8_t(ev.value));
        case kSmfEndOfTrack:
            if (!ctx.conductor->AppendEnd(uint32_t(ev.time))) return 0;
            for (int ch = 0; ch < 16; ++ch)
                if (!AppendEndIfBlock(ctx.tracks[ch], ev.time)) return 0;
            return 1;
        default:
            return 1;
    }
}

int Format1Event(SmfLoadContext& ctx, int index, const SmfEvent& ev) {
    if (index >= ctx.trackCount) return 0;
    CMidiTrack* track = index >= 0 ? ctx.tracks[index] : nullptr;
    uint32_t offset;
    switch (ev.type) {
        case kSmfNoteOn:
        case kSmfNoteOff:
        case kSmfChannel:
            return OnChannel(ctx, 1, index, ev.time, MessageOf(ev));
        case kSmfSysex:
        case kSmfSysexCont:
            return OnSysex(ctx, ev);
        case kSmfText:
            if (!WriteTextRecord(ctx, uint32_t(ev.time), index, ev.data, ev.value, &offset)) return 0;
            if (track && track->m_nNameOffset == 0) track->m_nNameOffset = offset + 8;
            return 1;
        case kSmfTempo:
            if (index < 0) return ctx.conductor->AppendTempo(uint32_t(ev.time), uint8_t(ev.value));
            return 1;
        case kSmfEndOfTrack:
            if (index < 0) return ctx.conductor->AppendEnd(uint32_t(ev.time));
            return AppendEndIfBlock(track, ev.time);
        default:
            return 1;
    }
}

void DropPendingNotes(SmfLoadContext& ctx) {
    for (int i = 0; i < 16 * 128; ++i) {
        SmfPendingNote& p = ctx.pending[i];
        if (!p.velocity) continue;
        p.record->MarkDeleted();
        ++ctx.deletedMarks[NoteTrackSlot(ctx, i / 128)];
        p.velocity = 0;
    }
}

// The song's sinks, known to the parse loop at compile time.
struct SongSink {
    SmfLoadContext& ctx;
    int Format0(int channel, const SmfEvent& ev) { return Format0Event(ctx, channel, ev); }
    int Format1(int index, const SmfEvent& ev) { return Format1Event(ctx, index, ev); }
    int Channel(int index, uint64_t time, const SmfChannelMessage& m) {
        return OnChannel(ctx, ctx.format, index, time, m);
    }
    void NewTrack() { DropPendingNotes(ctx); }
};

}  // namespace

int OnSmfEventFormat0(void* context, int channel, const SmfEvent& ev) {
    return Format0Event(*static_cast<SmfLoadContext*>(context), channel, ev);
}

int OnSmfEventFormat1(void* context, int index, const SmfEvent& ev) {
    return Format1Event(*static_cast<SmfLoadContext*>(context), index, ev);
}

void ClearPendingNotes(void* context) { DropPendingNotes(*static_cast<SmfLoadContext*>(context)); }

int ParseIntoSong(CSmfScanner& scanner, SmfLoadContext& ctx) {
    SongSink sink{ctx};
    return scanner.ParseInto(sink, 0);
}

}  // namespace qv
