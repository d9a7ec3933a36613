#include "songmodel/smf_sinks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>

#include "songmodel/image_pages.h"
#include "songmodel/smf_scanner.h"
#include "songmodel/song.h"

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

// CompareTrackEvents(a, c) > 0 for a record a of c's tick, c of class cc and no SysEx reference.
bool SortsAfterOnTick(const EventRecord& a, const EventRecord& c, int cc) {
    const int ca = TrackEventClass(a);
    const bool bank = (ca == 4 || ca == 5) && (cc == 4 || cc == 5);
    if (bank && a.Channel() != c.Channel()) return a.Channel() > c.Channel();
    return ca > cc;
}

// CompareTrackEvents(a, c) > 0 for c as above.
bool SortsAfter(const EventRecord& a, const EventRecord& c) {
    const uint32_t ta = a.Time(), tc = c.Time();
    return ta != tc ? ta > tc : SortsAfterOnTick(a, c, TrackEventClass(c));
}

// A file may list the events of one tick in any order; the track keeps its own order. Moves the
// record r[j] just appended back among those of its tick, and the pending notes it passes with
// them; the caller found that r[j - 1] sorts after it. Past the budget of moves it stops, and the
// track is sorted when it ends.
[[gnu::noinline]] void SettleAppendedSlowly(SmfLoadContext& ctx, EventRecord* r, size_t j) {
    uint64_t& moves = ctx.movesLeft;
    if (!moves) return;
    const EventRecord v = r[j];
    do {
        const EventRecord moved = r[j - 1];
        r[j] = moved;
        if (moved.IsNote()) {
            SmfPendingNote& p = ctx.pending[moved.NoteChannel() * 128 + moved.Key()];
            if (p.record == &r[j - 1]) p.record = &r[j];
        }
        --j;
        if (--moves == 0) break;
    } while (j > 0 && SortsAfter(r[j - 1], v));
    r[j] = v;
}

// Writes the channel messages of one track into its block. The append cursor, the count and what
// the notes need are held here, in registers while a track is read: a record is stored as bytes,
// which may alias any memory, so fields reached through the track or the context would be loaded
// again after every record. Sync gives them back before anything else reads them.
// kGather: a read in one pass, which has no scan's statistics; the writer takes them from what it
// appends (every message the scan counts appends a record, but a second stroke of a note, whose
// channel its first gave) and gives the channels back to the track with the rest at each Sync.
template <bool kGather = false>
class TrackWriter {
public:
    TrackWriter(SmfLoadContext& ctx, CMidiTrack* track)
        : m_ctx(ctx), m_track(track), m_pending(ctx.pending) {
        Reload();
    }
    void Reload() {
        m_shortNoteEnd = m_ctx.shortNoteEnd;
        if (!m_track) return;
        m_base = m_track->Records();
        m_out = m_track->AppendCursor();
        m_limit = m_track->AppendLimit();
        m_mapped = m_out;
        m_from = m_out;
        m_lastTime = m_out && m_out != m_base ? m_out[-1].Time() : kNoTime;
        if constexpr (kGather) m_expected = m_ctx.onePass ? m_ctx.onePass->expectedRecords : 0;
    }
    void Sync() {
        m_ctx.shortNoteEnd = m_shortNoteEnd;
        if (!m_track) return;
        m_track->SetAppendCursor(m_out);
        // Each record appended is counted: the count follows from the cursor.
        m_track->m_nEventCount += uint32_t(m_out - m_from);
        m_from = m_out;
        // The track's pending notes are looked for in its channels when it ends.
        if constexpr (kGather) {
            m_track->m_nChannelMask = m_stats.channelMask;
            if (m_ctx.onePass && m_ctx.onePass->gathered) *m_ctx.onePass->gathered = m_stats;
        }
    }

    // Events of ordinary tracks: notes and channel messages. The writer has a track.
    int Channel(uint64_t time64, const SmfChannelMessage& m) {
        uint32_t time = uint32_t(time64);
        uint8_t type = m.status & 0xF0;
        uint8_t channel = m.status & 0x0F;
        uint8_t key = m.d1 & 0x7F;
        // Notes first, then on or off: the kinds of messages follow no pattern, but a key's note-on
        // and note-off take turns.
        if ((type == 0x90) | (type == 0x80)) {
            SmfPendingNote& p = m_pending[channel * 128 + key];
            // Two strokes of one key on one tick sound as one note: the later one, which may be the
            // one that lasts. A branch nearly never taken.
            if (p.start == time && (p.velocity || p.ended) && !IsNoteOff(m)) {
                p.record->SetVelocity(m.d2);
                p.velocity = m.d2;
                p.ended = false;
                return 1;
            }
            if (p.velocity) CloseNote(p, time64);
            if (IsNoteOff(m)) return 1;
            // A note sorts after everything of its tick but the end record, which comes last: it
            // needs no settling.
            // EventRecord::Note(time, key, velocity, 0, channel).
            if (!Append(Pack(Tick(time64) | uint64_t(key) << 24 | uint64_t(m.d2) << 32 | uint64_t(channel) << 56)))
                return 0;
            if constexpr (kGather) m_stats.channelMask |= 1u << channel;
            m_lastTime = time;
            p = {time, m.d2, false, m_out - 1};
            return 1;
        }
        // Only records of the tick before can stand after the one appended.
        const bool sameTick = m_lastTime == time;
        // Bitwise: whether a message is a controller follows no pattern, its number rarely matches.
        const bool marker = (type == 0xB0) & (m.d1 == g_byPhraseCtrl);
        const EventRecord r = marker ? EventRecord::Marker(time, m.d2 > 64, channel) : Message(time64, m);
        if (!Append(r)) return 0;
        if constexpr (kGather) {
            m_stats.channelMask |= 1u << channel;
            if (!m_firstsKnown) [[unlikely]]
                GatherFirsts(type, m);
        }
        m_lastTime = time;
        // Behind a record of its tick, which sameTick says is there: half the time already in place.
        if (sameTick && SortsAfterOnTick(m_out[-2], r, TrackEventClass(r)))
            SettleAppendedSlowly(m_ctx, m_base, size_t(m_out - 1 - m_base));
        return 1;
    }

private:
    // A record's eight bytes from one number, byte 0 its lowest: built in a register, not byte by byte.
    static EventRecord Pack(uint64_t v) {
        static_assert(std::endian::native == std::endian::little, "records are packed little-endian");
        EventRecord r;
        std::memcpy(r.b, &v, sizeof v);
        return r;
    }
    // A time as EventRecord::SetTime stores it.
    static uint64_t Tick(uint64_t time) { return std::min<uint64_t>(time, kMaxTick); }
    // As CMidiTrack::AppendChannelMessage makes it: EventRecord::ChannelMessage(time, status, data1,
    // data2). The reader gives the one-byte messages a d2 of 0, as the record has it.
    static EventRecord Message(uint64_t time, const SmfChannelMessage& m) {
        return Pack(Tick(time) | uint64_t(m.status) << 24 | uint64_t(m.d1) << 32 | uint64_t(m.d2) << 40);
    }
    bool Append(const EventRecord& r) {
        // Unlocked, all three are null and nothing fits.
        if (m_out >= m_mapped) [[unlikely]] {
            if (m_out >= m_limit) return false;
            m_mapped = m_track->MapAhead(m_out, m_expected);
        }
        *m_out++ = r;
        return true;
    }
    // The track's first program, volume (7) and pan (10) values, as the scan takes them.
    void GatherFirsts(uint8_t type, const SmfChannelMessage& m) {
        SmfTrackStats& s = m_stats;
        if (type == 0xC0 && !s.programCount) {
            s.programCount = 1;
            s.firstProgram = m.d1;
        }
        if (type == 0xB0 && m.d1 == 7 && !s.volumeSeen) {
            s.volumeSeen = true;
            s.firstVolume = m.d2;
        }
        if (type == 0xB0 && m.d1 == 10 && !s.panSeen) {
            s.panSeen = true;
            s.firstPan = m.d2;
        }
        m_firstsKnown = s.programCount && s.volumeSeen && s.panSeen;
    }
    void CloseNote(SmfPendingNote& p, uint64_t time) {
        // Struck and ended on one tick, as drum hits often are: an instrument plays it whatever its
        // length, so it keeps the shortest. Selected, not branched on: which notes do follows no
        // pattern.
        uint64_t length = time - p.start;
        bool zero = length == 0;
        p.record->SetDuration(int64_t(std::min<uint64_t>(length + zero, kMaxDuration)));
        m_shortNoteEnd = std::max(m_shortNoteEnd, zero ? p.start + 1 : 0);
        // A pending note has ended false.
        p.ended = zero;
        p.velocity = 0;
    }

    SmfLoadContext& m_ctx;
    CMidiTrack* m_track;
    SmfPendingNote* m_pending;
    uint32_t m_shortNoteEnd = 0;
    EventRecord* m_base = nullptr;
    EventRecord* m_out = nullptr;
    EventRecord* m_limit = nullptr;
    EventRecord* m_mapped = nullptr;  // the end of the pages mapped ahead of m_out
    EventRecord* m_from = nullptr;  // m_out when the track's count was last brought up to date
    size_t m_expected = 0;          // the records the block is expected to end with; 0 unknown
    // The time of the record before m_out: putting one in its place is needed only on its tick.
    static constexpr uint32_t kNoTime = 0xFFFFFFFF;
    uint32_t m_lastTime = kNoTime;
    SmfTrackStats m_stats{};
    bool m_firstsKnown = false;  // the track's first program, volume and pan values
};

// One channel message into a track, the writer's state taken from the track and given back.
inline int OnChannelMessage(SmfLoadContext& ctx, CMidiTrack* track, uint64_t time, const SmfChannelMessage& m) {
    // A format 0 channel with note-offs alone has no track; with nothing pending they mean nothing.
    if (!track) return IsNoteOff(m);
    TrackWriter<> writer(ctx, track);
    int ok = writer.Channel(time, m);
    writer.Sync();
    return ok;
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
    return OnChannelMessage(ctx, ctx.Track(index), time, m);
}

// A read in one pass makes room in a block of bytes for need more, doubling it at least.
bool GrowBytes(SmfLoadContext& ctx, QvHandle block, uint8_t** data, size_t* size, size_t used, size_t need) {
    if (!ctx.onePass || !block) return false;
    const size_t want = std::max({*size * 2, used + need, size_t(4096)});
    if (!mem::Realloc(block, want)) {
        ctx.onePass->outOfMemory = true;
        return false;
    }
    *data = static_cast<uint8_t*>(block->data);
    *size = want;
    return true;
}

bool RoomForSysex(SmfLoadContext& ctx, size_t need) {
    return (ctx.sysex && ctx.sysexSize - ctx.sysexOffset >= need) ||
           (ctx.onePass && GrowBytes(ctx, ctx.onePass->sysexBlock, &ctx.sysex, &ctx.sysexSize, ctx.sysexOffset, need));
}

bool RoomForText(SmfLoadContext& ctx, size_t need) {
    if (ctx.text && ctx.textSize - ctx.textOffset >= need) return true;
    SmfOnePassState* grow = ctx.onePass;
    if (!grow || !grow->textTypeList || !GrowBytes(ctx, grow->textBlock, &ctx.text, &ctx.textSize, ctx.textOffset, need))
        return false;
    // A record takes a head and a byte at least: a type for each that the block can hold.
    try {
        grow->textTypeList->resize(ctx.textSize / (kTextRecordHead + 1) + 1, 0x01);
    } catch (const std::bad_alloc&) {
        grow->outOfMemory = true;
        return false;
    }
    ctx.textTypes = grow->textTypeList->data();
    return true;
}

// A record for the conductor; a read in one pass doubles its block when it is full.
template <class Append>
bool ToConductor(SmfLoadContext& ctx, Append append) {
    CMidiTrack& c = *ctx.conductor;
    if (append(c)) return true;
    if (!ctx.onePass) return false;
    if (!c.Resize(c.Capacity() * 2 + 16)) {
        ctx.onePass->outOfMemory = true;
        return false;
    }
    return append(c);
}

bool ConductorTempo(SmfLoadContext& ctx, const SmfEvent& ev) {
    return ToConductor(ctx, [&](CMidiTrack& c) { return c.AppendTempo(uint32_t(ev.time), uint8_t(ev.value)); });
}

bool ConductorEnd(SmfLoadContext& ctx, uint32_t time) {
    return ToConductor(ctx, [&](CMidiTrack& c) { return c.AppendEnd(time); });
}

int OnSysex(SmfLoadContext& ctx, const SmfEvent& ev) {
    uint32_t time = uint32_t(ev.time);
    bool continues = ev.type == kSmfSysexCont && ctx.sysexOpen;
    ctx.sysexOpen = SysexLeftOpen(ev, ctx.sysexOpen);
    if (continues) return AppendSysexData(ctx, ev.data, ev.value);
    uint32_t offset;
    uint8_t status = ev.type == kSmfSysex ? 0xF0 : 0xF7;
    if (!WriteSysexRecord(ctx, time, status, ev.data, ev.value, &offset)) return 0;
    return ToConductor(ctx, [&](CMidiTrack& c) { return c.AppendSysexRef(time, offset); });
}

// The end of a track: its end-of-track event, or the end of a short note past it.
uint32_t TrackEnd(SmfLoadContext& ctx, uint64_t time) {
    uint32_t end = std::max(uint32_t(time), ctx.shortNoteEnd);
    ctx.latestEnd = std::max(ctx.latestEnd, end);
    return end;
}

bool AppendEndIfBlock(CMidiTrack* track, uint32_t time) {
    return !track || !track->HasBlock() || track->AppendEnd(time);
}

}  // namespace

bool WriteSysexRecord(SmfLoadContext& ctx, uint32_t time, uint8_t status, const uint8_t* data, uint32_t length,
                      uint32_t* offset) {
    size_t need = size_t(length) + 9;
    if (!RoomForSysex(ctx, need)) return false;
    uint8_t* r = ctx.sysex + ctx.sysexOffset;
    PutLe32(r, time);
    PutLe32(r + 4, length + 1);
    r[8] = status;
    std::memcpy(r + 9, data, length);
    *offset = uint32_t(ctx.sysexOffset);
    ctx.latestSysex = ctx.sysexOffset;
    ctx.sysexOffset += need;
    if (ctx.onePass) ++ctx.onePass->sysexCount;
    return true;
}

bool AppendSysexData(SmfLoadContext& ctx, const uint8_t* data, uint32_t length) {
    if (!RoomForSysex(ctx, length)) return false;
    std::memcpy(ctx.sysex + ctx.sysexOffset, data, length);
    uint8_t* latest = ctx.sysex + ctx.latestSysex;
    PutLe32(latest + 4, GetLe32(latest + 4) + length);
    ctx.sysexOffset += length;
    return true;
}

bool WriteTextRecord(SmfLoadContext& ctx, uint32_t time, int trackIndex, uint8_t metaType, const uint8_t* text,
                     uint32_t length, uint32_t* offset) {
    size_t need = size_t(length) + kTextRecordHead + 1;
    if (!RoomForText(ctx, need)) return false;
    uint8_t* r = ctx.text + ctx.textOffset;
    PutLe32(r, time);
    PutLe32(r + 4, uint32_t(trackIndex));
    PutLe32(r + 8, length);
    if (length) std::memcpy(r + kTextRecordHead, text, length);
    r[kTextRecordHead + length] = 0;
    *offset = uint32_t(ctx.textOffset);
    ctx.textOffset += need;
    if (ctx.textTypes) ctx.textTypes[ctx.textCount] = metaType;
    ++ctx.textCount;
    return true;
}

namespace {

// A meta event kept as it came, but for the song's meter.
int KeepMeta(SmfLoadContext& ctx, int index, const SmfEvent& ev) {
    if (ev.type == kSmfTimeSig && ev.data == ctx.meterData) return 1;
    uint32_t offset;
    if (!WriteTextRecord(ctx, uint32_t(ev.time), index, ev.metaType, ev.data, ev.length, &offset)) return 0;
    // In one pass the earliest so far, the record that goes if no earlier one comes.
    SmfOnePassState* one = ctx.onePass;
    if (one && ev.type == kSmfTimeSig && UsableTimeSig(one->division, ev.value, ev.value2) &&
        (!one->meterFound || ev.time < one->meterTime)) {
        one->meterFound = true;
        one->meterTime = ev.time;
        one->meterOffset = offset;
        one->meterRecord = ctx.textCount - 1;
        one->meterNumerator = int(ev.value);
        one->meterPower = ev.value2;
    }
    return 1;
}

// The song's meter leaves the text block, as if it had never been written there.
void DropMeterRecord(SmfLoadContext& ctx) {
    const SmfOnePassState& one = *ctx.onePass;
    if (!one.meterFound) return;
    uint8_t* r = ctx.text + one.meterOffset;
    const size_t size = kTextRecordHead + size_t(GetLe32(r + 8)) + 1;
    std::memmove(r, r + size, ctx.textOffset - one.meterOffset - size);
    ctx.textOffset -= size;
    --ctx.textCount;
    if (ctx.textTypes)
        std::memmove(ctx.textTypes + one.meterRecord, ctx.textTypes + one.meterRecord + 1, ctx.textCount - one.meterRecord);
    // Names are the only places held in the block; the meter is none of them.
    for (int i = 0; i < ctx.trackCount; ++i) {
        CMidiTrack* t = ctx.Track(i);
        if (t && t->m_nNameOffset > one.meterOffset) t->m_nNameOffset -= uint32_t(size);
    }
}

int Format0Event(SmfLoadContext& ctx, int channel, const SmfEvent& ev) {
    switch (ev.type) {
        case kSmfNoteOn:
        case kSmfNoteOff:
        case kSmfChannel:
            return OnChannel(ctx, 0, channel, ev.time, MessageOf(ev));
        case kSmfSysex:
        case kSmfSysexCont:
            return OnSysex(ctx, ev);
        case kSmfText:
        case kSmfTimeSig:
        case kSmfKeySig:
        case kSmfMeta:
        case kSmfPort:
            return KeepMeta(ctx, -1, ev);
        case kSmfTempo:
            return ConductorTempo(ctx, ev);
        case kSmfEndOfTrack: {
            uint32_t end = TrackEnd(ctx, ev.time);
            if (!ConductorEnd(ctx, end)) return 0;
            for (int ch = 0; ch < 16; ++ch)
                if (!AppendEndIfBlock(ctx.Track(ch), end)) return 0;
            return 1;
        }
        default:
            return 1;
    }
}

int Format1Event(SmfLoadContext& ctx, int index, const SmfEvent& ev) {
    if (index >= ctx.trackCount) return 0;
    CMidiTrack* track = index >= 0 ? ctx.Track(index) : nullptr;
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
            if (!WriteTextRecord(ctx, uint32_t(ev.time), index, ev.metaType, ev.data, ev.length, &offset)) return 0;
            if (track && track->m_nNameOffset == 0) track->m_nNameOffset = offset + kTextRecordHead;
            return 1;
        case kSmfTimeSig:
        case kSmfKeySig:
        case kSmfMeta:
        case kSmfPort:
            return KeepMeta(ctx, index, ev);
        case kSmfTempo:
            // From any track: the song has one tempo map.
            return ConductorTempo(ctx, ev);
        case kSmfEndOfTrack:
            if (ctx.onePass) ctx.onePass->lastTime = std::max(ctx.onePass->lastTime, ev.time);
            if (index < 0) return ConductorEnd(ctx, uint32_t(ev.time));
            return AppendEndIfBlock(track, TrackEnd(ctx, ev.time));
        default:
            return 1;
    }
}

// At the start of a track: what the last one left pending goes. Returns the earliest record it
// marked deleted (null for none) and in *marked how many.
EventRecord* DropPendingNotes(SmfLoadContext& ctx, uint32_t* marked = nullptr) {
    EventRecord* earliest = nullptr;
    uint32_t count = 0;
    ctx.sysexOpen = false;
    ctx.shortNoteEnd = 0;
    // Only the channels of the track just read can have entries: a song of many tracks need
    // not sweep the whole table for each.
    uint32_t channels = 0xFFFF;
    if (ctx.format == 1 && ctx.current >= 0 && ctx.Track(ctx.current))
        channels = ctx.Track(ctx.current)->m_nChannelMask;
    for (int ch = 0; ch < 16; ++ch) {
        if (!(channels >> ch & 1)) continue;
        for (int key = 0; key < 128; ++key) {
            SmfPendingNote& p = ctx.pending[ch * 128 + key];
            p.ended = false;
            if (!p.velocity) continue;
            p.record->MarkDeleted();
            ++ctx.deletedMarks[NoteTrackSlot(ctx, ch)];
            p.velocity = 0;
            if (!earliest || std::less<EventRecord*>()(p.record, earliest)) earliest = p.record;
            ++count;
        }
    }
    if (marked) *marked = count;
    return earliest;
}

// The channel messages of a format 1 song track for the parse loop, through a writer of its own.
template <bool kGather>
class TrackChannels {
public:
    TrackChannels(SmfLoadContext& ctx, int index)
        : m_usable(index >= 0 && index < ctx.trackCount && ctx.Track(index)),
          m_writer(ctx, m_usable ? ctx.Track(index) : nullptr) {
        // The track whose pending notes go when it ends. Each message sets it on the other path;
        // set before the first, it makes no difference: until then no note of the track is pending.
        if (m_usable) ctx.current = index;
    }
    // False for an index the song has no track for: its messages take the other path.
    bool Usable() const { return m_usable; }
    int Channel(uint64_t time, const SmfChannelMessage& m) { return m_writer.Channel(time, m); }
    void Sync() { m_writer.Sync(); }
    void Reload() { m_writer.Reload(); }

private:
    bool m_usable;
    TrackWriter<kGather> m_writer;
};

// The song's sinks, known to the parse loop at compile time. kGather: a read in one pass, whose
// statistics of the track being read are left in ctx.onePass->gathered.
template <bool kGather = false>
struct SongSink {
    SmfLoadContext& ctx;
    TrackChannels<kGather> Channels(int index) { return TrackChannels<kGather>(ctx, index); }
    int Format0(int channel, const SmfEvent& ev) { return Format0Event(ctx, channel, ev); }
    int Format1(int index, const SmfEvent& ev) { return Format1Event(ctx, index, ev); }
    int Channel(int index, uint64_t time, const SmfChannelMessage& m) {
        return OnChannel(ctx, ctx.format, index, time, m);
    }
    void NewTrack() { DropPendingNotes(ctx); }
    void Passed(const uint8_t* p) {
        if (ctx.imageRelease) ctx.imageRelease->ReleaseBefore(size_t(p - ctx.image));
    }
    void EndTrack(int index) {
        uint32_t marked = 0;
        EventRecord* earliest = DropPendingNotes(ctx, &marked);
        // Format 0 ends all its tracks at once.
        int first = ctx.format == 0 ? 0 : index, last = ctx.format == 0 ? ctx.trackCount - 1 : index;
        for (int i = std::max(first, 0); i <= last && i < ctx.trackCount; ++i) {
            CMidiTrack* t = ctx.Track(i);
            if (!t || !t->HasBlock()) continue;
            if (ctx.deletedMarks[i]) {
                // Notes held at a track's end are near its end: when every mark of a format 1
                // track came just now, the records before the earliest stay where they are.
                EventRecord* r = t->Records();
                uint32_t from = 0;
                const uintptr_t at = uintptr_t(earliest), begin = uintptr_t(r);
                if (ctx.format == 1 && marked == ctx.deletedMarks[i] && at >= begin &&
                    at < begin + size_t(t->m_nEventCount) * sizeof(EventRecord))
                    from = uint32_t((at - begin) / sizeof(EventRecord));
                t->m_nEventCount -= CompactEvents(r + from, t->m_nEventCount - from);
            }
            if (!ctx.movesLeft) t->Sort();
        }
    }
};

// Gives the song track of a format 1 file track its block, locked and empty, sized by the scan.
bool PrepareTrackBlock(SmfLoadContext& ctx, uint32_t fileTrack, std::mutex* allocLock) {
    if (ctx.format != 1 || !ctx.fileRecords) return true;
    const int index = ctx.firstTrackIsOrdinary ? int(fileTrack) : int(fileTrack) - 1;
    if (index < 0 || index >= ctx.trackCount) return true;
    CMidiTrack* track = ctx.Track(index);
    const uint32_t events = ctx.fileRecords[fileTrack];
    if (!track || track->HasBlock() || !events) return true;
    // Not cleared: the parse writes every record before the block is read, and the load shrinks
    // it to those; clearing memory used before would touch every page once more.
    bool ok;
    if (ctx.onePass) {
        ok = track->Alloc(size_t(events) + 1, false, ctx.onePass->trackRegion);
    } else if (allocLock) {
        std::lock_guard<std::mutex> hold(*allocLock);
        ok = track->Alloc(size_t(events) + 1, false);
    } else {
        ok = track->Alloc(size_t(events) + 1, false);
    }
    if (!ok) return false;
    track->Lock();
    track->m_nEventCount = 0;
    return true;
}

// The next track's block starts where this one's records end. Apart from the parse loop, whose
// registers it would otherwise share.
[[gnu::noinline]] void FitReadTrack(CMidiTrack& track) {
    mem::Shrink(track.Handle(), (size_t(track.m_nEventCount) + 1) * sizeof(EventRecord));
}

// Makes the song's tracks up to index, where the parse makes them as it goes (their room is
// reserved, so the tracks already made stay where ctx.songTracks finds them).
bool MakeTracksUpTo(SmfLoadContext& ctx, int index) {
    if (!ctx.trackList) return true;
    auto& list = *ctx.trackList;
    while (int(list.size()) <= index && list.size() < list.capacity()) {
        const int i = int(list.size());
        list.emplace_back(new (std::nothrow) CMidiTrack(i));
        CMidiTrack* t = list.back().get();
        if (!t) return false;
        const SmfTrackStart& start = ctx.trackStarts[i];
        t->m_nChannelMask = start.channelMask;
        t->m_nProgram = start.program;
        t->m_nVolume = start.volume;
        t->m_nPan = start.pan;
    }
    return int(list.size()) > index;
}

}  // namespace

int ParseIntoSong(CSmfScanner& scanner, SmfLoadContext& ctx) {
    SongSink<> sink{ctx};
    if (!ctx.fileRecords || !scanner.Info()) return scanner.ParseInto(sink, 0);
    const SmfScanInfo& info = *scanner.Info();
    const uint32_t fileTracks = scanner.FileTrackCount();
    // The tables by track are read no more for a track once the parse is past it: their pages go
    // as the image's do, or a song of many small tracks would hold them all beside its records.
    CImagePages chunkPages(reinterpret_cast<const uint8_t*>(info.chunks), sizeof(*info.chunks) * 2 * fileTracks);
    CImagePages recordPages(reinterpret_cast<const uint8_t*>(ctx.fileRecords), sizeof(uint32_t) * fileTracks);
    CImagePages startPages(reinterpret_cast<const uint8_t*>(ctx.trackStarts),
                           ctx.trackStarts ? sizeof(SmfTrackStart) * size_t(ctx.trackCount) : 0);
    for (uint32_t t = 0; t < fileTracks; ++t) {
        const int index = ctx.firstTrackIsOrdinary ? int(t) : int(t) - 1;
        if (index >= 0 && index < ctx.trackCount && !MakeTracksUpTo(ctx, index)) return kSmfNoMemory;
        int r = ParseTrackIntoSong(scanner, ctx, t);
        if (r != kSmfOk) return r;
        // Chunks follow one another: later tracks read nothing before the next one's first event.
        sink.Passed(info.chunks[t + 1 < fileTracks ? 2 * (t + 1) : 2 * t + 1]);
        chunkPages.ReleaseBefore(sizeof(*info.chunks) * 2 * (t + 1));
        recordPages.ReleaseBefore(sizeof(uint32_t) * (t + 1));
        if (index >= 0) startPages.ReleaseBefore(sizeof(SmfTrackStart) * size_t(index + 1));
    }
    return MakeTracksUpTo(ctx, ctx.trackCount - 1) ? kSmfOk : kSmfNoMemory;
}

int ParseTrackIntoSong(CSmfScanner& scanner, SmfLoadContext& ctx, uint32_t fileTrack, std::mutex* allocLock) {
    if (!PrepareTrackBlock(ctx, fileTrack, allocLock)) return kSmfNoMemory;
    SongSink<> sink{ctx};
    return scanner.ParseFileTrack(fileTrack, sink, 0);
}

int ParseIntoSongInOnePass(CSmfScanner& scanner, SmfLoadContext& ctx, uint32_t* fileTrack) {
    const SmfScanInfo& info = *scanner.Info();
    const uint32_t fileTracks = scanner.FileTrackCount();
    // Of the song tracks read so far: the records they ended with and their file tracks' bytes.
    uint64_t recordsMade = 0, bytesRead = 0;
    for (uint32_t t = 0; t < fileTracks; ++t) {
        *fileTrack = t;
        if (!PrepareTrackBlock(ctx, t, nullptr)) return kSmfNoMemory;
        const uint64_t bytes = uint64_t(info.chunks[2 * t + 1] - info.chunks[2 * t]);
        // A sixteenth more than the tracks before made a byte, and a little: a track that makes
        // more is mapped on in stretches as any other.
        const uint64_t expected = bytesRead ? recordsMade * bytes / bytesRead : 0;
        ctx.onePass->expectedRecords = expected ? size_t(expected + expected / 16 + 32) : 0;
        SmfTrackStats gathered{};
        ctx.onePass->gathered = &gathered;
        SongSink<true> sink{ctx};
        int r = scanner.ParseFileTrack(t, sink, 0);
        ctx.onePass->gathered = nullptr;
        if (r != kSmfOk) return ctx.onePass->outOfMemory ? kSmfNoMemory : r;
        // The first track's statistics came from its scan; the writer gave every track its channels.
        const int index = info.firstTrackIsOrdinary ? int(t) : int(t) - 1;
        CMidiTrack* const read = index >= 0 && index < ctx.trackCount ? ctx.Track(index) : nullptr;
        if (t > 0 && read) {
            CMidiTrack& track = *read;
            if (!gathered.channelMask) {
                // Note-offs alone: a track without a block, as the scan would have left it.
                track.FreeBlock();
            } else {
                if (gathered.programCount) track.m_nProgram = gathered.firstProgram;
                if (gathered.volumeSeen) track.m_nVolume = gathered.firstVolume;
                if (gathered.panSeen) track.m_nPan = gathered.firstPan;
                recordsMade += track.m_nEventCount + 1;
                bytesRead += bytes;
            }
        }
        if (read && read->HasBlock()) FitReadTrack(*read);
        sink.Passed(info.chunks[t + 1 < fileTracks ? 2 * (t + 1) : 2 * t + 1]);
    }
    DropMeterRecord(ctx);
    return kSmfOk;
}

}  // namespace qv
