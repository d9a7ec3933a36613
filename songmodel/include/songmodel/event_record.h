#pragma once
// The 8-byte event record every track block (and every plug-in buffer) is made of.
//
// bytes 0-2 time (24-bit LE); byte 3 kind: < 0x80 note key, 0x80..0xEF channel status, 0xFF special
// (byte 4 says which). Header-only so that the converter kit shares the one layout.
#include <cstdint>

namespace qv {

constexpr uint32_t kMaxTick = 0xFFFFFF;

enum SpecialKind : uint8_t {
    kSpecialEnd = 0xFF,
    kSpecialMarker = 0xFE,
    kSpecialTempo = 0xFD,
    kSpecialDeleted = 0xFC,
    kSpecialSysex = 0xF0,
};

struct EventRecord {
    uint8_t b[8];

    uint32_t Time() const { return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16); }
    // Stores a tick, clamped to 24 bits.
    void SetTime(uint64_t t) {
        if (t > kMaxTick) t = kMaxTick;
        b[0] = uint8_t(t);
        b[1] = uint8_t(t >> 8);
        b[2] = uint8_t(t >> 16);
    }
    uint8_t Kind() const { return b[3]; }

    bool IsNote() const { return b[3] < 0x80; }
    bool IsChannelMessage() const { return b[3] >= 0x80 && b[3] <= 0xEF; }
    bool IsSpecial() const { return b[3] == 0xFF; }
    bool IsSpecial(uint8_t kind) const { return b[3] == 0xFF && b[4] == kind; }
    bool IsEnd() const { return IsSpecial(kSpecialEnd); }
    bool IsMarker() const { return IsSpecial(kSpecialMarker); }
    bool IsTempo() const { return IsSpecial(kSpecialTempo); }
    bool IsDeleted() const { return IsSpecial(kSpecialDeleted); }
    bool IsSysexRef() const { return IsSpecial(kSpecialSysex); }
    bool IsController() const { return (b[3] & 0xF0) == 0xB0; }
    bool IsController(uint8_t number) const { return IsController() && b[4] == number; }

    // Notes.
    uint8_t Key() const { return b[3]; }
    uint8_t Velocity() const { return b[4]; }
    uint16_t Duration() const { return uint16_t(b[5] | (b[6] << 8)); }
    // Stores a duration, clamped to 0..65535.
    void SetDuration(int64_t d) {
        if (d < 0) d = 0;
        if (d > 0xFFFF) d = 0xFFFF;
        b[5] = uint8_t(d);
        b[6] = uint8_t(d >> 8);
    }
    uint8_t NoteChannel() const { return b[7] & 0x0F; }
    uint8_t TreatmentLevel() const { return b[7] >> 4; }
    // The byte setters store what they are given: the caller has narrowed the value already.
    void SetKey(uint8_t key) { b[3] = key; }
    void SetVelocity(uint8_t velocity) { b[4] = velocity; }
    // Keeps the channel nibble; the level's low four bits go above it.
    void SetTreatmentLevel(uint8_t level) { b[7] = uint8_t(level << 4 | (b[7] & 0x0F)); }
    void ClearTreatmentLevel() { b[7] &= 0x0F; }
    // Time + duration for a note, the time for anything else.
    uint32_t EndTime() const { return IsNote() ? Time() + Duration() : Time(); }

    // Channel messages.
    uint8_t Status() const { return b[3]; }
    uint8_t StatusType() const { return b[3] & 0xF0; }
    uint8_t Channel() const { return b[3] & 0x0F; }
    uint8_t Data1() const { return b[4]; }
    uint8_t Data2() const { return b[5]; }
    void SetData1(uint8_t v) { b[4] = v; }
    void SetData2(uint8_t v) { b[5] = v; }

    // Specials.
    uint8_t Bpm() const { return b[5]; }
    bool MarkerIsEnd() const { return b[5] != 0; }
    void SetBpm(uint8_t bpm) { b[5] = bpm; }
    void SetMarkerEnd(bool isEnd) { b[5] = isEnd ? 1 : 0; }
    uint32_t SysexOffset() const { return b[5] | (uint32_t(b[6]) << 8) | (uint32_t(b[7]) << 16); }

    void MarkDeleted() {
        b[3] = 0xFF;
        b[4] = kSpecialDeleted;
    }

    static EventRecord Note(uint32_t time, uint8_t key, uint8_t velocity, uint32_t duration, uint8_t channel) {
        EventRecord r{};
        r.SetTime(time);
        r.b[3] = key & 0x7F;
        r.b[4] = velocity;
        r.SetDuration(duration);
        r.b[7] = channel & 0x0F;
        return r;
    }
    static EventRecord ChannelMessage(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
        EventRecord r{};
        r.SetTime(time);
        r.b[3] = status;
        r.b[4] = data1;
        r.b[5] = data2;
        return r;
    }
    static EventRecord Special(uint32_t time, uint8_t kind, uint8_t b5 = 0, uint8_t b6 = 0, uint8_t b7 = 0) {
        EventRecord r{};
        r.SetTime(time);
        r.b[3] = 0xFF;
        r.b[4] = kind;
        r.b[5] = b5;
        r.b[6] = b6;
        r.b[7] = b7;
        return r;
    }
    static EventRecord End(uint32_t time) { return Special(time, kSpecialEnd); }
    static EventRecord Marker(uint32_t time, bool isEnd, uint8_t channel) {
        return Special(time, kSpecialMarker, isEnd ? 1 : 0, 0, channel & 0x0F);
    }
    static EventRecord Tempo(uint32_t time, uint8_t bpm) { return Special(time, kSpecialTempo, bpm); }
    static EventRecord SysexRef(uint32_t time, uint32_t offset) {
        return Special(time, kSpecialSysex, uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16));
    }

    friend bool operator==(const EventRecord& a, const EventRecord& c) {
        for (int i = 0; i < 8; ++i)
            if (a.b[i] != c.b[i]) return false;
        return true;
    }
};
static_assert(sizeof(EventRecord) == 8, "event records are 8 bytes");

// Classes at equal time in the track order (0 phrase marker .. 12 end record) by byte: a special
// record's by its special kind, a controller's by its number. Tables rather than chains of
// comparisons, since the walks that order records ask it of nearly every record.
struct TrackClassTables {
    uint8_t special[256], controller[256];
};
inline constexpr TrackClassTables kTrackClasses = [] {
    TrackClassTables t{};
    for (int i = 0; i < 256; ++i) t.special[i] = t.controller[i] = 10;
    t.special[kSpecialMarker] = 0;
    t.special[kSpecialSysex] = 1;
    t.special[kSpecialTempo] = 2;
    t.special[kSpecialEnd] = 12;
    t.controller[0] = 4;
    t.controller[32] = 5;
    t.controller[99] = t.controller[101] = 6;
    t.controller[98] = t.controller[100] = 7;
    t.controller[6] = 8;
    t.controller[38] = 9;
    return t;
}();

// Class of a record at equal time in the track order: a note of velocity 0 3, any other 11.
inline int TrackEventClass(const EventRecord& r) {
    if (r.IsNote()) return r.Velocity() == 0 ? 3 : 11;
    if (r.IsSpecial()) return kTrackClasses.special[r.b[4]];
    return r.IsController() ? kTrackClasses.controller[r.b[4]] : 10;
}

// Strict-weak-order form of the track order: negative, 0 or positive like a qsort comparator.
inline int CompareTrackEvents(const EventRecord& a, const EventRecord& c) {
    uint32_t ta = a.Time(), tc = c.Time();
    if (ta != tc) return ta < tc ? -1 : 1;
    int ca = TrackEventClass(a), cc = TrackEventClass(c);
    if ((ca == 4 || ca == 5) && (cc == 4 || cc == 5)) {
        int cha = a.Channel(), chc = c.Channel();
        if (cha != chc) return cha < chc ? -1 : 1;
    }
    if (ca != cc) return ca < cc ? -1 : 1;
    if (ca == 1) {
        uint32_t oa = a.SysexOffset(), oc = c.SysexOffset();
        if (oa != oc) return oa < oc ? -1 : 1;
    }
    return 0;
}

}  // namespace qv
