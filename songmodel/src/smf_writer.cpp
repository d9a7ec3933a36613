// The Standard MIDI File writer: the song back into the bytes the reader makes it from.
#include <algorithm>
#include <cstring>
#include <new>

#include "songmodel/smf_writer.h"

namespace qv {

namespace {

// Rank of an event among those at one tick. Note-offs come before note-ons so that a note ending
// where the next one of its key starts is closed first; the track's name precedes its other texts.
enum Rank : uint8_t { kRankName, kRankText, kRankMeter, kRankTempo, kRankSysex, kRankNoteOff, kRankChannel, kRankNoteOn };

struct OutEvent {
    uint32_t tick;
    uint8_t rank;
    uint32_t seq;    // keeps the track order within one rank
    uint32_t start;  // bytes of the event (status on) in the shared byte pool
    uint32_t size;
};

class ChunkBuilder {
public:
    void Add(uint32_t tick, uint8_t rank, std::initializer_list<uint8_t> bytes) {
        Add(tick, rank, bytes.begin(), bytes.size());
    }
    void Add(uint32_t tick, uint8_t rank, const uint8_t* bytes, size_t size) {
        m_Events.push_back({tick, rank, uint32_t(m_Events.size()), uint32_t(m_Pool.size()), uint32_t(size)});
        m_Pool.insert(m_Pool.end(), bytes, bytes + size);
        m_nLast = std::max(m_nLast, tick);
    }
    // A meta or SysEx event: its leading bytes, a length and the data.
    void AddWithLength(uint32_t tick, uint8_t rank, std::initializer_list<uint8_t> lead, const uint8_t* data,
                       size_t size, bool appendF7 = false) {
        std::vector<uint8_t> e(lead);
        PutVlq(&e, uint32_t(size + (appendF7 ? 1 : 0)));
        e.insert(e.end(), data, data + size);
        if (appendF7) e.push_back(0xF7);
        Add(tick, rank, e.data(), e.size());
    }
    uint32_t LastTick() const { return m_nLast; }

    // Appends the "MTrk" chunk, ending the track at endTick or at its last event if later.
    void WriteChunk(std::vector<uint8_t>* out, uint32_t endTick) {
        std::stable_sort(m_Events.begin(), m_Events.end(), [](const OutEvent& a, const OutEvent& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            return a.rank < b.rank;
        });
        size_t head = out->size();
        out->insert(out->end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        uint32_t now = 0;
        for (const auto& e : m_Events) {
            PutVlq(out, e.tick - now);
            now = e.tick;
            out->insert(out->end(), m_Pool.begin() + e.start, m_Pool.begin() + e.start + e.size);
        }
        PutVlq(out, std::max(endTick, now) - now);
        out->insert(out->end(), {0xFF, 0x2F, 0x00});
        size_t length = out->size() - head - 8;
        for (int i = 0; i < 4; ++i) (*out)[head + 4 + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    }

    static void PutVlq(std::vector<uint8_t>* out, uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = uint8_t(v & 0x7F);
        while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n) out->push_back(buf[--n]);
    }

private:
    std::vector<OutEvent> m_Events;
    std::vector<uint8_t> m_Pool;
    uint32_t m_nLast = 0;
};

uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const EventRecord* Records(const CMidiTrack* t) {
    return t && t->HasBlock() && qv::mem::Size(t->m_hBlock) >= (size_t(t->m_nEventCount) + 1) * sizeof(EventRecord)
               ? static_cast<const EventRecord*>(t->m_hBlock->data)
               : nullptr;
}

uint32_t EndTime(const CMidiTrack* t) {
    const EventRecord* r = Records(t);
    return r ? r[t->m_nEventCount].Time() : 0;
}

class SmfWriter {
public:
    explicit SmfWriter(const CSong& song) : m_song(song) {}

    void Write(std::vector<uint8_t>* out) {
        bool format0 = m_song.m_nFormat == 0;
        int maxIndex = -1;
        for (const auto& t : m_song.m_Tracks) maxIndex = std::max(maxIndex, t->m_nIndex);
        // Format 1 keeps a track's index as its chunk number, so a missing index gets an empty chunk.
        int chunks = format0 ? 1 : 1 + std::max(0, maxIndex + 1);
        int division = std::clamp(m_song.m_nDivision, 1, 0x7FFF);
        out->insert(out->end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format0 ? 0 : 1), uint8_t(chunks >> 8),
                                 uint8_t(chunks), uint8_t(division >> 8), uint8_t(division)});

        ChunkBuilder conductor;
        AddConductor(&conductor);
        AddTexts(&conductor, -1, format0);
        uint32_t length = uint32_t(std::max(0, m_song.m_nLength));
        if (format0) {
            uint32_t end = 0;
            for (const auto& t : m_song.m_Tracks) {
                AddTrackEvents(&conductor, *t, t->m_nIndex);
                end = std::max(end, EndTime(t.get()));
            }
            // The channel tracks all end where the one track ends; the length comes out the same
            // as long as that end lies in the song's last measure.
            long tpm = m_song.TicksPerMeasure();
            end = std::max(end, conductor.LastTick());
            if (tpm <= 0 || RoundUp(end, tpm) != length) end = std::max(end, length);
            conductor.WriteChunk(out, end);
            return;
        }
        conductor.WriteChunk(out, length);
        for (int index = 0; index < chunks - 1; ++index) {
            ChunkBuilder chunk;
            const CMidiTrack* t = m_song.GetTrack(index);
            TextsWritten texts = AddTexts(&chunk, index, false);
            AddName(&chunk, t, texts);
            if (t) AddTrackEvents(&chunk, *t, -1);
            chunk.WriteChunk(out, EndTime(t));
        }
    }

private:
    static uint32_t RoundUp(uint32_t t, long tpm) {
        return t % uint32_t(tpm) ? (t / uint32_t(tpm) + 1) * uint32_t(tpm) : t;
    }

    void AddConductor(ChunkBuilder* c) {
        uint8_t num = uint8_t(std::clamp(m_song.m_nNumerator, 0, 255));
        uint8_t pow = uint8_t(std::clamp(m_song.m_nDenomPower, 0, 255));
        c->Add(0, kRankMeter, {0xFF, 0x58, 0x04, num, pow, 24, 8});
        const CMidiTrack* t = m_song.m_pConductor.get();
        const EventRecord* r = Records(t);
        if (!r) return;
        for (uint32_t i = 0; i < t->m_nEventCount; ++i) {
            if (r[i].IsTempo()) {
                // 60,000,000 / bpm reads back as the same bpm; below 4 bpm it would not fit
                // 24 bits, and 0 has no tempo at all: both take the slowest tempo a file holds.
                uint32_t bpm = r[i].Bpm();
                uint32_t us = bpm >= 4 ? 60000000u / bpm : 0xFFFFFFu;
                c->Add(r[i].Time(), kRankTempo, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
            } else if (r[i].IsSysexRef()) {
                AddSysex(c, r[i].Time(), r[i].SysexOffset());
            }
        }
    }

    // The record's bytes as they came: an 0xF0 message (ended or not), or an 0xF7 escape.
    void AddSysex(ChunkBuilder* c, uint32_t tick, uint32_t offset) {
        if (!m_song.m_hSysex) return;
        const uint8_t* block = static_cast<const uint8_t*>(m_song.m_hSysex->data);
        size_t size = qv::mem::Size(m_song.m_hSysex);
        if (offset > size || size - offset < 8) return;
        uint32_t len = Get32(block + offset + 4);
        uint8_t status = block[offset + 8];
        if (len < 1 || len > size - offset - 8 || (status != 0xF0 && status != 0xF7)) return;
        c->AddWithLength(tick, kRankSysex, {status}, block + offset + 9, len - 1);
    }

    // Meta type of text record i; unknown types keep the reader's defaults.
    uint8_t TextType(int i, uint8_t unknown) const {
        uint8_t type = size_t(i) < m_song.m_TextTypes.size() ? m_song.m_TextTypes[size_t(i)] : 0;
        return type >= 0x01 && type <= 0x0F ? type : unknown;
    }

    struct TextsWritten {
        uint32_t first = kMaxTick;  // the earliest tick written
        uint8_t nameType = 0x03;    // meta type of the track's name
    };

    // Texts of one track index (-1: the conductor's, and those of tracks past the last one), the
    // track's name left out.
    TextsWritten AddTexts(ChunkBuilder* c, int index, bool allTracks) {
        TextsWritten written;
        if (!m_song.m_hText) return written;
        const uint8_t* block = static_cast<const uint8_t*>(m_song.m_hText->data);
        size_t size = qv::mem::Size(m_song.m_hText);
        const CMidiTrack* owner = index >= 0 ? m_song.GetTrack(index) : nullptr;
        uint32_t nameOffset = owner ? owner->m_nNameOffset : 0;
        int last = m_song.m_Tracks.empty() ? -1 : m_song.m_Tracks.back()->m_nIndex;
        size_t off = 0;
        for (int i = 0; i < m_song.m_nTextCount && size - off >= 9; ++i) {
            uint32_t tick = Get32(block + off);
            int32_t track = int32_t(Get32(block + off + 4));
            const uint8_t* text = block + off + 8;
            size_t len = TextLength(text, size - off - 8);
            bool mine = allTracks || track == index || (index == -1 && (track < -1 || track > last));
            if (off + 8 == nameOffset) {
                written.nameType = TextType(i, 0x03);
            } else if (mine) {
                c->AddWithLength(tick, kRankText, {0xFF, TextType(i, 0x01)}, text, len);
                written.first = std::min(written.first, tick);
            }
            off += 8 + len + 1;
        }
        return written;
    }

    static size_t TextLength(const uint8_t* text, size_t room) {
        const void* nul = std::memchr(text, 0, room);
        return nul ? size_t(static_cast<const uint8_t*>(nul) - text) : room;
    }

    // The name is what the reader takes as the track's first text: no other text may come before.
    void AddName(ChunkBuilder* c, const CMidiTrack* t, const TextsWritten& texts) {
        if (!t || !t->m_nNameOffset || !m_song.m_hText) return;
        size_t size = qv::mem::Size(m_song.m_hText);
        if (t->m_nNameOffset < 8 || t->m_nNameOffset >= size) return;
        const uint8_t* text = static_cast<const uint8_t*>(m_song.m_hText->data) + t->m_nNameOffset;
        size_t len = TextLength(text, size - t->m_nNameOffset);
        c->AddWithLength(std::min(Get32(text - 8), texts.first), kRankName, {0xFF, texts.nameType}, text, len);
    }

    // markerChannel >= 0 (format 0) puts phrase markers on the channel that the track is read back
    // from, whatever channel they were made on.
    void AddTrackEvents(ChunkBuilder* c, const CMidiTrack& t, int markerChannel) {
        const EventRecord* r = Records(&t);
        if (!r) return;
        uint8_t phrase = g_byPhraseCtrl & 0x7F;
        for (uint32_t i = 0; i < t.m_nEventCount; ++i) {
            const EventRecord& e = r[i];
            uint32_t tick = e.Time();
            if (e.IsNote()) {
                if (e.Duration() == 0) continue;  // on and off at one tick read back as no note
                uint8_t ch = e.NoteChannel(), key = e.Key() & 0x7F;
                // Velocity 0 would read back as a note-off and the note would be lost.
                uint8_t vel = uint8_t(std::max(1, e.Velocity() & 0x7F));
                c->Add(tick, kRankNoteOn, {uint8_t(0x90 | ch), key, vel});
                c->Add(tick + e.Duration(), kRankNoteOff, {uint8_t(0x80 | ch), key, 0});
            } else if (e.IsChannelMessage()) {
                uint8_t type = e.StatusType();
                if (type < 0xA0) continue;  // note messages live only as notes
                if (type == 0xC0 || type == 0xD0)
                    c->Add(tick, kRankChannel, {e.Status(), uint8_t(e.Data1() & 0x7F)});
                else
                    c->Add(tick, kRankChannel, {e.Status(), uint8_t(e.Data1() & 0x7F), uint8_t(e.Data2() & 0x7F)});
            } else if (e.IsMarker()) {
                uint8_t ch = markerChannel >= 0 && markerChannel <= 15 ? uint8_t(markerChannel) : e.b[7] & 0x0F;
                c->Add(tick, kRankChannel, {uint8_t(0xB0 | ch), phrase, uint8_t(e.MarkerIsEnd() ? 127 : 0)});
            }
        }
    }

    const CSong& m_song;
};

}  // namespace

int SmfMaxTrackRows() { return 0xFFFF - 1; }

uint32_t SmfSavedEnd(const CSong& song) {
    uint64_t end = uint64_t(std::max(0, song.m_nLength));
    auto raise = [&end](uint64_t t) { end = std::max(end, t); };
    auto scan = [&raise](const CMidiTrack* t) {
        const EventRecord* r = Records(t);
        if (!r) return;
        for (uint32_t i = 0; i <= t->m_nEventCount; ++i)
            raise(uint64_t(r[i].Time()) + (r[i].IsNote() ? r[i].Duration() : 0));
    };
    scan(song.m_pConductor.get());
    for (const auto& t : song.m_Tracks) scan(t.get());
    if (song.m_hText) {
        const uint8_t* block = static_cast<const uint8_t*>(song.m_hText->data);
        size_t size = qv::mem::Size(song.m_hText), off = 0;
        for (int i = 0; i < song.m_nTextCount && size - off >= 9; ++i) {
            raise(Get32(block + off));
            const void* nul = std::memchr(block + off + 8, 0, size - off - 8);
            if (!nul) break;
            off = size_t(static_cast<const uint8_t*>(nul) - block) + 1;
        }
    }
    return uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}

bool BuildSmfImage(const CSong& song, std::vector<uint8_t>* out) {
    out->clear();
    if (song.m_nFormat != 0 && song.GetInfo(kInfoRows) > SmfMaxTrackRows()) return false;
    try {
        SmfWriter(song).Write(out);
    } catch (const std::bad_alloc&) {
        out->clear();
        out->shrink_to_fit();
        return false;
    }
    return true;
}

}  // namespace qv
