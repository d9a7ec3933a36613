// The Standard MIDI File writer: the song back into the bytes the reader makes it from.
#include <algorithm>
#include <cstring>
#include <new>

#include "songmodel/smf_writer.h"

namespace qv {

namespace {

// Rank of an event among those at one tick. Note-offs come before note-ons so that a note ending
// where the next one of its key starts is closed first; the track's name precedes its other texts;
// the song's meter precedes any meter change kept at its tick, so that it is read back as the meter.
// Events of one tick and rank keep the order they are made in: texts and the other kept meta events
// in block order, then tracks in the song's order and each track's records in its order.
enum Rank : uint8_t {
    kRankName,
    kRankMeter,
    kRankText,
    kRankTempo,
    kRankSysex,
    kRankNoteOff,
    kRankChannel,
    kRankNoteOn,
    kRankNone
};

// Most bytes one record takes in a chunk: a note's on and off, each a delta time and three bytes.
constexpr size_t kRecordBytes = 2 * (4 + 3);
// A meta event's delta time, status, type and length, without its data.
constexpr size_t kMetaBytes = 5 + 2 + 5;
// Once this much is made, a save hands it on before the next chunk. It is held beside the whole
// song, and writes of it cost hardly more than writes of eight times as much.
constexpr size_t kPieceBytes = size_t(1) << 15;

uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const EventRecord* Records(const CMidiTrack* t) {
    return t && t->Capacity() >= size_t(t->m_nEventCount) + 1 ? t->Records() : nullptr;
}

uint32_t EndTime(const CMidiTrack* t) {
    const EventRecord* r = Records(t);
    return r ? r[t->m_nEventCount].Time() : 0;
}

size_t RecordCount(const CMidiTrack* t) { return Records(t) ? t->m_nEventCount : 0; }

// Appends chunks to the output, each event after its delta time. The output is grown a little
// ahead of the bytes and written through a pointer, then cut to what was written when it is
// handed on or finished.
class ChunkOut {
public:
    explicit ChunkOut(std::vector<uint8_t>* out) : m_out(out), m_used(out->size()) {}

    void Begin() {
        m_head = m_used;
        uint8_t* p = Room(8);
        std::memcpy(p, "MTrk\0\0\0\0", 8);
        m_used += 8;
        m_now = 0;
    }
    void Event(uint32_t tick, uint8_t a, uint8_t b) {
        uint8_t* p = Delta(Room(5 + 2), tick);
        *p++ = a;
        *p++ = b;
        m_used = size_t(p - m_out->data());
    }
    void Event(uint32_t tick, uint8_t a, uint8_t b, uint8_t c) {
        uint8_t* p = Delta(Room(5 + 3), tick);
        *p++ = a;
        *p++ = b;
        *p++ = c;
        m_used = size_t(p - m_out->data());
    }
    // A meta or SysEx event: its leading bytes, a length and the data.
    void WithLength(uint32_t tick, std::initializer_list<uint8_t> lead, const uint8_t* data, size_t size) {
        uint8_t* p = Delta(Room(5 + lead.size() + 5 + size), tick);
        for (uint8_t byte : lead) *p++ = byte;
        p = PutVlq(p, uint32_t(size));
        if (size) std::memcpy(p, data, size);
        m_used = size_t(p + size - m_out->data());
    }
    uint32_t Now() const { return m_now; }
    // Ends the track at endTick or at its last event if later.
    void End(uint32_t endTick) {
        uint8_t* p = PutVlq(Room(5 + 3), std::max(endTick, m_now) - m_now);
        *p++ = 0xFF;
        *p++ = 0x2F;
        *p++ = 0x00;
        m_used = size_t(p - m_out->data());
        size_t length = m_used - m_head - 8;
        for (int i = 0; i < 4; ++i) (*m_out)[m_head + 4 + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    }

    size_t Size() const { return m_used; }
    size_t Capacity() const { return m_out->capacity(); }
    void Finish() { m_out->resize(m_used); }
    // Hands what was written to sink and starts again from an empty output.
    bool HandTo(const ByteSink& sink) {
        Finish();
        bool ok = m_used == 0 || sink(m_out->data(), m_used);
        m_out->clear();
        m_used = 0;
        return ok;
    }

private:
    // Where n more bytes may go.
    uint8_t* Room(size_t n) {
        // The headroom stays within what was reserved: growing past it would copy the output
        // into a block twice as large while the old one is still held.
        if (m_out->size() - m_used < n)
            m_out->resize(std::max(m_used + n, std::min(m_out->size() + kAhead, m_out->capacity())));
        return m_out->data() + m_used;
    }
    uint8_t* Delta(uint8_t* p, uint32_t tick) {
        p = PutVlq(p, tick - m_now);
        m_now = tick;
        return p;
    }
    static uint8_t* PutVlq(uint8_t* p, uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = uint8_t(v & 0x7F);
        while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n) *p++ = buf[--n];
        return p;
    }

    static constexpr size_t kAhead = 4096;
    std::vector<uint8_t>* m_out;
    size_t m_head = 0;
    size_t m_used = 0;  // bytes written; the output may be longer
    uint32_t m_now = 0;
};

// A meta event of a chunk that is not a record of a track: a text, the name, the meter.
struct MetaEvent {
    uint32_t tick;
    uint8_t rank;
    uint8_t type;
    const uint8_t* data;
    size_t size;
};

// The records of one track in time order; a track whose records are out of order walks them
// through a stably sorted index.
struct Lane {
    const EventRecord* records = nullptr;
    uint32_t count = 0;
    bool conductor = false;
    int markerChannel = -1;  // >= 0 (format 0): the channel its phrase markers are read back from
    std::vector<uint32_t> order;
    uint32_t next = 0;  // position of the next record to write

    uint32_t Index(uint32_t pos) const { return order.empty() ? pos : order[pos]; }
    const EventRecord& At(uint32_t pos) const { return records[Index(pos)]; }
    uint32_t Tick(uint32_t pos) const { return At(pos).Time(); }
};

// A note's off waiting for its tick; those of one tick go in the order of their notes.
struct PendingOff {
    uint32_t tick;
    uint32_t lane;
    uint32_t index;
    uint8_t status;
    uint8_t key;
};

bool LaterOff(const PendingOff& a, const PendingOff& b) {
    if (a.tick != b.tick) return a.tick > b.tick;
    if (a.lane != b.lane) return a.lane > b.lane;
    return a.index > b.index;
}

// The records of several lanes that share one tick, lane by lane.
struct Segment {
    uint32_t lane;
    uint32_t begin;
    uint32_t end;
};

class SmfWriter {
public:
    explicit SmfWriter(const CSong& song) : m_song(song) {}

    // Writes the file into buf. With a sink, buf holds a few chunks at a time: they are handed to
    // it as buf fills and at the end. False when the sink refused them.
    bool Write(std::vector<uint8_t>* buf, const ByteSink* sink) {
        bool format0 = m_song.m_nFormat == 0;
        int maxIndex = -1;
        for (const auto& t : m_song.m_Tracks) maxIndex = std::max(maxIndex, t->m_nIndex);
        // Format 1 keeps a track's index as its chunk number, so a missing index gets an empty chunk.
        int chunks = format0 ? 1 : 1 + std::max(0, maxIndex + 1);
        SortTexts(format0 ? 1 : chunks, maxIndex);
        ReserveOutput(buf, sink, chunks);
        int division = std::clamp(m_song.m_nDivision, 1, 0x7FFF);
        buf->insert(buf->end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format0 ? 0 : 1), uint8_t(chunks >> 8),
                                 uint8_t(chunks), uint8_t(division >> 8), uint8_t(division)});

        ChunkOut out(buf);
        uint32_t length = uint32_t(std::max(0, m_song.m_nLength));
        m_Meta.clear();
        m_Meter[0] = uint8_t(std::clamp(m_song.m_nNumerator, 0, 255));
        m_Meter[1] = uint8_t(std::clamp(m_song.m_nDenomPower, 0, 255));
        m_Meta.push_back({0, kRankMeter, 0x58, m_Meter, sizeof m_Meter});
        AddTexts(0, 0);
        m_Lanes.resize(format0 ? 1 + m_song.m_Tracks.size() : 1);
        SetLane(&m_Lanes[0], m_song.m_pConductor.get(), true, -1);
        if (format0) {
            uint32_t end = 0;
            for (size_t i = 0; i < m_song.m_Tracks.size(); ++i) {
                const CMidiTrack* t = m_song.m_Tracks[i].get();
                SetLane(&m_Lanes[i + 1], t, false, t->m_nIndex);
                end = std::max(end, EndTime(t));
            }
            WriteEvents(&out);
            // The channel tracks all end where the one track ends; the length comes out the same
            // as long as that end lies in the song's last measure.
            long tpm = m_song.TicksPerMeasure();
            end = std::max(end, out.Now());
            if (tpm <= 0 || RoundUp(end, tpm) != length) end = std::max(end, length);
            out.End(end);
            return Done(&out, sink);
        }
        WriteEvents(&out);
        out.End(length);
        for (int index = 0; index < chunks - 1; ++index) {
            const CMidiTrack* t = m_song.GetTrack(index);
            if (sink && out.Size() + ChunkBytes(size_t(index) + 1, t) > out.Capacity() && !out.HandTo(*sink))
                return false;
            m_Meta.clear();
            TextRecord name;
            const bool named = NameOf(t, size_t(index) + 1, &name);
            TextsWritten texts = AddTexts(size_t(index) + 1, named ? name.offset : 0);
            if (named) AddName(name, texts);
            SetLane(&m_Lanes[0], t, false, -1);
            WriteEvents(&out);
            out.End(EndTime(t));
        }
        return Done(&out, sink);
    }

private:
    static uint32_t RoundUp(uint32_t t, long tpm) {
        return t % uint32_t(tpm) ? (t / uint32_t(tpm) + 1) * uint32_t(tpm) : t;
    }

    static bool Done(ChunkOut* out, const ByteSink* sink) {
        if (sink) return out->HandTo(*sink);
        out->Finish();
        return true;
    }

    static void SetLane(Lane* lane, const CMidiTrack* t, bool conductor, int markerChannel) {
        lane->records = Records(t);
        lane->count = uint32_t(RecordCount(t));
        lane->conductor = conductor;
        lane->markerChannel = markerChannel;
        lane->next = 0;
        lane->order.clear();
        const EventRecord* r = lane->records;
        bool sorted = true;
        for (uint32_t i = 1; i < lane->count && sorted; ++i) sorted = r[i - 1].Time() <= r[i].Time();
        if (sorted) return;
        lane->order.resize(lane->count);
        for (uint32_t i = 0; i < lane->count; ++i) lane->order[i] = i;
        std::stable_sort(lane->order.begin(), lane->order.end(),
                         [r](uint32_t a, uint32_t b) { return r[a].Time() < r[b].Time(); });
    }

    // Starts a chunk with its meta events, its lanes' records and the offs of their notes merged
    // into time and rank order.
    void WriteEvents(ChunkOut* out) {
        out->Begin();
        std::stable_sort(m_Meta.begin(), m_Meta.end(), [](const MetaEvent& a, const MetaEvent& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            return a.rank < b.rank;
        });
        m_Offs.clear();
        m_Heads.clear();
        if (m_Lanes.size() > 1) {
            for (uint32_t l = 0; l < m_Lanes.size(); ++l)
                if (m_Lanes[l].count) m_Heads.push_back(Head(m_Lanes[l].Tick(0), l));
            std::make_heap(m_Heads.begin(), m_Heads.end(), std::greater<>());
        }
        size_t meta = 0;
        for (;;) {
            uint32_t laneTick = 0;
            bool records = NextLaneTick(&laneTick);
            if (meta == m_Meta.size() && m_Offs.empty() && !records) break;
            uint32_t now = records ? laneTick : UINT32_MAX;
            if (meta < m_Meta.size()) now = std::min(now, m_Meta[meta].tick);
            if (!m_Offs.empty()) now = std::min(now, m_Offs.front().tick);
            for (; meta < m_Meta.size() && m_Meta[meta].tick == now; ++meta) {
                const MetaEvent& m = m_Meta[meta];
                out->WithLength(now, {0xFF, m.type}, m.data, m.size);
            }
            TakeGroup(now);
            EachOfRank(kRankTempo, [&](const Lane&, uint32_t, uint32_t, const EventRecord& e) { AddTempo(out, e); });
            EachOfRank(kRankSysex, [&](const Lane&, uint32_t, uint32_t, const EventRecord& e) {
                AddSysex(out, e.Time(), e.SysexOffset());
            });
            while (!m_Offs.empty() && m_Offs.front().tick == now) {
                const PendingOff& off = m_Offs.front();
                out->Event(now, off.status, off.key, 0);
                std::pop_heap(m_Offs.begin(), m_Offs.end(), LaterOff);
                m_Offs.pop_back();
            }
            EachOfRank(kRankChannel, [&](const Lane& l, uint32_t, uint32_t, const EventRecord& e) {
                AddChannel(out, l, e);
            });
            EachOfRank(kRankNoteOn, [&](const Lane&, uint32_t lane, uint32_t index, const EventRecord& e) {
                uint8_t ch = e.NoteChannel(), key = e.Key() & 0x7F;
                // Velocity 0 would read back as a note-off and the note would be lost.
                uint8_t vel = uint8_t(std::max(1, e.Velocity() & 0x7F));
                out->Event(now, uint8_t(0x90 | ch), key, vel);
                m_Offs.push_back({now + e.Duration(), lane, index, uint8_t(0x80 | ch), key});
                std::push_heap(m_Offs.begin(), m_Offs.end(), LaterOff);
            });
        }
    }

    // The records of every lane at tick now; the heads come off in lane order, which decides
    // same-rank ties.
    void TakeGroup(uint32_t now) {
        m_Group.clear();
        m_GroupRanks = 0;
        if (m_Lanes.size() == 1) {
            TakeFromLane(0, now);
            return;
        }
        while (!m_Heads.empty() && uint32_t(m_Heads.front() >> 32) == now) {
            uint32_t l = uint32_t(m_Heads.front());
            const Lane& lane = TakeFromLane(l, now);
            if (lane.next < lane.count) {
                SinkTop(Head(lane.Tick(lane.next), l));
            } else {
                std::pop_heap(m_Heads.begin(), m_Heads.end(), std::greater<>());
                m_Heads.pop_back();
            }
        }
    }

    // Puts the later head key in place of the earliest, in one pass down the heap instead of a
    // pop and a push.
    void SinkTop(uint64_t key) {
        size_t i = 0, n = m_Heads.size();
        for (size_t c = 1; c < n; c = 2 * i + 1) {
            if (c + 1 < n && m_Heads[c + 1] < m_Heads[c]) ++c;
            if (m_Heads[c] >= key) break;
            m_Heads[i] = m_Heads[c];
            i = c;
        }
        m_Heads[i] = key;
    }

    const Lane& TakeFromLane(uint32_t l, uint32_t now) {
        Lane& lane = m_Lanes[l];
        uint32_t begin = lane.next;
        for (; lane.next < lane.count && lane.Tick(lane.next) == now; ++lane.next)
            m_GroupRanks |= 1u << RankOf(lane, lane.At(lane.next));
        if (lane.next > begin) m_Group.push_back({l, begin, lane.next});
        return lane;
    }

    // Ordered by tick, then lane, in one compare.
    static uint64_t Head(uint32_t tick, uint32_t lane) { return uint64_t(tick) << 32 | lane; }

    // The tick of the next record of any lane; a single lane needs no heap.
    bool NextLaneTick(uint32_t* tick) const {
        if (m_Lanes.size() == 1) {
            const Lane& lane = m_Lanes[0];
            if (lane.next < lane.count) *tick = lane.Tick(lane.next);
            return lane.next < lane.count;
        }
        if (!m_Heads.empty()) *tick = uint32_t(m_Heads.front() >> 32);
        return !m_Heads.empty();
    }

    template <class F>
    void EachOfRank(Rank rank, F write) {
        if (!(m_GroupRanks & (1u << rank))) return;
        for (const Segment& s : m_Group) {
            const Lane& lane = m_Lanes[s.lane];
            for (uint32_t pos = s.begin; pos < s.end; ++pos) {
                const EventRecord& e = lane.At(pos);
                if (RankOf(lane, e) == rank) write(lane, s.lane, lane.Index(pos), e);
            }
        }
    }

    static Rank RankOf(const Lane& lane, const EventRecord& e) {
        if (lane.conductor) return e.IsTempo() ? kRankTempo : e.IsSysexRef() ? kRankSysex : kRankNone;
        if (e.IsNote()) return e.Duration() ? kRankNoteOn : kRankNone;  // on and off at one tick read back as no note
        if (e.IsChannelMessage()) return e.StatusType() >= 0xA0 ? kRankChannel : kRankNone;  // notes live only as notes
        return e.IsMarker() ? kRankChannel : kRankNone;
    }

    static void AddTempo(ChunkOut* out, const EventRecord& e) {
        // 60,000,000 / bpm reads back as the same bpm; below 4 bpm it would not fit 24 bits, and 0
        // has no tempo at all: both take the slowest tempo a file holds.
        uint32_t bpm = e.Bpm();
        uint32_t us = bpm >= 4 ? 60000000u / bpm : 0xFFFFFFu;
        uint8_t data[3] = {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
        out->WithLength(e.Time(), {0xFF, 0x51}, data, 3);
    }

    // A channel message, or a phrase marker as its controller.
    static void AddChannel(ChunkOut* out, const Lane& lane, const EventRecord& e) {
        uint32_t tick = e.Time();
        if (e.IsMarker()) {
            int m = lane.markerChannel;
            uint8_t ch = m >= 0 && m <= 15 ? uint8_t(m) : e.b[7] & 0x0F;
            out->Event(tick, uint8_t(0xB0 | ch), g_byPhraseCtrl & 0x7F, uint8_t(e.MarkerIsEnd() ? 127 : 0));
        } else if (e.StatusType() == 0xC0 || e.StatusType() == 0xD0) {
            out->Event(tick, e.Status(), uint8_t(e.Data1() & 0x7F));
        } else {
            out->Event(tick, e.Status(), uint8_t(e.Data1() & 0x7F), uint8_t(e.Data2() & 0x7F));
        }
    }

    // The record's bytes as they came: an 0xF0 message (ended or not), or an 0xF7 escape.
    void AddSysex(ChunkOut* out, uint32_t tick, uint32_t offset) {
        if (!m_song.m_hSysex) return;
        const uint8_t* block = static_cast<const uint8_t*>(m_song.m_hSysex->data);
        size_t size = qv::mem::Size(m_song.m_hSysex);
        if (offset > size || size - offset < 8) return;
        uint32_t len = Get32(block + offset + 4);
        uint8_t status = block[offset + 8];
        if (len < 1 || len > size - offset - 8 || (status != 0xF0 && status != 0xF7)) return;
        out->WithLength(tick, {status}, block + offset + 9, len - 1);
    }

    struct TextsWritten {
        uint32_t first = kMaxTick;  // the earliest tick of a text written
    };

    // Groups the text records by the chunk they go to, keeping their order: in format 1 a text
    // goes to its track's chunk (key index + 1), and the conductor's and those of tracks past the
    // last one to the conductor (key 0); format 0 has one chunk for all. A block in chunk order,
    // as a read leaves it, keeps the place of every 16th record only and finds the others from
    // there; another keeps each record's place (4 bytes, where a copy of the record took 20), the
    // positions of a counting sort and each chunk's first.
    void SortTexts(int keys, int maxIndex) {
        m_nKeys = keys;
        m_nMaxIndex = maxIndex;
        m_TextAt.clear();
        m_Every.clear();
        m_TextStart.clear();
        m_Sorted.clear();
        m_Found[0] = m_Found[1] = Found{0, 0};
        m_nTexts = 0;
        size_t last = 0;
        bool inOrder = true;
        m_song.ForEachText([&](const TextRecord& r) {
            if (m_nTexts % kEvery == 0) m_Every.push_back(r.offset);
            ++m_nTexts;
            const size_t k = KeyOf(r);
            inOrder = inOrder && k >= last;
            last = k;
        });
        m_Last = {0, m_Every.empty() ? 0 : m_Every[0]};
        if (inOrder) return;
        m_Every.clear();
        m_Every.shrink_to_fit();
        m_TextAt.reserve(m_nTexts);
        m_song.ForEachText([&](const TextRecord& r) { m_TextAt.push_back(r.offset); });
        m_TextStart.assign(size_t(keys) + 1, 0);
        for (uint32_t i = 0; i < m_nTexts; ++i) ++m_TextStart[KeyOf(Text(i)) + 1];
        for (size_t k = 1; k < m_TextStart.size(); ++k) m_TextStart[k] += m_TextStart[k - 1];
        m_Sorted.resize(m_nTexts);
        for (uint32_t i = m_nTexts; i-- > 0;) m_Sorted[--m_TextStart[KeyOf(Text(i)) + 1]] = i;
        // Each start was taken down to its key's first place, which is the start of the key after.
        m_TextStart.erase(m_TextStart.begin());
        m_TextStart.push_back(m_nTexts);
    }

    size_t KeyOf(const TextRecord& r) const {
        return m_nKeys > 1 && r.track >= 0 && r.track <= m_nMaxIndex ? size_t(r.track) + 1 : 0;
    }

    // The first position whose record fails before, all those ahead of it passing it.
    template <class Before>
    uint32_t SearchTexts(Before before) const {
        uint32_t lo = 0, hi = m_nTexts;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (before(Text(mid))) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // The first position of a key's texts, or of a later key's, in a block in chunk order. The
    // chunks ask in turn, each for its own start and the next one's, so the search goes on from
    // where the last one ended when it can.
    uint32_t FirstTextOf(size_t key) const {
        for (const Found& f : m_Found)
            if (key == f.key) return f.at;
        uint32_t at;
        if (key > m_Found[1].key) {
            at = m_Found[1].at;
            while (at < m_nTexts && KeyOf(Text(at)) < key) ++at;
        } else {
            at = SearchTexts([key, this](const TextRecord& r) { return KeyOf(r) < key; });
        }
        m_Found[0] = m_Found[1];
        m_Found[1] = {key, at};
        return at;
    }

    // Offset of the bytes of the record at position i; the walk of SortTexts found each whole. In
    // chunk order, from the nearest place known: the last one asked for, or a kept one.
    uint32_t OffsetAt(uint32_t i) const {
        if (!m_TextAt.empty()) return m_TextAt[i];
        const uint8_t* block = static_cast<const uint8_t*>(m_song.m_hText->data);
        uint32_t at = i / kEvery * kEvery, off = m_Every[i / kEvery];
        if (m_Last.at <= i && m_Last.at >= at) at = m_Last.at, off = m_Last.off;
        for (; at < i; ++at) off += Get32(block + off - kTextRecordHead + 8) + 1 + kTextRecordHead;
        m_Last = {i, off};
        return off;
    }

    // The text at position i of the block.
    TextRecord Text(uint32_t i) const {
        const uint8_t* block = static_cast<const uint8_t*>(m_song.m_hText->data);
        const uint32_t off = OffsetAt(i);
        const int type = i < m_song.m_TextTypes.size() ? m_song.m_TextTypes[i] : -1;
        return {Get32(block + off - kTextRecordHead), int32_t(Get32(block + off - kTextRecordHead + 4)), off,
                Get32(block + off - kTextRecordHead + 8), type};
    }

    struct TextRange {
        const SmfWriter* writer;
        const uint32_t* sorted;  // null: the positions b..e themselves
        uint32_t b, e;
        struct Iter {
            const SmfWriter* writer;
            const uint32_t* sorted;
            uint32_t at;
            TextRecord operator*() const { return writer->Text(sorted ? sorted[at] : at); }
            Iter& operator++() {
                ++at;
                return *this;
            }
            bool operator!=(const Iter& o) const { return at != o.at; }
        };
        Iter begin() const { return {writer, sorted, b}; }
        Iter end() const { return {writer, sorted, e}; }
    };
    TextRange TextsOf(size_t key) const {
        // In chunk order a chunk's texts are found by a search: a table of 4 bytes a chunk would
        // weigh on the save of a song of many small tracks.
        if (m_Sorted.empty()) return {this, nullptr, FirstTextOf(key), FirstTextOf(key + 1)};
        if (key + 1 >= m_TextStart.size()) return {this, nullptr, 0, 0};
        return {this, m_Sorted.empty() ? nullptr : m_Sorted.data(), m_TextStart[key], m_TextStart[key + 1]};
    }
    size_t SysexBytes() const { return m_song.m_hSysex ? qv::mem::Size(m_song.m_hSysex) : 0; }

    // The most bytes the chunk of that key takes, so that its buffer is sized once; only the
    // pages it fills are ever touched.
    size_t ChunkBytes(size_t key, const CMidiTrack* t) const {
        size_t n = 8 + 8 + kMetaBytes + RecordCount(t) * kRecordBytes;  // head, end and name
        for (const TextRecord& r : TextsOf(key)) n += kMetaBytes + r.length;
        if (TextRecord name; NameOf(t, key, &name)) n += name.length;
        return n;
    }

    // The whole file, or with a sink its largest chunk, with room to spare for small ones.
    void ReserveOutput(std::vector<uint8_t>* buf, const ByteSink* sink, int chunks) const {
        size_t first = 14 + 8 + 8 + 2 * kMetaBytes + SysexBytes() + RecordCount(m_song.m_pConductor.get()) * kRecordBytes;
        for (const TextRecord& r : TextsOf(0)) first += kMetaBytes + r.length;
        if (chunks == 1)
            for (const auto& t : m_song.m_Tracks) first += RecordCount(t.get()) * kRecordBytes;
        size_t total = first, largest = first;
        for (int index = 0; index < chunks - 1; ++index) {
            size_t n = ChunkBytes(size_t(index) + 1, m_song.GetTrack(index));
            total += n;
            largest = std::max(largest, n);
        }
        buf->reserve(sink ? std::max(largest, kPieceBytes) : total);
    }

    // Meta type of a record; a text of unknown type takes the reader's default.
    static uint8_t TypeOf(const TextRecord& r, uint8_t unknown) { return r.type < 0 ? unknown : uint8_t(r.type); }

    // The record a track's name offset names; false when none does.
    bool NameOf(const CMidiTrack* t, size_t key, TextRecord* name) const {
        if (!t || !t->m_nNameOffset) return false;
        const uint32_t want = t->m_nNameOffset;
        // As a read leaves it, among its own chunk's texts; but it may stand anywhere in the block.
        uint32_t at = m_nTexts;
        if (m_Sorted.empty()) {
            const TextRange own = TextsOf(key);
            for (uint32_t i = own.b; i < own.e && at == m_nTexts; ++i)
                if (Text(i).offset == want) at = i;
        }
        if (at == m_nTexts) at = SearchTexts([want](const TextRecord& r) { return r.offset < want; });
        if (at == m_nTexts) return false;
        const TextRecord found = Text(at);
        if (found.offset != want) return false;
        *name = found;
        return IsTextMetaType(found.type);
    }

    // Texts and other kept meta events of one chunk, the track's name (at nameOffset) left out.
    TextsWritten AddTexts(size_t key, uint32_t nameOffset) {
        TextsWritten written;
        const uint8_t* block = m_song.m_hText ? static_cast<const uint8_t*>(m_song.m_hText->data) : nullptr;
        for (const TextRecord& r : TextsOf(key)) {
            if (r.offset == nameOffset) continue;
            m_Meta.push_back({r.tick, kRankText, TypeOf(r, 0x01), block + r.offset, r.length});
            if (IsTextMetaType(r.type)) written.first = std::min(written.first, r.tick);
        }
        return written;
    }

    // The name is what the reader takes as the track's first text: no other text may come before.
    void AddName(const TextRecord& name, const TextsWritten& texts) {
        const uint8_t* text = static_cast<const uint8_t*>(m_song.m_hText->data) + name.offset;
        m_Meta.push_back({std::min(name.tick, texts.first), kRankName, TypeOf(name, 0x03), text, name.length});
    }

    const CSong& m_song;
    static constexpr uint32_t kEvery = 16;
    uint32_t m_nTexts = 0;
    std::vector<uint32_t> m_Every;   // in chunk order: the offset of every kEvery-th record
    std::vector<uint32_t> m_TextAt;  // otherwise: each record's offset, in block order
    struct Place {
        uint32_t at;
        uint32_t off;
    };
    mutable Place m_Last = {0, 0};  // the last record OffsetAt found in chunk order
    std::vector<uint32_t> m_Sorted;  // positions in m_TextAt grouped by chunk; empty when they are already
    std::vector<uint32_t> m_TextStart;  // by chunk, the first of its positions in m_Sorted; empty when in order
    int m_nKeys = 1;
    int m_nMaxIndex = -1;
    // The last two keys FirstTextOf was asked for and its answers, the latest last.
    struct Found {
        size_t key;
        uint32_t at;
    };
    mutable Found m_Found[2] = {{0, 0}, {0, 0}};
    uint8_t m_Meter[4] = {0, 0, 24, 8};
    // Work of one chunk, kept for the next.
    std::vector<MetaEvent> m_Meta;
    std::vector<Lane> m_Lanes;
    std::vector<uint64_t> m_Heads;  // next tick of each lane with records left, and the lane
    std::vector<Segment> m_Group;
    uint32_t m_GroupRanks = 0;  // a bit for each rank the group holds
    std::vector<PendingOff> m_Offs;  // a heap, the earliest first
};

bool Build(const CSong& song, std::vector<uint8_t>* buf, const ByteSink* sink, bool* refused) {
    *refused = false;
    buf->clear();
    if (song.m_nFormat != 0 && song.GetInfo(kInfoRows) > SmfMaxTrackRows()) return false;
    try {
        *refused = !SmfWriter(song).Write(buf, sink);
        return !*refused;
    } catch (const std::bad_alloc&) {
        buf->clear();
        buf->shrink_to_fit();
        return false;
    }
}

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
    song.ForEachText([&raise](const TextRecord& r) { raise(r.tick); });
    return uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}

bool BuildSmfImage(const CSong& song, std::vector<uint8_t>* out) {
    bool refused;
    return Build(song, out, nullptr, &refused);
}

SmfWriteResult WriteSmfImage(const CSong& song, const ByteSink& sink) {
    std::vector<uint8_t> buf;
    bool refused;
    if (Build(song, &buf, &sink, &refused)) return SmfWriteResult::Done;
    return refused ? SmfWriteResult::SinkFailed : SmfWriteResult::NotBuilt;
}

}  // namespace qv
