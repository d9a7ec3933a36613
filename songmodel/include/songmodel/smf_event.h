#pragma once
// Decoding one Standard MIDI File event: the bounded track cursor, delta times and the classifier.
#include <cstddef>
#include <cstdint>

#include "songmodel/event_record.h"

namespace qv {

enum SmfEventType : uint8_t {
    kSmfNoteOn = 0,       // 0x9n with velocity above 0
    kSmfNoteOff = 1,      // 0x8n, or 0x9n with velocity 0
    kSmfChannel = 2,      // 0xAn..0xEn
    kSmfSystem = 3,       // system messages that are skipped
    kSmfSysex = 4,        // 0xF0
    kSmfSysexCont = 5,    // 0xF7
    kSmfText = 6,         // meta 0x01..0x07; value2 holds the meta type
    kSmfTempo = 7,        // meta 0x51
    kSmfTimeSig = 8,      // meta 0x58
    kSmfKeySig = 9,       // meta 0x59
    kSmfMeta = 10,        // any other meta
    kSmfPort = 11,        // meta 0x21
    kSmfEndOfTrack = 12,  // meta 0x2F
    kSmfUndefined = 13,   // 0xF1, 0xF4, 0xF5, 0xF9, 0xFD
};

struct SmfEvent {
    uint64_t time = 0;    // absolute ticks; wide so that a damaged file cannot wrap
    uint8_t type = 0;     // SmfEventType
    uint8_t key = 0;      // key, or the message type (status & 0xF0) of a channel message
    uint8_t channel = 0;
    uint32_t value = 0;   // velocity, data 1, bpm, numerator, or the length of a SysEx or text
    uint8_t value2 = 0;   // data 2, the denominator power, or the meta type of a text
    uint8_t metaType = 0; // of a meta event
    uint32_t length = 0;  // of a meta event's data
    const uint8_t* data = nullptr;  // SysEx data, or a meta event's data (but a tempo's)
};

// Reads one track chunk. Every read is checked against the chunk's end, which the caller has
// already checked against the image's end.
struct SmfTrackCursor {
    const uint8_t* image = nullptr;  // start of the file, for offsets in messages
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    uint8_t running = 0;             // running status; 0 = none
    uint64_t time = 0;
    uint32_t remainder = 0;          // carried delta remainder when rescaling
    uint32_t fileDivision = 0;
    uint32_t targetDivision = 0;     // 0 = the file's own
    size_t eventOffset = 0;          // offset of the last status byte 0xF0..0xFF, from the image start

    void Start(const uint8_t* img, const uint8_t* from, const uint8_t* to, uint32_t division,
               uint32_t target) {
        image = img;
        p = from;
        end = to;
        running = 0;
        time = 0;
        remainder = 0;
        fileDivision = division;
        targetDivision = target;
    }
};

enum SmfParseResult { kSmfEventOk = 0, kSmfEventBad = 1 };

// Inline: the scan and the parse run these once per event. With kCheckEnd false the caller has
// made sure that every byte they may read lies inside the chunk.
// A variable-length number of at most 4 bytes. False when it runs past the end or is longer.
template <bool kCheckEnd = true>
inline bool ReadVarLen(SmfTrackCursor& c, uint32_t* value) {
    // Most numbers in a track are deltas of one byte.
    if ((!kCheckEnd || c.p < c.end) && !(*c.p & 0x80)) {
        *value = *c.p++;
        return true;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (kCheckEnd && c.p >= c.end) return false;
        uint8_t b = *c.p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Reads the next delta, rescales it to the target division and advances the cursor's time.
template <bool kCheckEnd = true>
inline bool ReadDeltaTime(SmfTrackCursor& c) {
    uint32_t v;
    if (!ReadVarLen<kCheckEnd>(c, &v)) return false;
    if (c.targetDivision == 0 || c.targetDivision == c.fileDivision) {
        c.time += v;
        return true;
    }
    uint64_t scaled = uint64_t(v) * c.targetDivision;
    uint64_t ticks = scaled / c.fileDivision;
    c.remainder += uint32_t(scaled % c.fileDivision);
    if (c.remainder >= c.fileDivision) {
        ++ticks;
        c.remainder -= c.fileDivision;
    }
    c.time += ticks;
    return true;
}

// A channel message as it stands in the file, before it is classified.
struct SmfChannelMessage {
    uint8_t status;  // 0x80..0xEF
    uint8_t d1;
    uint8_t d2;      // 0 for the one-byte messages 0xCn and 0xDn
};

enum SmfChannelRead { kSmfChannelOk = 0, kSmfChannelBad = 1, kSmfNotChannel = 2 };

// Reads the channel message at the cursor (after its delta), with or without its status byte.
// kSmfNotChannel leaves the cursor alone at a system, SysEx or meta status. Written with few
// branches: channel messages are nearly every event, and their kinds follow no pattern.
template <bool kCheckEnd = true>
inline int ReadChannelMessage(SmfTrackCursor& c, SmfChannelMessage* m) {
    if (kCheckEnd && c.p >= c.end) return kSmfChannelBad;
    uint8_t b = *c.p;
    if (b >= 0xF0) return kSmfNotChannel;
    // Masks rather than conditions: whether a status byte is present follows no pattern.
    uint8_t haveStatus = b >> 7;
    uint8_t status = uint8_t(c.running ^ ((b ^ c.running) & -haveStatus));
    // A data byte where no running status is in effect.
    if (!status) return kSmfChannelBad;
    const uint8_t* d = c.p + haveStatus;
    // One data byte for 0xCn and 0xDn, two for the rest: computed, not looked up, since the next
    // event's position waits on it.
    size_t need = 2 - size_t((status >> 5) == 6);
    if (kCheckEnd && size_t(c.end - d) < need) return kSmfChannelBad;
    uint8_t d1 = d[0];
    // d[need - 1] is d1 again for a one-byte message; the mask makes d2 0 then.
    uint8_t d2 = uint8_t(d[need - 1] & -uint8_t(need >> 1));
    // A data byte with the high bit set would turn a note's key into a record kind.
    if ((d1 | d2) & 0x80) return kSmfChannelBad;
    c.running = status;
    c.p = d + need;
    m->status = status;
    m->d1 = d1;
    m->d2 = d2;
    return kSmfChannelOk;
}

// A note-off is 0x8n, or 0x9n with velocity 0.
inline bool IsNoteOff(const SmfChannelMessage& m) {
    uint8_t type = m.status & 0xF0;
    // Bitwise, so that it needs no branch.
    return (type == 0x80) | ((type == 0x90) & (m.d2 == 0));
}

// The event of types 0..2 that a channel message stands for; the time is left as it is.
inline void ClassifyChannelMessage(const SmfChannelMessage& m, SmfEvent* ev) {
    uint8_t type = m.status & 0xF0;
    ev->data = nullptr;
    ev->channel = m.status & 0x0F;
    ev->key = m.d1;
    ev->value = m.d2;
    ev->value2 = 0;
    if (IsNoteOff(m)) {
        ev->type = kSmfNoteOff;
    } else if (type == 0x90) {
        ev->type = kSmfNoteOn;
    } else {
        ev->type = kSmfChannel;
        ev->key = type;
        ev->value = m.d1;
        ev->value2 = m.d2;
    }
}

namespace smf_detail {

// Length field and payload of a SysEx or meta event, bounded by the chunk.
inline bool ReadPayload(SmfTrackCursor& c, SmfEvent* ev) {
    uint32_t len;
    if (!ReadVarLen(c, &len)) return false;
    if (len > size_t(c.end - c.p)) return false;
    ev->value = len;
    ev->data = c.p;
    c.p += len;
    return true;
}

inline int ParseMeta(SmfTrackCursor& c, SmfEvent* ev) {
    if (c.p >= c.end) return kSmfEventBad;
    uint8_t kind = *c.p++;
    if (!ReadPayload(c, ev)) return kSmfEventBad;
    const uint8_t* d = ev->data;
    uint32_t len = ev->value;
    ev->metaType = kind;
    ev->length = len;
    if (kind >= 0x01 && kind <= 0x07) {
        ev->type = kSmfText;
        ev->value2 = kind;
    } else if (kind == 0x51) {
        if (len < 3) return kSmfEventBad;
        uint32_t us = (uint32_t(d[0]) << 16) | (uint32_t(d[1]) << 8) | d[2];
        // The tempo record holds one byte; 0 µs would divide by zero.
        uint32_t bpm = us ? 60000000u / us : 255;
        if (bpm > 255) bpm = 255;
        if (bpm < 1) bpm = 1;
        ev->type = kSmfTempo;
        ev->value = bpm;
        ev->data = nullptr;
    } else if (kind == 0x58) {
        if (len < 2) return kSmfEventBad;
        ev->type = kSmfTimeSig;
        ev->value = d[0];
        ev->value2 = d[1];
    } else if (kind == 0x59) {
        ev->type = kSmfKeySig;
    } else if (kind == 0x21) {
        ev->type = kSmfPort;
    } else if (kind == 0x2F) {
        ev->type = kSmfEndOfTrack;
    } else {
        ev->type = kSmfMeta;
    }
    return kSmfEventOk;
}

}  // namespace smf_detail

// Classifies the event at the cursor (after its delta) and moves past it. The event's time is
// the cursor's time. kSmfEventBad for data that runs past the chunk, a data byte with no running
// status, a data byte with the high bit set, or a meta event too short for its kind.
inline int ParseSmfEvent(SmfTrackCursor& c, SmfEvent* ev) {
    ev->time = c.time;
    ev->data = nullptr;
    ev->value = 0;
    ev->value2 = 0;
    ev->metaType = 0;
    ev->length = 0;
    SmfChannelMessage m;
    int read = ReadChannelMessage(c, &m);
    if (read == kSmfChannelBad) return kSmfEventBad;
    if (read == kSmfChannelOk) {
        ClassifyChannelMessage(m, ev);
        return kSmfEventOk;
    }
    c.eventOffset = size_t(c.p - c.image);
    uint8_t b = *c.p++;
    switch (b) {
        case 0xF0:
        case 0xF7:
            ev->type = b == 0xF0 ? kSmfSysex : kSmfSysexCont;
            return smf_detail::ReadPayload(c, ev) ? kSmfEventOk : kSmfEventBad;
        case 0xFF:
            return smf_detail::ParseMeta(c, ev);
        case 0xF2:
        case 0xF3: {
            size_t n = b == 0xF2 ? 2 : 1;
            if (n > size_t(c.end - c.p)) return kSmfEventBad;
            c.p += n;
            ev->type = kSmfSystem;
            return kSmfEventOk;
        }
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
            ev->type = kSmfSystem;
            return kSmfEventOk;
        default:
            ev->type = kSmfUndefined;
            return kSmfEventOk;
    }
}

// Whether a SysEx message is still open after this packet, so that the next 0xF7 packet continues
// it: a packet that does not end in 0xF7 leaves it open. An 0xF7 packet with no open message is
// an "escape" of its own.
inline bool SysexLeftOpen(const SmfEvent& ev, bool open) {
    if (ev.type == kSmfSysexCont && !open) return false;
    return ev.value == 0 || ev.data[ev.value - 1] != 0xF7;
}

enum SmfNextEvent {
    kSmfNextChannel = 0,
    kSmfNextOther = 1,
    kSmfNextBad = 2,
    kSmfNextTooLong = 3,
    kSmfNextEnd = 4,  // the chunk ended without an end-of-track event
};

// Reads the next delta and event of a track, for both passes. Channel messages, nearly every
// event, take the short way into m; every other event is classified into ev. kSmfNextTooLong
// when the time passes 24 bits.
// Inlined into each loop: out of line, the cursor would have to live in memory.
[[gnu::always_inline]] inline int ReadNextEvent(SmfTrackCursor& c, SmfChannelMessage* m, SmfEvent* ev) {
    // Away from the chunk's end, the longest delta (4 bytes) and the longest channel message (3)
    // cannot run past it: one test in place of one per byte.
    bool room = size_t(c.end - c.p) >= 7;
    if (!room && c.p >= c.end) return kSmfNextEnd;
    if (!(room ? ReadDeltaTime<false>(c) : ReadDeltaTime(c))) return kSmfNextBad;
    if (c.time > kMaxTick) return kSmfNextTooLong;
    int read = room ? ReadChannelMessage<false>(c, m) : ReadChannelMessage(c, m);
    if (read == kSmfChannelOk) return kSmfNextChannel;
    if (read == kSmfChannelBad) return kSmfNextBad;
    // The rare events are read on a copy: handing the cursor itself to a call would keep it in
    // memory, not in registers, for the whole loop.
    SmfTrackCursor rare = c;
    int parsed = ParseSmfEvent(rare, ev);
    c = rare;
    return parsed == kSmfEventOk ? kSmfNextOther : kSmfNextBad;
}

}  // namespace qv
