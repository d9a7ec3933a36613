/*
 * Builds single event records for test tables and prints them. Note adds a treatment level to the
 * model's note. Ctrl, Program and both bend forms build channel messages whose status byte is the
 * message type ORed with the low 4 bits of channel. Bend stores a 9-bit value through the
 * converters' writer, while Bend14 encodes an absolute 14-bit wheel value relative to the wheel
 * centre. Describe turns a record into one line of text and a list into indented lines; PrintTo
 * and the harness's failure messages use them.
 */
#include "convkit/testing/records.h"

#include <cstdio>

#include "convkit/pitch_bend.h"
#include "songmodel/wheel_codec.h"

namespace qv::convtest {

EventRecord Note(uint32_t t, uint8_t key, uint8_t velocity, uint32_t duration, uint8_t channel, uint8_t level) {
    EventRecord r = EventRecord::Note(t, key, velocity, duration, channel);
    r.SetTreatmentLevel(level);
    return r;
}

EventRecord Ctrl(uint32_t t, uint8_t number, uint8_t value, uint8_t channel) {
    // Masking keeps the channel in the status byte's low nibble: channel 17 becomes 1, giving
    // 0xB1.
    return EventRecord::ChannelMessage(t, uint8_t(0xB0 | (channel & 0x0F)), number, value);
}

EventRecord Bend(uint32_t t, int value9, uint8_t channel) {
    // The data bytes start at 0 and are then written by WriteBend from value9.
    EventRecord r = EventRecord::ChannelMessage(t, uint8_t(0xE0 | (channel & 0x0F)), 0, 0);
    qv::conv::WriteBend(r, value9);
    return r;
}

EventRecord Bend14(uint32_t t, int value14, uint8_t channel) {
    EventRecord r = EventRecord::ChannelMessage(t, uint8_t(0xE0 | (channel & 0x0F)), 0, 0);
    // value14 is absolute, so subtracting kWheelCentre gives the signed offset that EncodeWheel14
    // takes.
    qv::EncodeWheel14(r, value14 - qv::kWheelCentre);
    return r;
}

EventRecord Tempo(uint32_t t, uint8_t bpm) { return EventRecord::Tempo(t, bpm); }
EventRecord Marker(uint32_t t, bool isEnd) { return EventRecord::Special(t, qv::kSpecialMarker, isEnd ? 1 : 0); }
EventRecord Program(uint32_t t, uint8_t program, uint8_t channel) {
    return EventRecord::ChannelMessage(t, uint8_t(0xC0 | (channel & 0x0F)), program, 0);
}
EventRecord End(uint32_t t) { return EventRecord::End(t); }

std::string Describe(const EventRecord& r) {
    // snprintf cuts a longer line at 95 characters rather than writing past the buffer.
    char s[96];
    const unsigned t = r.Time();
    // The kinds are tested in this order, so a record that matches several is printed as the first
    // one. A bend is recognised by status 0xE0 alone, and anything unrecognised shows its tick and
    // raw bytes 3 to 7.
    if (r.IsNote())
        std::snprintf(s, sizeof s, "Note(%u, key %u, vel %u, dur %u, ch %u, level %u)", t, r.Key(), r.Velocity(),
                      r.Duration(), r.NoteChannel(), r.TreatmentLevel());
    else if (r.IsController())
        std::snprintf(s, sizeof s, "Ctrl(%u, #%u = %u, ch %u)", t, r.Data1(), r.Data2(), r.Channel());
    else if (r.StatusType() == 0xE0)
        std::snprintf(s, sizeof s, "Bend(%u, %d [%02X %02X], ch %u)", t, qv::conv::ReadBend(r), r.b[4], r.b[5],
                      r.Channel());
    else if (r.IsTempo()) std::snprintf(s, sizeof s, "Tempo(%u, %u)", t, r.Bpm());
    else if (r.IsMarker()) std::snprintf(s, sizeof s, "Marker(%u, %s)", t, r.MarkerIsEnd() ? "end" : "begin");
    else if (r.IsEnd()) std::snprintf(s, sizeof s, "End(%u)", t);
    else if (r.IsDeleted()) std::snprintf(s, sizeof s, "Deleted(%u)", t);
    else
        std::snprintf(s, sizeof s, "Record(%u: %02X %02X %02X %02X %02X)", t, r.b[3], r.b[4], r.b[5], r.b[6], r.b[7]);
    return s;
}

std::string Describe(const std::vector<EventRecord>& records) {
    std::string s;
    for (const EventRecord& r : records) s += "  " + Describe(r) + "\n";
    return s;
}

}  // namespace qv::convtest
