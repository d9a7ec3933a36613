/*
 * Decodes Standard MIDI File track bytes one event at a time through a cursor. The cursor holds
 * the read position, chunk end, running status and accumulated tick time. A caller reads a delta
 * with ReadDeltaTime, which may rescale ticks from the file's division to a target one, then calls
 * ParseSmfEvent to fill an SmfEvent and move past the event. Channel messages, SysEx, meta and
 * system bytes each take their own path, and any read past the chunk end gives kSmfEventBad.
 */
#include "songmodel/smf_event.h"

namespace qv {

// Seven bits per byte, with the high bit set on every byte but the last, at most four bytes, so at
// most 0x0FFFFFFF. For example, 0x81 0x00 gives 128. A fifth continuation byte or the chunk end
// fails.
bool ReadVarLen(SmfTrackCursor& c, uint32_t* value) {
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

bool ReadDeltaTime(SmfTrackCursor& c) {
    uint32_t v;
    if (!ReadVarLen(c, &v)) return false;
    // A target division of 0, or one equal to the file's, keeps ticks unchanged.
    if (c.targetDivision == 0 || c.targetDivision == c.fileDivision) {
        c.time += v;
        return true;
    }
    // The remainder carries lost fractions from one event to the next, so rounding does not drift.
    // Going from 480 to 96, a delta of 7 gives 1 tick with 192 left over. The second such delta
    // leaves 384. The third reaches 576, so it gets 2 ticks and keeps 96.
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

namespace {

// Bytes after the status of each channel message type 0x8n..0xEn.
constexpr uint8_t kChannelDataBytes[8] = {2, 2, 2, 2, 1, 1, 2, 0};

int ParseChannel(SmfTrackCursor& c, SmfEvent* ev, uint8_t status, bool haveFirst, uint8_t first) {
    uint8_t type = status & 0xF0;
    // Indexed by the high nibble minus 8: 0x8n to 0xBn and 0xEn take two data bytes, 0xCn and 0xDn
    // take one. Callers pass only statuses below 0xF0.
    int need = kChannelDataBytes[(type >> 4) - 8];
    uint8_t d1 = first, d2 = 0;
    // Under running status, the byte already read is the first data byte.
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
    // A note-on with velocity 0 is reported as a note-off, as the MIDI standard defines it.
    if (type == 0x90 && d2 > 0) {
        ev->type = kSmfNoteOn;
        ev->key = d1;
        ev->value = d2;
    } else if (type == 0x90 || type == 0x80) {
        ev->type = kSmfNoteOff;
        ev->key = d1;
        ev->value = d2;
    } else {
        // Other messages keep their type nibble in key and both data bytes; a one-byte message has
        // value2 0.
        ev->type = kSmfChannel;
        ev->key = type;
        ev->value = d1;
        ev->value2 = d2;
    }
    return kSmfEventOk;
}

// Length field and payload of a SysEx or meta event, bounded by the chunk.
bool ReadPayload(SmfTrackCursor& c, SmfEvent* ev) {
    uint32_t len;
    if (!ReadVarLen(c, &len)) return false;
    // The length is checked against the bytes left before c.p moves, so data always points inside
    // the chunk.
    if (len > size_t(c.end - c.p)) return false;
    ev->value = len;
    ev->data = c.p;
    c.p += len;
    return true;
}

int ParseMeta(SmfTrackCursor& c, SmfEvent* ev) {
    if (c.p >= c.end) return kSmfEventBad;
    uint8_t kind = *c.p++;
    if (!ReadPayload(c, ev)) return kSmfEventBad;
    const uint8_t* d = ev->data;
    uint32_t len = ev->value;
    if (kind >= 0x01 && kind <= 0x06) {
        ev->type = kSmfText;
    } else if (kind == 0x51) {
        if (len < 3) return kSmfEventBad;
        // Tempo is microseconds per quarter note in three big-endian bytes. For example, 500000 µs
        // gives 120 bpm, and the result is held within 1..255.
        uint32_t us = (uint32_t(d[0]) << 16) | (uint32_t(d[1]) << 8) | d[2];
        // The tempo record holds one byte; 0 µs would divide by zero.
        uint32_t bpm = us ? 60000000u / us : 255;
        if (bpm > 255) bpm = 255;
        if (bpm < 1) bpm = 1;
        ev->type = kSmfTempo;
        ev->value = bpm;
        ev->data = nullptr;
    } else if (kind == 0x58) {
        // Keeps the numerator and the power-of-two exponent of the denominator; any further bytes
        // are ignored.
        if (len < 2) return kSmfEventBad;
        ev->type = kSmfTimeSig;
        ev->value = d[0];
        ev->value2 = d[1];
        ev->data = nullptr;
    } else if (kind == 0x59) {
        // Key signature, port, text and other meta kinds keep data and value pointing at their
        // payload.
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

}  // namespace

int ParseSmfEvent(SmfTrackCursor& c, SmfEvent* ev) {
    ev->time = c.time;
    ev->data = nullptr;
    ev->value = 0;
    ev->value2 = 0;
    if (c.p >= c.end) return kSmfEventBad;
    // eventOffset is where this event starts, measured from the start of the image.
    c.eventOffset = size_t(c.p - c.image);
    uint8_t b = *c.p++;
    // A data byte here means running status: the last channel status is reused, and this byte is
    // its first data byte. With no status yet, the event fails.
    if (b < 0x80) {
        if (!c.running) return kSmfEventBad;
        return ParseChannel(c, ev, c.running, true, b);
    }
    if (b < 0xF0) {
        // Only channel statuses set running status; SysEx, meta and system bytes leave it as it
        // was.
        c.running = b;
        return ParseChannel(c, ev, b, false, 0);
    }
    switch (b) {
        case 0xF0:
        case 0xF7:
            ev->type = b == 0xF0 ? kSmfSysex : kSmfSysexCont;
            return ReadPayload(c, ev) ? kSmfEventOk : kSmfEventBad;
        case 0xFF:
            return ParseMeta(c, ev);
        case 0xF2:
        case 0xF3: {
            // Song position carries two data bytes and song select one; the other system bytes
            // listed below carry none.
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
        // Undefined status bytes consume nothing beyond the status byte itself.
        default:
            ev->type = kSmfUndefined;
            return kSmfEventOk;
    }
}

}  // namespace qv
