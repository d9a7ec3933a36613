#pragma once
// One track: a sorted block of event records (end record last) in a movable memory block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/memblock.h"
#include "songmodel/event_record.h"

namespace qv {

struct PlaybackRecord;

// The controller that stands for expression until the user chooses another (Options\Expr): the
// chosen one is handed to whatever reads it.
inline constexpr uint8_t kDefaultExprCtrl = 11;
// The controller that marks phrases in imported files (Options\Phrase). Set from the settings at
// start-up.
inline uint8_t g_byPhraseCtrl = 50;

class CMidiTrack {
public:
    explicit CMidiTrack(int index);
    ~CMidiTrack();
    CMidiTrack(const CMidiTrack&) = delete;
    CMidiTrack& operator=(const CMidiTrack&) = delete;
    // Tracks come from slabs shared by many (see midi_track.cpp).
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t size) noexcept;

    // A song may hold tens of thousands of small tracks: the object is kept to 48 bytes.
    int m_nIndex;
    uint32_t m_nChannelMask = 0;
    uint32_t m_nEventCount = 0;
    uint32_t m_nNameOffset = 0;
    int8_t m_bMuted = 0;
    // 0..127, or -1 when absent.
    int8_t m_nProgram = -1;
    int8_t m_nVolume = -1;
    int8_t m_nPan = -1;

    // The append cursor of the locked block; null while unlocked.
    EventRecord* AppendCursor() const { return m_nAppend == kUnlocked ? nullptr : Records() + m_nAppend; }
    // Moves the cursor of the locked block to at, a place inside it.
    void SetAppendCursor(EventRecord* at) {
        if (m_nAppend != kUnlocked && at) m_nAppend = uint32_t(at - Records());
    }

    // The track's handle, as the block functions take it; null without a block.
    QvHandle Handle() const { return m_Block.data ? const_cast<QvHandle>(&m_Block) : nullptr; }
    // The block's records, where the append cursor starts when it is locked; null without a block.
    EventRecord* Records() const { return static_cast<EventRecord*>(m_Block.data); }

    // Memory.
    // cleared false: for a block its caller fills before anything reads it, carved from region
    // where it has room (see mem::CBlockRegion).
    bool Alloc(size_t records, bool cleared = true, mem::CBlockRegion* region = nullptr);
    EventRecord* Lock();
    void Unlock();
    // Takes block (from mem::Alloc) over: its storage becomes the track's, its handle is freed.
    void ReplaceBlock(QvHandle block, uint32_t count);
    bool Reserve(uint32_t extra);
    bool HasBlock() const { return m_Block.data != nullptr; }
    // Leaves the track without a block and without records.
    void FreeBlock();
    // The one channel the track plays on, or -1 for several or none.
    int SingleChannel() const {
        const uint32_t mask = m_nChannelMask & 0xFFFF;
        return mask && !(mask & (mask - 1)) ? __builtin_ctz(mask) : -1;
    }
    // One past the last record the locked block can hold; null while unlocked.
    EventRecord* AppendLimit() const { return m_nAppend == kUnlocked ? nullptr : Records() + Capacity(); }
    // Records the block can hold.
    size_t Capacity() const { return m_Block.size / sizeof(EventRecord); }
    // For a writer filling the locked block from at (inside it) on: maps the pages of the next
    // stretch in one go and returns its end, which lies past at and never past AppendLimit. The
    // stretch is a quarter of what the block already holds (64 KiB to a megabyte), so that a block
    // that ends up mostly empty was never mapped much beyond its records. A small block is left to fault.
    // expected: the records the writer expects the block to end with (0: it cannot tell); a stretch
    // that would pass them ends there, unless at stands at or past them already.
    EventRecord* MapAhead(EventRecord* at, size_t expected = 0) const;

    // Appending at the cursor of a locked block; each refuses (false) when the block is full.
    // Inline: the reader appends once per event.
    bool AppendEnd(uint32_t time) { return AppendRecord(EventRecord::End(time), false); }
    bool AppendNote(uint32_t time, uint8_t key, uint8_t velocity, uint32_t duration, uint8_t channel) {
        return AppendRecord(EventRecord::Note(time, key, velocity, duration, channel), true);
    }
    bool AppendChannelMessage(uint32_t time, uint8_t statusType, uint8_t data1, uint8_t data2, uint8_t channel) {
        uint8_t type = statusType & 0xF0;
        if (type == 0xC0 || type == 0xD0) data2 = 0;
        return AppendRecord(EventRecord::ChannelMessage(time, uint8_t(type | (channel & 0x0F)), data1, data2), true);
    }
    bool AppendMarker(uint32_t time, uint8_t value, uint8_t channel) {
        return AppendRecord(EventRecord::Marker(time, value > 64, channel), true);
    }
    bool AppendTempo(uint32_t time, uint8_t bpm) { return AppendRecord(EventRecord::Tempo(time, bpm), true); }
    bool AppendSysexRef(uint32_t time, uint32_t offset) {
        return AppendRecord(EventRecord::SysexRef(time, offset), true);
    }

    void SetEndTime(uint32_t time);
    void Sort();
    bool FindNoteAt(uint32_t time, uint8_t key, uint32_t* index, EventRecord* record);
    // Result: latest end before the change of any note the overlap repair changed (0 when none).
    uint32_t ReplaceEventAt(uint32_t index, const EventRecord& record);
    bool DeleteEventAt(uint32_t index);
    bool InsertEvent(const EventRecord& record);
    void DeleteControllers(int kind, uint32_t from, uint32_t to, uint8_t exprCtrl);

    uint32_t CountPlaybackRecords() const;
    // Writes this track's playback records at out; SysEx offsets get offsetBase added. Result: the
    // slot after the last one written.
    PlaybackRecord* ExportPlayback(PlaybackRecord* out, uint32_t offsetBase) const;

    // Gives a track that has none a block holding just an end record at 0.
    bool EnsureBlock();
    // The end record, or null without a block.
    EventRecord* EndRecord() const;
    // Resizes the block to records records, keeping a locked pointer valid.
    bool Resize(size_t records);
    // Repairs overlaps of the sorted block, compacts and shrinks to count + 1 records.
    void RepairAndCompact(uint32_t* latestChanged);
    // Replaces every record with count records, sorted and repaired, and the end record after them,
    // in its own block, grown first where it must be and then cut to them. False, with nothing
    // changed, when it cannot grow.
    bool TakeRecords(const EventRecord* records, uint32_t count);
    // The rest of that for a block repaired as it was written, its first deleted record at or
    // after first: deleted records nowhere before it.
    void CompactRepaired(uint32_t deleted, uint32_t first);

private:
    bool AppendRecord(const EventRecord& r, bool counts) {
        // Whether a whole record fits behind the cursor; unlocked, the cursor lies past any block.
        if ((uint64_t(m_nAppend) + 1) * sizeof(EventRecord) > m_Block.size) return false;
        Records()[m_nAppend++] = r;
        if (counts) ++m_nEventCount;
        return true;
    }
    // The append cursor as records from the block's start, which stays right when the block
    // moves, in 4 bytes where a pointer took 8.
    static constexpr uint32_t kUnlocked = UINT32_MAX;
    uint32_t m_nAppend = kUnlocked;
    // The handle lives in the track rather than in an allocation of its own; its data is null
    // without a block. A block handed to ReplaceBlock gives its storage to it.
    QvMemBlock m_Block{};
    void RaiseEndTo(const EventRecord& record);
    void ShrinkToCount();
};

// An event of a controllers-pane lane (8 Expression*, 16 modulation, 32 pan, 64 wheel, 128
// tempo); false for every other kind.
bool IsLaneEvent(int kind, const EventRecord& e, uint8_t exprCtrl);

// Overlap repair on a sorted block (end record last): a note that the next one of its key and
// channel starts inside ends where that one starts, and of two on one tick the later stays; the
// end record is raised to the latest event, never lowered. Result: notes marked deleted.
// latestChanged (optional) receives the latest end, before the change, of a note it shortened or
// deleted.
uint32_t FixNoteOverlaps(QvHandle block, uint32_t* latestChanged = nullptr);
// Same on a plain array of count + 1 records.
uint32_t FixNoteOverlaps(EventRecord* records, uint32_t count, uint32_t* latestChanged = nullptr);

// That repair one record at a time, for a writer that fills a sorted block in order: Add each
// record once it is written, then Finish with the end record in place. A note is settled once the
// next note of its key and channel turns up (or none does); settling changes only the note
// settled, never a start, so the later note it looks at is still as it was.
class NoteOverlapFix {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit NoteOverlapFix(EventRecord* r) : m_r(r) { std::fill(std::begin(m_Open), std::end(m_Open), kNone); }

    // Inlined: a writer calls it once a record, in its hottest loop.
    [[gnu::always_inline]] void Add(uint32_t j) { Add(j, Word(m_r[j])); }
    // The same with the record's eight bytes as one number, byte 0 its lowest.
    [[gnu::always_inline]] void Add(uint32_t j, uint64_t word) {
        const uint32_t kind = uint32_t(word >> 24) & 0xFF;
        if (kind >= 0x80) {
            m_bEnded = m_bEnded || (kind == 0xFF && (uint32_t(word >> 32) & 0xFF) == kSpecialEnd);
            if (!m_bEnded) m_nRunning = std::max<uint64_t>(m_nRunning, uint32_t(word) & kMaxTick);
            return;
        }
        // A key sounds once per channel: notes of one key on two channels are a unison.
        uint32_t& o = m_Open[size_t(word >> 56 & 0x0F) * 128 + kind];
        if (o != kNone) Settle(o, uint32_t(word) & kMaxTick);
        // Notes past an end record inside the block are left as they are, though they still cut
        // the notes before it.
        o = m_bEnded ? kNone : j;
    }

    // Add for a writer whose records come in time order and hold no end record: only a note is
    // looked at. Reach then tells the latest record's tick, before Finish.
    [[gnu::always_inline]] void AddInOrder(uint32_t j, uint64_t word) {
        const uint32_t kind = uint32_t(word >> 24) & 0xFF;
        if (kind >= 0x80) return;
        uint32_t& o = m_Open[size_t(word >> 56 & 0x0F) * 128 + kind];
        if (o != kNone) Settle(o, uint32_t(word) & kMaxTick);
        o = j;
    }
    void Reach(uint32_t time) { m_nRunning = std::max<uint64_t>(m_nRunning, time); }

    // Settles the notes still open and raises the end record at r[count] to the latest event: it
    // never moves earlier, what the track holds beyond its last event is its own. Result: notes
    // marked deleted.
    uint32_t Finish(uint32_t count, uint32_t* latestChanged = nullptr) {
        for (const uint32_t o : m_Open)
            if (o != kNone) Settle(o, kNoNext);
        if (m_nRunning > m_r[count].Time()) m_r[count].SetTime(m_nRunning);
        if (latestChanged) *latestChanged = uint32_t(std::min<uint64_t>(m_nLatest, kMaxTick));
        return m_nDeleted;
    }

    // The first place a note was deleted (kNone: none).
    uint32_t FirstDeleted() const { return m_nFirstDeleted; }

private:
    static constexpr int64_t kNoNext = INT64_MAX;

    static uint64_t Word(const EventRecord& r) {
        uint64_t v;
        std::memcpy(&v, r.b, sizeof v);
        return v;
    }

    // Settles the note at i by the start of the next one of its key and channel (kNoNext: none).
    [[gnu::always_inline]] void Settle(uint32_t i, int64_t next) {
        EventRecord& n = m_r[i];
        const uint64_t word = Word(n);
        const int64_t s = int64_t(word & kMaxTick);
        const int64_t e = s + int64_t(word >> 40 & 0xFFFF);
        // A note that ends where the next one starts is released before it sounds: only a next
        // note that starts inside this one cuts it, and one on the same tick replaces it, as two
        // strokes on one tick read as one note.
        if (next < e) {
            m_nLatest = std::max<uint64_t>(m_nLatest, uint64_t(e));
            if (next == s) {
                n.MarkDeleted();
                ++m_nDeleted;
                m_nFirstDeleted = std::min(m_nFirstDeleted, i);
                return;
            }
            n.SetDuration(next - s);
            m_nRunning = std::max<uint64_t>(m_nRunning, uint64_t(s + n.Duration()));
            return;
        }
        m_nRunning = std::max<uint64_t>(m_nRunning, uint64_t(e));
    }

    EventRecord* m_r;
    uint64_t m_nRunning = 0, m_nLatest = 0;
    uint32_t m_nDeleted = 0, m_nFirstDeleted = kNone;
    bool m_bEnded = false;
    uint32_t m_Open[16 * 128];
};

// Removes deleted marks from count + 1 records in place; result: the number removed.
uint32_t CompactEvents(EventRecord* records, uint32_t count);

// Sorts count records by the track order.
void SortTrackEvents(EventRecord* records, size_t count);

}  // namespace qv
