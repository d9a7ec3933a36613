#include "songmodel/midi_track.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "platform/prefault.h"
#include "songmodel/playback.h"

namespace qv {

namespace {

EventRecord* Data(QvHandle h) { return h ? static_cast<EventRecord*>(h->data) : nullptr; }

}  // namespace

// Stable: two records that compare equal (two values of one controller on one tick) keep their
// order, or the value in force after them would change.
void SortTrackEvents(EventRecord* records, size_t count) {
    std::stable_sort(records, records + count,
              [](const EventRecord& a, const EventRecord& b) { return CompareTrackEvents(a, b) < 0; });
}

uint32_t CompactEvents(EventRecord* records, uint32_t count) {
    uint32_t out = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        if (records[i].IsDeleted()) continue;
        if (out != i) records[out] = records[i];
        ++out;
    }
    return count + 1 - out;
}

uint32_t FixNoteOverlaps(EventRecord* r, uint32_t count, uint32_t* latestChanged) {
    if (latestChanged) *latestChanged = 0;
    if (!r) return 0;
    NoteOverlapFix fix(r);
    for (uint32_t j = 0; j < count; ++j) fix.Add(j);
    return fix.Finish(count, latestChanged);
}

uint32_t FixNoteOverlaps(QvHandle block, uint32_t* latestChanged) {
    if (latestChanged) *latestChanged = 0;
    size_t records = mem::Size(block) / sizeof(EventRecord);
    if (records == 0) return 0;
    EventRecord* r = Data(block);
    // The block's own end record bounds it.
    uint32_t count = 0;
    while (count + 1 < records && !r[count].IsEnd()) ++count;
    return FixNoteOverlaps(r, count, latestChanged);
}

// With its handle inside, a track and its block cost two allocations; one more field takes the
// object past glibc's 64-byte chunk.
static_assert(sizeof(CMidiTrack) == 48, "a song of many small tracks pays for every byte of CMidiTrack");

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTrackSlabs = false;  // each track its own allocation, for the sanitizer to watch
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kTrackSlabs = false;
#else
constexpr bool kTrackSlabs = true;
#endif
#else
constexpr bool kTrackSlabs = true;
#endif

// A song may hold tens of thousands of small tracks: on its own each would pay the allocator's
// word and its rounding, 8 bytes of 64. They share slabs of a thousand; a slab goes with its last
// track.
class CTrackSlabs {
public:
    void* Take() noexcept {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_pRoom || Full(*m_pRoom)) {
            m_pRoom = nullptr;
            for (Slab* s : m_Slabs)
                if (!Full(*s)) {
                    m_pRoom = s;
                    break;
                }
        }
        if (!m_pRoom && !AddSlab()) return nullptr;
        Slab& s = *m_pRoom;
        void* p;
        if (s.free) {
            p = s.free;
            std::memcpy(&s.free, p, sizeof(void*));
        } else {
            p = s.slots + size_t(s.fresh++) * kSlot;
        }
        ++s.used;
        return p;
    }

    void Give(void* p) noexcept {
        std::lock_guard<std::mutex> hold(m_lock);
        // The last slab that starts at or before p holds it.
        auto it = std::upper_bound(m_Slabs.begin(), m_Slabs.end(), uintptr_t(p), Before);
        Slab* s = *(it - 1);
        std::memcpy(p, &s->free, sizeof(void*));
        s->free = p;
        if (--s->used) return;
        if (m_pRoom == s) m_pRoom = nullptr;
        m_Slabs.erase(it - 1);
        std::free(s->slots);
        delete s;
    }

private:
    static constexpr size_t kSlot = sizeof(CMidiTrack);
    static constexpr uint32_t kSlots = 1024;
    struct Slab {
        unsigned char* slots;
        void* free = nullptr;  // slots given back, linked through their first bytes
        uint32_t used = 0;
        uint32_t fresh = 0;    // the slots from here on were never handed out
    };
    static bool Full(const Slab& s) { return !s.free && s.fresh == kSlots; }
    static bool Before(uintptr_t p, const Slab* s) { return p < uintptr_t(s->slots); }
    bool AddSlab() noexcept {
        Slab* s = new (std::nothrow) Slab;
        if (!s) return false;
        s->slots = static_cast<unsigned char*>(std::malloc(kSlot * kSlots));
        try {
            if (s->slots) {
                auto at = std::upper_bound(m_Slabs.begin(), m_Slabs.end(), uintptr_t(s->slots), Before);
                m_Slabs.insert(at, s);
                m_pRoom = s;
                return true;
            }
        } catch (const std::bad_alloc&) {
        }
        std::free(s->slots);
        delete s;
        return false;
    }

    std::mutex m_lock;
    std::vector<Slab*> m_Slabs;  // by address
    Slab* m_pRoom = nullptr;     // one with a free slot, or null
};

// Never destroyed: tracks of static songs may outlive every other static.
CTrackSlabs& TrackSlabs() {
    static CTrackSlabs* slabs = new CTrackSlabs;
    return *slabs;
}

}  // namespace

void* CMidiTrack::operator new(size_t size, const std::nothrow_t&) noexcept {
    if (!kTrackSlabs || size != sizeof(CMidiTrack)) return ::operator new(size, std::nothrow);
    return TrackSlabs().Take();
}

void* CMidiTrack::operator new(size_t size) {
    void* p = operator new(size, std::nothrow);
    if (!p) throw std::bad_alloc();
    return p;
}

void CMidiTrack::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
    if (!kTrackSlabs || size != sizeof(CMidiTrack)) return ::operator delete(p);
    TrackSlabs().Give(p);
}

CMidiTrack::CMidiTrack(int index) : m_nIndex(index) {}

CMidiTrack::~CMidiTrack() {
    Unlock();
    mem::FreeStorage(&m_Block);
}

bool CMidiTrack::Alloc(size_t records, bool cleared, mem::CBlockRegion* region) {
    QvMemBlock fresh{};
    const size_t bytes = records * sizeof(EventRecord);
    if (!cleared && (region || bytes >= platform::kLargeBlockMinBytes)) {
        if (mem::detail::ShouldFail()) return false;
        if (!region || !region->Carve(&fresh, bytes)) {
            // A large block the reader fills: in 2 MiB pages its first touches cost a few faults.
            fresh.data = bytes >= platform::kLargeBlockMinBytes ? platform::AllocForLargeWrite(bytes)
                                                                 : std::malloc(bytes ? bytes : 1);
            if (!fresh.data) return false;
            fresh.size = bytes;
        }
    } else if (!mem::AllocStorage(&fresh, bytes, cleared)) {
        return false;
    }
    Unlock();
    mem::FreeStorage(&m_Block);
    m_Block = fresh;
    return true;
}

void CMidiTrack::FreeBlock() {
    Unlock();
    mem::FreeStorage(&m_Block);
    m_nEventCount = 0;
}

EventRecord* CMidiTrack::Lock() {
    if (!HasBlock()) return nullptr;
    if (m_nAppend == kUnlocked) mem::Lock(&m_Block);
    m_nAppend = 0;
    return Records();
}

void CMidiTrack::Unlock() {
    if (m_nAppend == kUnlocked) return;
    mem::Unlock(&m_Block);
    m_nAppend = kUnlocked;
}

void CMidiTrack::ReplaceBlock(QvHandle block, uint32_t count) {
    Unlock();
    if (block != Handle()) {
        mem::FreeStorage(&m_Block);
        if (block) mem::TakeStorage(&m_Block, block);
    }
    m_nEventCount = count;
}

bool CMidiTrack::Resize(size_t records) {
    if (!HasBlock()) return false;
    if (!mem::Realloc(&m_Block, records * sizeof(EventRecord))) return false;
    if (m_nAppend != kUnlocked) m_nAppend = uint32_t(std::min<size_t>(m_nAppend, records));
    return true;
}

EventRecord* CMidiTrack::MapAhead(EventRecord* at, size_t expected) const {
    EventRecord* const end = Records() + Capacity();
    if (m_Block.size < platform::kPrefaultMinBytes || at >= end) return end;
    constexpr size_t kMostAhead = size_t(1) << 20;
    // A quarter of what the block holds: a block of a read in one pass has room for several
    // times the records it gets, and every page mapped past its last record was a fault for nothing.
    const size_t held = size_t(at - Records()) * sizeof(EventRecord);
    const size_t ahead = std::clamp(held / 4, platform::kPrefaultMinBytes, kMostAhead) / sizeof(EventRecord);
    EventRecord* to = size_t(end - at) > ahead ? at + ahead : end;
    // Pages past the last record are mapped for nothing: a track of small blocks ends in one each.
    if (expected > size_t(at - Records()) && expected < size_t(to - Records())) to = Records() + expected;
    platform::PrefaultForWrite(at, size_t(to - at) * sizeof(EventRecord));
    return to;
}

bool CMidiTrack::Reserve(uint32_t extra) {
    if (!HasBlock()) return false;
    return Resize(size_t(m_nEventCount) + extra + 1);
}

bool CMidiTrack::EnsureBlock() {
    if (HasBlock()) return true;
    if (!mem::AllocStorage(&m_Block, sizeof(EventRecord))) return false;
    Records()[0] = EventRecord::End(0);
    m_nEventCount = 0;
    return true;
}

EventRecord* CMidiTrack::EndRecord() const {
    EventRecord* r = Records();
    size_t cap = Capacity();
    if (!r || cap == 0) return nullptr;
    if (m_nEventCount < cap && r[m_nEventCount].IsEnd()) return &r[m_nEventCount];
    for (size_t i = 0; i < cap; ++i)
        if (r[i].IsEnd()) return &r[i];
    return nullptr;
}

void CMidiTrack::SetEndTime(uint32_t time) {
    if (EventRecord* end = EndRecord()) end->SetTime(time);
}

void CMidiTrack::Sort() {
    if (!HasBlock()) return;
    SortTrackEvents(Records(), std::min<size_t>(size_t(m_nEventCount) + 1, Capacity()));
}

bool CMidiTrack::FindNoteAt(uint32_t time, uint8_t key, uint32_t* index, EventRecord* record) {
    EventRecord* r = Records();
    size_t n = std::min<size_t>(m_nEventCount, Capacity());
    for (size_t i = 0; i < n; ++i) {
        if (r[i].IsEnd() || r[i].Time() > time) break;
        if (r[i].IsNote() && r[i].Key() == key && r[i].EndTime() >= time) {
            if (index) *index = uint32_t(i);
            if (record) *record = r[i];
            return true;
        }
    }
    return false;
}

void CMidiTrack::ShrinkToCount() { Resize(size_t(m_nEventCount) + 1); }

void CMidiTrack::RepairAndCompact(uint32_t* latestChanged) {
    EventRecord* r = Records();
    if (FixNoteOverlaps(r, m_nEventCount, latestChanged) > 0) m_nEventCount -= CompactEvents(r, m_nEventCount);
    ShrinkToCount();
}

bool CMidiTrack::TakeRecords(const EventRecord* records, uint32_t count) {
    const size_t n = size_t(count) + 1;
    // Grown where it stands where the allocator can (it copies the records that go where it
    // cannot): a new block beside it would leave the old one's pages free but mapped.
    if (!HasBlock() || (Capacity() < n && !Resize(n))) return false;
    std::memcpy(static_cast<void*>(Records()), records, n * sizeof(EventRecord));
    m_nEventCount = count;
    ShrinkToCount();
    return true;
}

void CMidiTrack::CompactRepaired(uint32_t deleted, uint32_t first) {
    if (deleted > 0 && first < m_nEventCount) m_nEventCount -= CompactEvents(Records() + first, m_nEventCount - first);
    ShrinkToCount();
}

void CMidiTrack::RaiseEndTo(const EventRecord& record) {
    EventRecord* end = EndRecord();
    if (end && record.EndTime() > end->Time()) end->SetTime(record.EndTime());
}

uint32_t CMidiTrack::ReplaceEventAt(uint32_t index, const EventRecord& record) {
    if (!HasBlock() || index >= m_nEventCount || record.IsEnd()) return 0;
    Records()[index] = record;
    RaiseEndTo(record);
    Sort();
    uint32_t latest = 0;
    RepairAndCompact(&latest);
    return latest;
}

bool CMidiTrack::DeleteEventAt(uint32_t index) {
    if (!HasBlock() || index >= m_nEventCount) return false;
    EventRecord* r = Records();
    std::memmove(r + index, r + index + 1, (size_t(m_nEventCount) - index) * sizeof(EventRecord));
    --m_nEventCount;
    ShrinkToCount();
    return true;
}

bool CMidiTrack::InsertEvent(const EventRecord& record) {
    if (record.IsEnd() || record.IsDeleted()) return false;
    bool hadBlock = HasBlock();
    if (!EnsureBlock()) return false;
    if (!Reserve(1)) {
        if (!hadBlock) ReplaceBlock(nullptr, 0);
        return false;
    }
    RaiseEndTo(record);
    EventRecord* r = Records();
    r[m_nEventCount + 1] = record;
    ++m_nEventCount;
    Sort();
    RepairAndCompact(nullptr);
    return true;
}

bool IsLaneEvent(int kind, const EventRecord& e, uint8_t exprCtrl) {
    switch (kind) {
        case 8: return e.IsController(exprCtrl);
        case 16: return e.IsController(1);
        case 32: return e.IsController(10);
        case 64: return e.IsChannelMessage() && e.StatusType() == 0xE0;
        case 128: return e.IsTempo();
        default: return false;
    }
}

void CMidiTrack::DeleteControllers(int kind, uint32_t from, uint32_t to, uint8_t exprCtrl) {
    if (!HasBlock()) return;
    auto doomed = [kind, exprCtrl](const EventRecord& e) { return IsLaneEvent(kind, e, exprCtrl); };
    if (kind != 8 && kind != 16 && kind != 32 && kind != 64 && kind != 128) return;
    EventRecord* r = Records();
    uint32_t removed = 0;
    for (uint32_t i = 0; i < m_nEventCount; ++i) {
        if (r[i].Time() < from) continue;
        if (r[i].Time() > to) break;
        if (doomed(r[i])) {
            r[i].MarkDeleted();
            ++removed;
        }
    }
    if (removed == 0) return;
    m_nEventCount -= CompactEvents(r, m_nEventCount);
    ShrinkToCount();
}

namespace {
// Zero-length notes would sound forever: their release sorts before their start at one tick.
bool Playable(const EventRecord& e) {
    if (e.IsNote()) return e.Duration() > 0;
    return e.IsChannelMessage() || e.IsTempo() || e.IsSysexRef();
}
}  // namespace

uint32_t CMidiTrack::CountPlaybackRecords() const {
    if (m_bMuted || !HasBlock()) return 0;
    const EventRecord* r = Records();
    size_t n = std::min<size_t>(m_nEventCount, Capacity());
    uint32_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!Playable(r[i])) continue;
        total += r[i].IsNote() ? 2 : 1;
    }
    return total;
}

PlaybackRecord* CMidiTrack::ExportPlayback(PlaybackRecord* out, uint32_t offsetBase) const {
    if (m_bMuted || !HasBlock()) return out;
    const EventRecord* r = Records();
    size_t n = std::min<size_t>(m_nEventCount, Capacity());
    for (size_t i = 0; i < n; ++i) {
        const EventRecord& e = r[i];
        if (!Playable(e)) continue;
        uint32_t t = e.Time();
        if (e.IsNote()) {
            uint8_t status = uint8_t(0x90 | e.NoteChannel());
            *out++ = {t, status, uint8_t(e.Key() & 0x7F), uint8_t(e.Velocity() & 0x7F), 0};
            *out++ = {t + e.Duration(), status, uint8_t(e.Key() & 0x7F), 0, 0};
        } else if (e.IsChannelMessage()) {
            *out++ = {t, e.Status(), uint8_t(e.Data1() & 0x7F), uint8_t(e.Data2() & 0x7F), 0};
        } else if (e.IsTempo()) {
            *out++ = {t, 0xFE, e.Bpm(), 0, 0};
        } else {
            uint32_t o = e.SysexOffset() + offsetBase;
            *out++ = {t, 0xF0, uint8_t(o), uint8_t(o >> 8), uint8_t(o >> 16)};
        }
    }
    return out;
}

}  // namespace qv
