#pragma once
// Decoding one Standard MIDI File event: the bounded track cursor, delta times and the classifier.
#include <cstddef>
#include <cstdint>

namespace qv {

enum SmfEventType : uint8_t {
    kSmfNoteOn = 0,       // 0x9n with velocity above 0
    kSmfNoteOff = 1,      // 0x8n, or 0x9n with velocity 0
    kSmfChannel = 2,      // 0xAn..0xEn
    kSmfSystem = 3,       // system messages that are skipped
    kSmfSysex = 4,        // 0xF0
    kSmfSysexCont = 5,    // 0xF7
    kSmfText = 6,         // meta 0x01..0x06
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
    uint8_t value2 = 0;   // data 2 or the denominator power
    const uint8_t* data = nullptr;  // SysEx data or text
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
    size_t eventOffset = 0;          // offset of the last status byte read, from the image start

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

// Inline: the scan and the parse run these once per event.
// A variable-length number of at most 4 bytes. False when it runs past the end or is longer.
inline bool ReadVarLen(SmfTrackCursor& c, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (c.p >= c.end) return false;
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
inline bool ReadDeltaTime(SmfTrackCursor& c) {
    uint32_t v;
    if (!ReadVarLen(c, &v)) return false;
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

namespace smf_detail {

// Bytes after the status of each channel message type 0x8n..0xEn.
inline constexpr uint8_t kChannelDataBytes[8] = {2, 2, 2, 2, 1, 1, 2, 0};

inline int ParseChannel(SmfTrackCursor& c, SmfEvent* ev, uint8_t status, bool haveFirst, uint8_t first) {
    uint8_t type = status & 0xF0;
    int need = kChannelDataBytes[(type >> 4) - 8];
    uint8_t d1 = first, d2 = 0;
    if (!haveFirst) {
        if (c.p >= c.end) return kSmfEventBad;
        d1 = *c.p++;
    }
    if (need == 2) {
        if (c.p >= c.end) return kSmfEventBad;
        d2 = *c.p++;
    }
    // A data byte with the high bit set would turn a note's key into a record kind.
    if ((d1 | d2) & 0x80) return kSmfEventBad;
    ev->channel = status & 0x0F;
    if (type == 0x90 && d2 > 0) {
        ev->type = kSmfNoteOn;
        ev->key = d1;
        ev->value = d2;
    } else if (type == 0x90 || type == 0x80) {
        ev->type = kSmfNoteOff;
        ev->key = d1;
        ev->value = d2;
    } else {
        ev->type = kSmfChannel;
        ev->key = type;
        ev->value = d1;
        ev->value2 = d2;
    }
    return kSmfEventOk;
}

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
    if (kind >= 0x01 && kind <= 0x06) {
        ev->type = kSmfText;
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
        ev->data = nullptr;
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
    if (c.p >= c.end) return kSmfEventBad;
    c.eventOffset = size_t(c.p - c.image);
    uint8_t b = *c.p++;
    if (b < 0x80) {
        if (!c.running) return kSmfEventBad;
        return smf_detail::ParseChannel(c, ev, c.running, true, b);
    }
    if (b < 0xF0) {
        c.running = b;
        return smf_detail::ParseChannel(c, ev, b, false, 0);
    }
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

}  // namespace qv
