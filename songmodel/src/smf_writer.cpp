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
    // Empties the builder for the next chunk, keeping its memory, and makes room for it once.
    void Reset(size_t events, size_t bytes) {
        m_Events.clear();
        m_Pool.clear();
        m_nLast = 0;
        m_Events.reserve(events);
        m_Pool.reserve(bytes);
    }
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
                       size_t size) {
        size_t start = m_Pool.size();
        m_Pool.insert(m_Pool.end(), lead);
        PutVlq(&m_Pool, uint32_t(size));
        m_Pool.insert(m_Pool.end(), data, data + size);
        m_Events.push_back({tick, rank, uint32_t(m_Events.size()), uint32_t(start), uint32_t(m_Pool.size() - start)});
        m_nLast = std::max(m_nLast, tick);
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

// One record of the text block.
struct TextRef {
    uint32_t tick;
    int32_t track;
    uint32_t offset;  // of its text, as a track's name offset holds it
    uint32_t length;
    uint32_t ordinal;
};

// The text block's records in order; a record without its terminator ends the walk.
std::vector<TextRef> TextRecords(const CSong& song) {
    std::vector<TextRef> texts;
    if (!song.m_hText) return texts;
    const uint8_t* block = static_cast<const uint8_t*>(song.m_hText->data);
    size_t size = qv::mem::Size(song.m_hText), off = 0;
    texts.reserve(size_t(std::max(0, song.m_nTextCount)));
    for (int i = 0; i < song.m_nTextCount && size - off >= 9; ++i) {
        const void* nul = std::memchr(block + off + 8, 0, size - off - 8);
        if (!nul) break;
        size_t len = size_t(static_cast<const uint8_t*>(nul) - (block + off + 8));
        texts.push_back({Get32(block + off), int32_t(Get32(block + off + 4)), uint32_t(off + 8), uint32_t(len),
                         uint32_t(i)});
        off += 8 + len + 1;
    }
    return texts;
}

// Records of one track and the bytes they take in a chunk, to size its buffers once.
void CountTrack(const CMidiTrack* t, size_t* events, size_t* bytes) {
    const EventRecord* r = Records(t);
    if (!r) return;
    for (uint32_t i = 0; i < t->m_nEventCount; ++i) {
        size_t n = r[i].IsNote() ? 2 : 1;
        *events += n;
        *bytes += 3 * n;
    }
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
        SortTexts(format0 ? 1 : chunks, maxIndex);
        ReserveOutput(out, chunks);
        int division = std::clamp(m_song.m_nDivision, 1, 0x7FFF);
        out->insert(out->end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format0 ? 0 : 1), uint8_t(chunks >> 8),
                                 uint8_t(chunks), uint8_t(division >> 8), uint8_t(division)});

        ChunkBuilder chunk;
        size_t events = 1 + TextsOf(0).size(), bytes = 7 + TextBytes(0);
        CountTrack(m_song.m_pConductor.get(), &events, &bytes);
        if (format0)
            for (const auto& t : m_song.m_Tracks) CountTrack(t.get(), &events, &bytes);
        chunk.Reset(events, bytes + SysexBytes());
        AddConductor(&chunk);
        AddTexts(&chunk, 0, 0);
        uint32_t length = uint32_t(std::max(0, m_song.m_nLength));
        if (format0) {
            uint32_t end = 0;
            for (const auto& t : m_song.m_Tracks) {
                AddTrackEvents(&chunk, *t, t->m_nIndex);
                end = std::max(end, EndTime(t.get()));
            }
            // The channel tracks all end where the one track ends; the length comes out the same
            // as long as that end lies in the song's last measure.
            long tpm = m_song.TicksPerMeasure();
            end = std::max(end, chunk.LastTick());
            if (tpm <= 0 || RoundUp(end, tpm) != length) end = std::max(end, length);
            chunk.WriteChunk(out, end);
            return;
        }
        chunk.WriteChunk(out, length);
        for (int index = 0; index < chunks - 1; ++index) {
            const CMidiTrack* t = m_song.GetTrack(index);
            events = TextsOf(index + 1).size();
            bytes = TextBytes(index + 1);
            CountTrack(t, &events, &bytes);
            chunk.Reset(events, bytes);
            TextsWritten texts = AddTexts(&chunk, index + 1, t ? t->m_nNameOffset : 0);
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

    // Groups the text records by the chunk they go to, keeping their order: in format 1 a text
    // goes to its track's chunk (key index + 1), and the conductor's and those of tracks past the
    // last one to the conductor (key 0); format 0 has one chunk for all.
    void SortTexts(int keys, int maxIndex) {
        m_Texts = TextRecords(m_song);
        auto key = [keys, maxIndex](const TextRef& r) {
            return keys > 1 && r.track >= 0 && r.track <= maxIndex ? size_t(r.track) + 1 : 0;
        };
        m_TextStart.assign(size_t(keys) + 1, 0);
        for (const TextRef& r : m_Texts) ++m_TextStart[key(r) + 1];
        for (size_t k = 1; k < m_TextStart.size(); ++k) m_TextStart[k] += m_TextStart[k - 1];
        std::vector<TextRef> sorted(m_Texts.size());
        std::vector<size_t> next(m_TextStart.begin(), m_TextStart.end() - 1);
        for (const TextRef& r : m_Texts) sorted[next[key(r)]++] = r;
        m_Sorted = std::move(sorted);
    }

    struct TextRange {
        const TextRef* b;
        const TextRef* e;
        const TextRef* begin() const { return b; }
        const TextRef* end() const { return e; }
        size_t size() const { return size_t(e - b); }
    };
    TextRange TextsOf(size_t key) const {
        if (key + 1 >= m_TextStart.size()) return {nullptr, nullptr};
        return {m_Sorted.data() + m_TextStart[key], m_Sorted.data() + m_TextStart[key + 1]};
    }
    size_t TextBytes(size_t key) const {
        size_t n = 0;
        for (const TextRef& r : TextsOf(key)) n += r.length + 6;
        return n;
    }
    size_t SysexBytes() const { return m_song.m_hSysex ? qv::mem::Size(m_song.m_hSysex) : 0; }

    // The whole file at one delta byte per event; only a song of long gaps grows it again.
    void ReserveOutput(std::vector<uint8_t>* out, int chunks) const {
        size_t events = 1, bytes = 14 + 12 * size_t(chunks) + 7 + SysexBytes();
        CountTrack(m_song.m_pConductor.get(), &events, &bytes);
        for (const auto& t : m_song.m_Tracks) CountTrack(t.get(), &events, &bytes);
        for (const TextRef& r : m_Texts) bytes += r.length + 6;
        out->reserve(bytes + events + m_Texts.size());
    }

    // Meta type of the text record of that ordinal; unknown types keep the reader's defaults.
    uint8_t TextType(uint32_t ordinal, uint8_t unknown) const {
        uint8_t type = ordinal < m_song.m_TextTypes.size() ? m_song.m_TextTypes[ordinal] : 0;
        return type >= 0x01 && type <= 0x0F ? type : unknown;
    }

    // Texts of one chunk, the track's name (at nameOffset) left out.
    TextsWritten AddTexts(ChunkBuilder* c, size_t key, uint32_t nameOffset) {
        TextsWritten written;
        const uint8_t* block = m_song.m_hText ? static_cast<const uint8_t*>(m_song.m_hText->data) : nullptr;
        for (const TextRef& r : TextsOf(key)) {
            if (r.offset == nameOffset) continue;
            c->AddWithLength(r.tick, kRankText, {0xFF, TextType(r.ordinal, 0x01)}, block + r.offset, r.length);
            written.first = std::min(written.first, r.tick);
        }
        // The name's record may stand anywhere in the block.
        if (nameOffset) {
            auto it = std::lower_bound(m_Texts.begin(), m_Texts.end(), nameOffset,
                                       [](const TextRef& r, uint32_t off) { return r.offset < off; });
            if (it != m_Texts.end() && it->offset == nameOffset) written.nameType = TextType(it->ordinal, 0x03);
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
    std::vector<TextRef> m_Texts;   // in block order
    std::vector<TextRef> m_Sorted;  // grouped by chunk
    std::vector<size_t> m_TextStart;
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
    for (const TextRef& r : TextRecords(song)) raise(r.tick);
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
