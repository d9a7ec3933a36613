#pragma once
// The pitch-wheel value of a channel record: 14 bits, data 1 (byte 4) the low seven and data 2
// (byte 5) the high seven, 0x2000 the centre. Header-only beside the record layout, so that the
// host, the converter kit and the plug-ins read and write it by one rule.
#include <cstdint>

#include "songmodel/event_record.h"

namespace qv {

constexpr int kWheelCentre = 0x2000;
constexpr int kWheelRawMax = 0x3FFF;

// -8192..8191, 0 the centre; the top bit of either byte is no part of the value.
inline int DecodeWheel14(uint8_t data1, uint8_t data2) { return ((data2 & 0x7F) << 7 | (data1 & 0x7F)) - kWheelCentre; }
inline int DecodeWheel14(const EventRecord& r) { return DecodeWheel14(r.b[4], r.b[5]); }

// Stores w (0 the centre), clamped to the 14 bits.
inline void EncodeWheel14(EventRecord& r, int w) {
    int raw = w + kWheelCentre;
    raw = raw < 0 ? 0 : raw > kWheelRawMax ? kWheelRawMax : raw;
    r.b[4] = uint8_t(raw & 0x7F);
    r.b[5] = uint8_t(raw >> 7);
}

// The 9-bit form the editing works in: -256..255 in steps of 32 raw units, rounded toward minus
// infinity.
inline int DecodeWheel9(uint8_t data1, uint8_t data2) { return DecodeWheel14(data1, data2) >> 5; }
inline int DecodeWheel9(const EventRecord& r) { return DecodeWheel14(r) >> 5; }

// Stores v x 32 from the centre, clamped: 256, the top of a drawn stroke, gives the raw maximum.
inline void EncodeWheel9(EventRecord& r, int v) { EncodeWheel14(r, v * 32); }

// A pitch-wheel message on channel 0..15 with the 9-bit value v.
inline EventRecord WheelMessage(uint32_t time, int channel, int v) {
    EventRecord r = EventRecord::ChannelMessage(time, uint8_t(0xE0 | channel), 0, 0);
    EncodeWheel9(r, v);
    return r;
}

}  // namespace qv
