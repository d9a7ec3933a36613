/*
 * Decodes Standard MIDI File bytes into an SmfFile: it checks the header, then walks each MTrk
 * chunk that the header counts. Delta times are summed into absolute ticks, running status is
 * followed, and meta and SysEx lengths are read as variable-length quantities. The first fault
 * stops decoding with a short message in error, and the events decoded up to that point are kept.
 * Matching then picks events by chunk and leading bytes.
 */
#pragma once
// A small independent decoder of Standard MIDI File bytes, to check what the writer wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::testing {

struct SmfEvent {
    int chunk;
    uint32_t tick;
    std::vector<uint8_t> bytes;  // status and data; meta and SysEx without their length field
};

struct SmfFile {
    int format = -1, tracks = 0, division = 0;
    std::vector<SmfEvent> events;
    std::string error;  // empty when the bytes are well formed

    // A negative chunk matches every chunk; for example, chunk -1 with prefix {0xB0, 7} gives
    // every channel-1 controller 7 event.
    std::vector<SmfEvent> Matching(int chunk, std::vector<uint8_t> prefix) const {
        std::vector<SmfEvent> out;
        for (const auto& e : events)
            if ((chunk < 0 || e.chunk == chunk) && e.bytes.size() >= prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), e.bytes.begin()))
                out.push_back(e);
        return out;
    }
};

inline SmfFile DecodeSmf(const std::vector<uint8_t>& b) {
    SmfFile f;
    // Reads n bytes big-endian from position at with no bounds check, so callers test the size
    // first.
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
        return v;
    };
    // 14 bytes are the 8-byte chunk prefix plus a 6-byte body, and the header length must be
    // exactly 6.
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || be(4, 4) != 6) {
        f.error = "header";
        return f;
    }
    f.format = int(be(8, 2));
    f.tracks = int(be(10, 2));
    f.division = int(be(12, 2));
    size_t pos = 14;
    for (int chunk = 0; chunk < f.tracks; ++chunk) {
        if (pos + 8 > b.size() || std::string(b.begin() + long(pos), b.begin() + long(pos) + 4) != "MTrk") {
            f.error = "chunk " + std::to_string(chunk);
            return f;
        }
        // end is one past the chunk's data; a declared length past the buffer is refused below.
        size_t end = pos + 8 + be(pos + 4, 4);
        if (end > b.size()) {
            f.error = "chunk length";
            return f;
        }
        pos += 8;
        uint32_t tick = 0;
        uint8_t running = 0;
        bool ended = false;
        // Seven bits are taken per byte while the top bit is set, so 0x81 0x00 gives 128; reading
        // stops at end, which leaves a cut-off value partial.
        auto vlq = [&]() {
            uint32_t v = 0;
            while (pos < end) {
                uint8_t c = b[pos++];
                v = v << 7 | (c & 0x7F);
                if (!(c & 0x80)) break;
            }
            return v;
        };
        while (pos < end && !ended) {
            tick += vlq();
            // A delta time with no event after it leaves the loop with ended still false, which
            // gives the end-of-track error.
            if (pos >= end) break;
            SmfEvent e{chunk, tick, {}};
            uint8_t s = b[pos];
            // A byte below 0x80 is data, so the last channel status is reused and the byte is not
            // consumed.
            if (s < 0x80) {
                s = running;
            } else {
                ++pos;
            }
            e.bytes.push_back(s);
            size_t n;
            // A meta event is a type byte followed by a length; type 0x2F ends the track.
            if (s == 0xFF) {
                e.bytes.push_back(b[pos++]);
                n = vlq();
                ended = e.bytes[1] == 0x2F;
            } else if (s == 0xF0 || s == 0xF7) {
                n = vlq();
            } else {
                running = s;
                // Only channel messages set running status. Program change (0xC0) and channel
                // pressure (0xD0) carry one data byte, and the rest carry two.
                n = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2;
            }
            if (pos + n > end) {
                f.error = "event past chunk";
                return f;
            }
            e.bytes.insert(e.bytes.end(), b.begin() + long(pos), b.begin() + long(pos + n));
            pos += n;
            f.events.push_back(e);
        }
        // The end of track must fall exactly at the chunk's end, so bytes left over after it are
        // refused.
        if (!ended || pos != end) {
            f.error = "no end of track in chunk " + std::to_string(chunk);
            return f;
        }
    }
    return f;
}

}  // namespace qv::testing
