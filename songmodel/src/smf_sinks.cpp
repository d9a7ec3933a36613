#include "songmodel/smf_sinks.h"

#include <cstring>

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
        // Nothing sounded: the record written at the note-on goes.
        p.record->MarkDeleted();
        ++ctx.deletedMarks[NoteTrackSlot(ctx, channel)];
    }
    p.velocity = 0;
}

// Events of ordinary tracks: notes and channel messages.
int OnChannelEvent(SmfLoadContext& ctx, CMidiTrack* track, const SmfEvent& ev) {
    if (!track) return 0;
    uint32_t time = uint32_t(ev.time);
    SmfPendingNote& p = ctx.pending[ev.channel * 128 + (ev.key & 0x7F)];
    switch (ev.type) {
        case kSmfNoteOn:
            if (p.velocity) CloseNote(ctx, p, ev.channel, ev.time);
            if (!track->AppendNote(time, ev.key, uint8_t(ev.value), 0, ev.channel)) return 0;
            p = {time, uint8_t(ev.value), track->m_pAppend - 1};
            return 1;
        case kSmfNoteOff:
            if (p.velocity) CloseNote(ctx, p, ev.channel, ev.time);
            return 1;
        default:
            if (ev.key == 0xB0 && ev.value == g_byPhraseCtrl)
                return track->AppendMarker(time, ev.value2, ev.channel);
            return track->AppendChannelMessage(time, ev.key, uint8_t(ev.value), ev.value2, ev.channel);
    }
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

int OnSmfEventFormat0(void* context, int channel, const SmfEvent& ev) {
    auto& ctx = *static_cast<SmfLoadContext*>(context);
    uint32_t offset;
    switch (ev.type) {
        case kSmfNoteOn:
        case kSmfNoteOff:
        case kSmfChannel:
            if (channel < 0 || channel > 15) return 0;
            return OnChannelEvent(ctx, ctx.tracks[channel], ev);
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

int OnSmfEventFormat1(void* context, int index, const SmfEvent& ev) {
    auto& ctx = *static_cast<SmfLoadContext*>(context);
    if (index >= ctx.trackCount) return 0;
    CMidiTrack* track = index >= 0 ? ctx.tracks[index] : nullptr;
    uint32_t offset;
    switch (ev.type) {
        case kSmfNoteOn:
        case kSmfNoteOff:
        case kSmfChannel:
            if (index < 0) return 1;  // channel events of the conductor alone are not kept
            ctx.current = index;
            return OnChannelEvent(ctx, track, ev);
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

void ClearPendingNotes(void* context) {
    auto& ctx = *static_cast<SmfLoadContext*>(context);
    for (int i = 0; i < 16 * 128; ++i) {
        SmfPendingNote& p = ctx.pending[i];
        if (!p.velocity) continue;
        p.record->MarkDeleted();
        ++ctx.deletedMarks[NoteTrackSlot(ctx, i / 128)];
        p.velocity = 0;
    }
}

}  // namespace qv
