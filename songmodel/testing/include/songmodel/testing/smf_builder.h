/*
 * Builds Standard MIDI File images byte by byte for the reader tests. TrackBytes gathers one
 * track's delta-timed events through chained calls, and Smf wraps a run of tracks in an MThd
 * header followed by one MTrk chunk per track. PutVarLen writes the variable-length numbers used
 * for deltas and for meta and SysEx lengths, while PutBe writes the big-endian header fields.
 * Nothing adds an end-of-track event by itself, so a test must call End where it wants one.
 */
#pragma once
// Builds small Standard MIDI File images for the reader tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv::testing {

using Bytes = std::vector<uint8_t>;

// Fills 7-bit groups lowest first, setting the top bit on every group but the lowest, then writes
// them in reverse order; 200 becomes tmp {0x48, 0x81} and is written as 0x81 0x48, and 0 becomes a
// single 0x00. Five slots hold any 32-bit value.
inline void PutVarLen(Bytes& out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(tmp[--n]);
}

// One track's events; each call adds a delta and an event.
class TrackBytes {
public:
    // Bytes go out verbatim with no running status, so each event carries its own status byte.
    TrackBytes& Raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        PutVarLen(m_b, delta);
        m_b.insert(m_b.end(), bytes);
        return *this;
    }
    TrackBytes& On(uint32_t delta, uint8_t key, uint8_t vel = 100, uint8_t ch = 0) {
        return Raw(delta, {uint8_t(0x90 | ch), key, vel});
    }
    // A note-off is written with velocity 0.
    TrackBytes& Off(uint32_t delta, uint8_t key, uint8_t ch = 0) { return Raw(delta, {uint8_t(0x80 | ch), key, 0}); }
    TrackBytes& Cc(uint32_t delta, uint8_t num, uint8_t val, uint8_t ch = 0) {
        return Raw(delta, {uint8_t(0xB0 | ch), num, val});
    }
    TrackBytes& Meta(uint32_t delta, uint8_t kind, const Bytes& data) {
        PutVarLen(m_b, delta);
        m_b.push_back(0xFF);
        m_b.push_back(kind);
        PutVarLen(m_b, uint32_t(data.size()));
        m_b.insert(m_b.end(), data.begin(), data.end());
        return *this;
    }
    TrackBytes& Text(uint32_t delta, uint8_t kind, const std::string& s) { return Meta(delta, kind, Bytes(s.begin(), s.end())); }
    // The value is written as three big-endian bytes, so only its low 24 bits survive.
    TrackBytes& Tempo(uint32_t delta, uint32_t us) {
        return Meta(delta, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    // The two trailing bytes, 24 and 8, are fixed for every call.
    TrackBytes& TimeSig(uint32_t delta, uint8_t num, uint8_t power) { return Meta(delta, 0x58, {num, power, 24, 8}); }
    // The status byte is the caller's and the data follows its varlen length unchanged, so any
    // closing byte must be in data.
    TrackBytes& Sysex(uint32_t delta, uint8_t status, const Bytes& data) {
        PutVarLen(m_b, delta);
        m_b.push_back(status);
        PutVarLen(m_b, uint32_t(data.size()));
        m_b.insert(m_b.end(), data.begin(), data.end());
        return *this;
    }
    TrackBytes& End(uint32_t delta = 0) { return Meta(delta, 0x2F, {}); }
    const Bytes& bytes() const { return m_b; }

private:
    Bytes m_b;
};

inline void PutBe(Bytes& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// The track count is the pointer distance. Format, count and division are each cut to 16 bits, and
// each chunk's length is that track's byte count in four bytes.
inline Bytes Smf(int format, int division, const TrackBytes* first, const TrackBytes* last) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    PutBe(out, uint32_t(format), 2);
    PutBe(out, uint32_t(last - first), 2);
    PutBe(out, uint32_t(division), 2);
    for (const TrackBytes* t = first; t != last; ++t) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBe(out, uint32_t(t->bytes().size()), 4);
        out.insert(out.end(), t->bytes().begin(), t->bytes().end());
    }
    return out;
}

inline Bytes Smf(int format, int division, std::initializer_list<TrackBytes> tracks) {
    return Smf(format, division, tracks.begin(), tracks.end());
}

}  // namespace qv::testing
