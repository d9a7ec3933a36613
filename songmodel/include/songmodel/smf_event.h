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

// A variable-length number of at most 4 bytes. False when it runs past the end or is longer.
bool ReadVarLen(SmfTrackCursor& c, uint32_t* value);

// Reads the next delta, rescales it to the target division and advances the cursor's time.
bool ReadDeltaTime(SmfTrackCursor& c);

enum SmfParseResult { kSmfEventOk = 0, kSmfEventBad = 1 };

// Classifies the event at the cursor (after its delta) and moves past it. The event's time is
// the cursor's time. kSmfEventBad for data that runs past the chunk, a data byte with no running
// status, a data byte with the high bit set, or a meta event too short for its kind.
int ParseSmfEvent(SmfTrackCursor& c, SmfEvent* ev);

}  // namespace qv
