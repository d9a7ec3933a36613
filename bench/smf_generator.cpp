/*
 * Builds a format-1 Standard MIDI File in memory: a header chunk, a conductor chunk of tempo
 * changes with a SysEx every 64 measures, then the requested tracks of channel events drawn from a
 * fixed-seed generator. Writer appends raw, big-endian and variable-length values to the shared
 * byte vector and fills in each track chunk's length once its body is written. The events count is
 * raised for every event written.
 */
#include "smf_generator.h"

#include <cstddef>

namespace qvbench {

namespace {

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    void Byte(uint8_t b) { m_out.push_back(b); }
    // Emits 7-bit groups, most significant first, with the top bit set on every byte but the last:
    // 1920 (15 × 128) becomes 0x8F 0x00. Five bytes hold any 32-bit value.
    void VarLen(uint32_t v) {
        uint8_t tmp[5];
        int n = 0;
        tmp[n++] = v & 0x7F;
        while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n) m_out.push_back(tmp[--n]);
    }
    void Be(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) m_out.push_back(uint8_t(v >> (8 * i)));
    }
    // Starts a chunk; EndChunk fills in its length.
    size_t BeginChunk() {
        // Returns the offset just past the four length bytes, which are written as zero here.
        m_out.insert(m_out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        return m_out.size();
    }
    void EndChunk(size_t start) {
        // The length counts only the body bytes after the chunk header and is stored big-endian in
        // the four placeholder bytes.
        uint32_t len = uint32_t(m_out.size() - start);
        for (int i = 0; i < 4; ++i) m_out[start - 4 + i] = uint8_t(len >> (24 - 8 * i));
    }
    void Sysex(uint32_t delta, int length) {
        VarLen(delta);
        Byte(0xF0);
        VarLen(uint32_t(length));
        // The declared length counts the data bytes plus the closing 0xF7, so a length of 24
        // writes 23 data bytes and then 0xF7.
        for (int i = 0; i < length - 1; ++i) Byte(uint8_t(i & 0x7F));
        Byte(0xF7);
    }

private:
    std::vector<uint8_t>& m_out;
};

// Small deterministic generator so every run reads the same file.
struct Lcg {
    uint32_t s;
    // Returns the state's top 24 bits, so every value is below 2^24.
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

}  // namespace

GeneratedSmf GenerateSmf(int tracks, uint64_t events, uint32_t dense) {
    if (dense < 1) dense = 1;
    GeneratedSmf g;
    auto& out = g.bytes;
    // Reserves about 3.3 bytes per event plus 1 KiB of headroom.
    out.reserve(size_t(events * 3.3) + 1024);
    Writer w(out);
    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    w.Be(uint32_t(tracks + 1), 2);
    w.Be(480, 2);

    // Conductor: a tempo change every measure and a SysEx every 64 measures.
    uint64_t perTrack = events / uint64_t(tracks);
    // One measure per 32 × dense events of a track, plus one; 100,000 events per track at dense 1
    // give 3,126 measures.
    uint32_t measures = uint32_t(perTrack / (32 * dense)) + 1;
    size_t start = w.BeginChunk();
    for (uint32_t m = 0; m < measures; ++m) {
        // 1920 ticks is four quarters at 480 ticks per quarter; the first tempo stands at tick 0.
        w.VarLen(m ? 1920 : 0);
        w.Byte(0xFF);
        w.Byte(0x51);
        w.Byte(3);
        // Microseconds per quarter, cycling from 400000 to 595000 in steps of 5000 every 40
        // measures.
        w.Be(400000 + (m % 40) * 5000, 3);
        ++g.events;
        if (m % 64 == 0) {
            w.Sysex(0, 24);
            ++g.events;
        }
    }
    w.VarLen(0);
    w.Be(0xFF2F00, 3);
    ++g.events;
    w.EndChunk(start);

    // One generator shared by all tracks: each track differs from the others, yet every run is the
    // same.
    Lcg rng{12345};
    for (int t = 0; t < tracks; ++t) {
        uint8_t ch = uint8_t(t % 16);
        start = w.BeginChunk();
        w.VarLen(0);
        w.Byte(0xC0 | ch);
        w.Byte(uint8_t(t % 128));
        // The program change counts as event 1; the loop stops at perTrack − 1 events so that,
        // with the end-of-track event, a track holds perTrack events (two when perTrack is below
        // 2).
        uint64_t n = 1;
        // Starts at 0 in each track, so the first channel message writes its status byte.
        uint8_t running = 0;
        uint8_t held = 0;
        while (n + 1 < perTrack) {
            uint32_t r = rng.Next();
            // A quarter of the events fall at delta 0; the others are 15 to 74 ticks, divided by
            // dense.
            uint32_t delta = r % 4 == 0 ? 0 : (15 + (r >> 4) % 60) / dense;
            // Of the 16 kinds, 10 give notes, 4 controllers and 2 pitch wheel.
            uint32_t kind = (r >> 12) % 16;
            if (kind < 10) {
                // A note-on, or the release of the held key as a velocity-0 note-on.
                uint8_t key = held ? held : uint8_t(36 + (r >> 16) % 48);
                uint8_t vel = held ? 0 : uint8_t(40 + (r >> 20) % 80);
                w.VarLen(delta);
                if (running != (0x90 | ch)) w.Byte(running = uint8_t(0x90 | ch));
                w.Byte(key);
                w.Byte(vel);
                // A held key is always released by the next note event, so notes never overlap.
                held = held ? 0 : key;
            } else if (kind < 14) {
                w.VarLen(delta);
                if (running != (0xB0 | ch)) w.Byte(running = uint8_t(0xB0 | ch));
                static const uint8_t kCtrls[] = {1, 7, 10, 11, 64, 74};
                w.Byte(kCtrls[(r >> 16) % 6]);
                w.Byte(uint8_t((r >> 20) & 0x7F));
            } else {
                w.VarLen(delta);
                if (running != (0xE0 | ch)) w.Byte(running = uint8_t(0xE0 | ch));
                w.Byte(uint8_t(r & 0x7F));
                w.Byte(uint8_t((r >> 16) & 0x7F));
            }
            ++n;
        }
        w.VarLen(0);
        w.Be(0xFF2F00, 3);
        g.events += n + 1;
        w.EndChunk(start);
    }
    return g;
}

}  // namespace qvbench
