/*
 * Collects event records and SysEx messages; Build then sorts them and packs each record as 8
 * bytes, a little-endian tick and four more bytes. The SysEx block follows, and each of its
 * entries holds a tick, a length and the message. A SysEx record holds 0xF0 and the low 24 bits of
 * its entry's offset from the start of the image.
 */
#pragma once
// Builds playback images for tests, laid out as the editor lays them out.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::seq::testing {

class ImageBuilder {
public:
    ImageBuilder& Event(uint32_t tick, uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        // A sysex of -1 marks a record with no SysEx entry.
        m_recs.push_back({tick, status, d1, d2, 0, -1});
        return *this;
    }
    ImageBuilder& Tempo(uint32_t tick, uint8_t bpm) { return Event(tick, 0xFE, bpm); }
    ImageBuilder& Note(uint32_t tick, uint32_t dur, uint8_t ch, uint8_t key, uint8_t vel) {
        Event(tick, uint8_t(0x90 | ch), key, vel);
        // The note ends with a velocity-0 note-on at tick + dur.
        return Event(tick + dur, uint8_t(0x90 | ch), key, 0);
    }
    // A SysEx message (0xF0 ... 0xF7) referenced at tick.
    ImageBuilder& SysEx(uint32_t tick, std::vector<uint8_t> msg) {
        m_recs.push_back({tick, 0xF0, 0, 0, 0, int(m_sysex.size())});
        m_sysexMsgs.push_back(std::move(msg));
        m_sysex.push_back(0);
        return *this;
    }
    ImageBuilder& End(uint32_t tick) { return Event(tick, 0xFF, 0xFF); }

    std::vector<uint8_t> Build() {
        // At one tick the order is tempo, SysEx, note-offs, other events, note-ons, then end. The
        // sort is stable, so equal ones keep their order, and a note ending where another starts
        // is released first.
        std::stable_sort(m_recs.begin(), m_recs.end(),
                         [](const Rec& a, const Rec& b) { return a.tick != b.tick ? a.tick < b.tick : Class(a) < Class(b); });
        std::vector<uint8_t> block;
        std::vector<uint32_t> offsets;
        for (size_t i = 0; i < m_sysexMsgs.size(); ++i) {
            offsets.push_back(uint32_t(block.size()));
            uint32_t tick = 0;
            for (auto& r : m_recs)
                if (r.sysex == int(i)) tick = r.tick;
            Put32(block, tick);
            Put32(block, uint32_t(m_sysexMsgs[i].size()));
            block.insert(block.end(), m_sysexMsgs[i].begin(), m_sysexMsgs[i].end());
        }
        const uint32_t recordBytes = uint32_t(8 * m_recs.size());
        std::vector<uint8_t> out;
        for (auto& r : m_recs) {
            Put32(out, r.tick);
            if (r.sysex >= 0) {
                // With 3 records recordBytes is 24, so the first entry lies at 24 and, after a
                // 6-byte message, the second lies at 24 + 8 + 6 = 38.
                uint32_t o = offsets[size_t(r.sysex)] + recordBytes;
                out.insert(out.end(), {0xF0, uint8_t(o), uint8_t(o >> 8), uint8_t(o >> 16)});
            } else {
                out.insert(out.end(), {r.status, r.d1, r.d2, 0});
            }
        }
        out.insert(out.end(), block.begin(), block.end());
        return out;
    }

private:
    struct Rec {
        uint32_t tick;
        uint8_t status, d1, d2, d3;
        int sysex;
    };
    static int Class(const Rec& r) {
        if (r.status == 0xFE) return 0;
        if (r.status == 0xF0) return 1;
        if (r.status == 0xFF) return 11;
        if ((r.status & 0xF0) == 0x90) return r.d2 ? 10 : 2;
        return 9;
    }
    static void Put32(std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
    }
    std::vector<Rec> m_recs;
    std::vector<std::vector<uint8_t>> m_sysexMsgs;
    std::vector<uint8_t> m_sysex;
};

}  // namespace qv::seq::testing
