#include "songmodel/working_set.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/prefault.h"
#include "songmodel/midi_track.h"
#include "songmodel/packed_records.h"
#include "songmodel/run_sort.h"
#include "songmodel/song.h"
#include "songmodel/wheel_codec.h"

namespace qv {

namespace {

EventRecord* Recs(QvHandle h) { return h ? static_cast<EventRecord*>(h->data) : nullptr; }

QvHandle AllocRecords(size_t count) { return mem::Alloc(count * sizeof(EventRecord)); }

// A work block of at least size bytes, uncleared since it is filled at once. The previous track's
// block serves again when it is large enough: its pages are in memory. A new one's pages are left
// to fault as the fill reaches them: mapped in one go, they held up the threads starting beside
// it (a thread's stack is mapped under the same lock).
bool BlockOfAtLeast(QvHandle& block, size_t size) {
    if (mem::Size(block) >= size) return true;
    mem::Free(block);
    block = mem::AllocUncleared(size);
    return block != nullptr;
}

// The records a write-back takes from a work block or leaves to the song's range deletion.
bool IsMergeable(const EventRecord& r) { return r.IsNote() || r.IsChannelMessage() || r.IsMarker(); }

// A record as the working set copies it: a note without its treatment level.
EventRecord Copied(const EventRecord& x) {
    EventRecord c = x;
    if (c.IsNote()) c.ClearTreatmentLevel();
    return c;
}

// A record's kind (byte 3) and a special's (byte 4) from its word.
uint32_t WordKind(uint64_t w) { return uint32_t(w >> 24) & 0xFF; }
uint32_t WordSpecial(uint64_t w) { return uint32_t(w >> 32) & 0xFF; }
// IsMergeable on a word.
bool WordMergeable(uint64_t w) {
    const uint32_t kind = WordKind(w);
    return kind <= 0xEF || (kind == 0xFF && WordSpecial(w) == kSpecialMarker);
}

// Copied on a record's word: false for a record not copied. A note's treatment level is the top
// nibble of its last byte.
bool CopiedWord(uint64_t x, uint64_t& word) {
    if (WordKind(x) < 0x80) word = x & ~(uint64_t(0xF0) << 56);
    else if (WordMergeable(x)) word = x;
    else return false;
    return true;
}

// The records of a track's range the working set copies, as the song holds them now, one at a
// time from a place found at the extract.
class RangeReader {
public:
    RangeReader(const CMidiTrack* t, uint32_t first, uint32_t to)
        : m_r(t ? t->Records() : nullptr), m_k(first), m_n(t ? t->m_nEventCount : 0), m_To(to) {}
    bool Next(EventRecord& c) {
        uint64_t word;
        if (!NextWord(word)) return false;
        c = WordRecord(word);
        return true;
    }
    // The same as the record's word.
    bool NextWord(uint64_t& word) {
        for (; m_k < m_n; ++m_k) {
            const uint64_t x = RecordWord(m_r[m_k]);
            if ((uint32_t(x) & kMaxTick) >= m_To) return false;
            if (!CopiedWord(x, word)) continue;
            ++m_k;
            return true;
        }
        return false;
    }

private:
    const EventRecord* m_r;
    uint32_t m_k, m_n, m_To;
};

// A lambda rather than a function, so that the sorts inline it; records of different ticks, the
// most of them, are told apart without the full comparison.
constexpr auto TrackOrder = [](const EventRecord& a, const EventRecord& b) {
    const uint32_t ta = a.Time(), tb = b.Time();
    return ta != tb ? ta < tb : CompareTrackEvents(a, b) < 0;
};

// TrackEventClass of a record's word.
int WordClass(uint64_t w) {
    const uint32_t kind = WordKind(w), d1 = WordSpecial(w);
    if (kind < 0x80) return d1 ? 11 : 3;
    if ((kind & 0xF0) == 0xB0) return kTrackClasses.controller[d1];
    return kind == 0xFF ? kTrackClasses.special[d1] : 10;
}

// CompareTrackEvents(a, b) < 0 of two records' words (RecordWord) that share a tick, for the walks
// that compare ticks first.
bool TieOrderByClass(uint64_t a, uint64_t b) {
    const int ca = WordClass(a), cb = WordClass(b);
    if ((ca == 4 || ca == 5) && (cb == 4 || cb == 5) && ((a ^ b) >> 24 & 0x0F))
        return (WordKind(a) & 0x0F) < (WordKind(b) & 0x0F);
    if (ca != cb) return ca < cb;
    return ca == 1 && (a >> 40) < (b >> 40);
}

// Inlined where the walks ask it: a sounding note, the most of the records that share a tick
// (chords, a note after its controllers), goes before the end record alone.
[[gnu::always_inline]] inline bool TieOrder(uint64_t a, uint64_t b) {
    if (WordKind(a) < 0x80 && WordSpecial(a)) return WordKind(b) == 0xFF && WordSpecial(b) == kSpecialEnd;
    return TieOrderByClass(a, b);
}

// The word of a phrase marker at tick 0: no record goes before it, so an order check of records
// one after another may start from it.
const uint64_t kFirstWord = RecordWord(EventRecord::Marker(0, false, 0));

}  // namespace

CWorkingSet::~CWorkingSet() { FreeAll(); }

void CWorkingSet::FreeAll() {
    mem::Free(m_hTempo);
    m_hTempo = nullptr;
    for (auto& e : m_Entries) mem::Free(e.block);
    m_Entries.clear();
    FreeApplyBlocks();
    m_bExtracted = false;
    m_bCopiesFromSong = false;
}

void CWorkingSet::FreeApplyBlocks() {
    mem::Free(m_hTempoList);
    m_hTempoList = nullptr;
    m_nTempoListCount = 0;
    // A plug-in that ran out of room has freed the work block and cleared the handle already.
    mem::Free(m_hWork);
    m_hWork = nullptr;
    m_nWorkCount = 0;
}

void CWorkingSet::AttachSong(CSong* song, std::vector<int> trackIndexes, uint32_t from, uint32_t to,
                             uint8_t exprCtrl) {
    FreeAll();
    m_Outside.clear();
    m_pSong = song;
    m_byExprCtrl = exprCtrl;
    m_Indexes = std::move(trackIndexes);
    if (from > to) std::swap(from, to);
    m_nFrom = std::min(from, kMaxTick);
    m_nTo = std::min(to, kMaxTick + 1);
    m_nTempoCount = 0;
    m_nTempoAtStart = -1;
}

bool CWorkingSet::UseExprCtrl(uint8_t exprCtrl) {
    if (exprCtrl == m_byExprCtrl) return true;
    const bool extracted = m_bExtracted;
    FreeAll();
    m_byExprCtrl = exprCtrl;
    return !extracted || Extract();
}

bool CWorkingSet::Extract() {
    if (!m_pSong || m_Indexes.empty() || m_bExtracted) return true;
    // The conductor's tempo state at the start and its tempo changes in the range.
    m_nTempoAtStart = -1;
    m_nTempoCount = 0;
    m_nConductorEnd = 0;
    if (CMidiTrack* c = m_pSong->GetTrack(-1); c && c->HasBlock()) {
        if (const EventRecord* end = c->EndRecord()) m_nConductorEnd = end->Time();
        const EventRecord* r = c->Lock();
        const uint32_t n = c->m_nEventCount;
        for (uint32_t k = 0; k < n && r[k].Time() < m_nTo; ++k) {
            if (!r[k].IsTempo()) continue;
            if (r[k].Time() < m_nFrom) m_nTempoAtStart = r[k].Bpm();
            else {
                if (r[k].Time() == m_nFrom) m_nTempoAtStart = -1;
                ++m_nTempoCount;
            }
        }
        if (m_nTempoCount) {
            m_hTempo = AllocRecords(m_nTempoCount);
            if (!m_hTempo) {
                c->Unlock();
                return false;
            }
            EventRecord* out = Recs(m_hTempo);
            for (uint32_t k = 0; k < n && r[k].Time() < m_nTo; ++k)
                if (r[k].IsTempo() && r[k].Time() >= m_nFrom) *out++ = r[k];
        }
        c->Unlock();
    }
    m_Entries.assign(m_Indexes.size(), WorkTrackEntry{});
    for (size_t i = 0; i < m_Indexes.size(); ++i) m_Entries[i].trackIndex = m_Indexes[i];
    // A track listed twice is written back twice: its second work must come from copies.
    std::vector<int> indexes = m_Indexes;
    std::sort(indexes.begin(), indexes.end());
    m_bCopiesFromSong = m_bSingleRun && std::adjacent_find(indexes.begin(), indexes.end()) == indexes.end();
    if (!ExtractEntries()) return false;
    m_bExtracted = true;
    return true;
}

bool CWorkingSet::ExtractEntries() {
    // Each track's copies are its own: a large selection packs them side by side, as a run
    // transforms them. An armed allocation failure counts allocations in order, so it stays on one.
    uint64_t records = 0;
    for (const WorkTrackEntry& e : m_Entries)
        if (const CMidiTrack* t = m_pSong->GetTrack(e.trackIndex)) records += t->m_nEventCount;
    unsigned threads = unsigned(std::min<size_t>(
        {size_t(std::max(1u, std::thread::hardware_concurrency())), size_t(kMostThreads), m_Entries.size()}));
    if (records < kThreadedRecords || mem::FailureArmed()) threads = 1;
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        for (size_t i; ok.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < m_Entries.size();)
            if (!ExtractEntry(m_Entries[i])) ok = false;
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads started, and this one, do the rest
        }
    }
    work();
    for (std::thread& h : helpers) h.join();
    return ok;
}

bool CWorkingSet::ExtractEntry(WorkTrackEntry& e) {
    CMidiTrack* t = m_pSong->GetTrack(e.trackIndex);
    if (!t || !t->HasBlock()) return true;
    if (const EventRecord* end = t->EndRecord()) e.trackEnd = end->Time();
    const EventRecord* r = t->Lock();
    const uint32_t n = t->m_nEventCount;
    const uint8_t expr = m_byExprCtrl;
    uint32_t k = 0;
    for (; k < n && r[k].Time() < m_nFrom; ++k) {
        const EventRecord& x = r[k];
        if (x.IsNote()) e.channel = x.NoteChannel();
        else if (x.IsChannelMessage()) {
            e.channel = x.Channel();
            if (x.IsController(expr)) e.initialExpr = x.Data2();
            else if (x.IsController(1)) e.initialMod = x.Data2();
            else if (x.IsController(10)) e.initialPan = x.Data2();
            else if (x.StatusType() == 0xE0) e.initialWheel = DecodeWheel9(x);
        }
    }
    // The copies are kept packed: they live as long as the working set, beside the song. They are
    // packed in one pass into a block of the longest form of every record left, whose pages are
    // mapped a stretch at a time ahead of the writer, and the block is then cut to what they took.
    if (k == n) {
        t->Unlock();
        return true;
    }
    // A single run counts the records here and reads them from the song when it needs them.
    e.firstInRange = k;
    const size_t most = m_bCopiesFromSong ? 0 : size_t(n - k) * kMostPackedRecordBytes;
    e.block = most ? mem::AllocUncleared(most) : nullptr;
    if (most && !e.block) {
        t->Unlock();
        return false;
    }
    uint8_t* const packed = e.block ? static_cast<uint8_t*>(e.block->data) : nullptr;
    uint8_t* out = packed;
    constexpr size_t kStretch = platform::kPrefaultMinBytes;
    uint8_t* mapped = packed && most < platform::kPrefaultMinBytes ? packed + most : packed;
    // Kept apart from the entry and the range while packing: the bytes stored might be theirs.
    const uint32_t from = m_nFrom, to = m_nTo;
    uint32_t events = 0;
    int channel = e.channel;
    uint32_t previous = 0;
    // Without copies to pack, a walk on words: the channel is the last note's or message's, read
    // once it is known which that is.
    constexpr uint32_t kNone = UINT32_MAX;
    uint32_t lastVoiced = kNone;
    // A message at the start sets its state there: none is in force before it.
    auto setAtStart = [&](const EventRecord& x) {
        if (x.IsController(expr)) e.initialExpr = -1;
        else if (x.IsController(1)) e.initialMod = -1;
        else if (x.IsController(10)) e.initialPan = -1;
        else if (x.StatusType() == 0xE0) e.initialWheel = kWheelNone;
    };
    bool before = false;  // a record in the walk lies before the range
    for (; !packed && k < n; ++k) {
        const uint64_t word = RecordWord(r[k]);
        const uint32_t time = uint32_t(word) & kMaxTick;
        if (time >= to) break;
        const uint32_t kind = WordKind(word);
        // Past the start, the most of the records, only the count and the channel are asked for.
        if (time <= from) {
            before |= time < from;
            if (kind >= 0x80 && kind <= 0xEF && time == from) setAtStart(r[k]);
        }
        if (kind <= 0xEF) {
            lastVoiced = k;
            ++events;
        } else if (kind == 0xFF && WordSpecial(word) == kSpecialMarker) {
            ++events;
        }
    }
    if (lastVoiced != kNone) channel = r[lastVoiced].IsNote() ? r[lastVoiced].NoteChannel() : r[lastVoiced].Channel();
    if (!packed && !before && events == k - e.firstInRange) {
        e.copiedEnd = k;
        e.trackRecords = n;
    }
    for (; packed && k < n; ++k) {
        const EventRecord x = r[k];
        const uint32_t time = x.Time();
        if (time >= to) break;
        if (x.IsNote()) {
            channel = x.NoteChannel();
        } else if (x.IsChannelMessage()) {
            channel = x.Channel();
            if (time == from) setAtStart(x);
        } else if (!x.IsMarker()) {
            continue;
        }
        ++events;
        if (out + kMostPackedRecordBytes > mapped) {
            const size_t stretch = std::min<size_t>(kStretch, size_t(packed + most - mapped));
            platform::PrefaultForWrite(mapped, stretch);
            mapped += stretch;
        }
        out = PackRecord(Copied(x), previous, out);
        previous = time;
    }
    e.channel = channel;
    e.events = events;
    e.packedBytes = packed ? size_t(out - packed) : 0;
    if (e.events && e.block) {
        mem::Shrink(e.block, e.packedBytes);
    } else {
        mem::Free(e.block);
        e.block = nullptr;
    }
    t->Unlock();
    return true;
}

bool CWorkingSet::CopiesOf(const WorkTrackEntry& e, EventRecord* out) const {
    if (!e.events) return true;
    if (!m_bCopiesFromSong)
        return UnpackRecords(static_cast<const uint8_t*>(e.block->data), e.packedBytes, out, e.events);
    if (e.written) return false;
    RangeReader from(m_pSong->GetTrack(e.trackIndex), e.firstInRange, m_nTo);
    for (uint32_t i = 0; i < e.events; ++i)
        if (!from.Next(out[i])) return false;
    return true;
}

std::pair<uint32_t, uint32_t> CWorkingSet::DroppedRun(const WorkTrackEntry& e, const CMidiTrack& t) const {
    if (!m_bCopiesFromSong || e.written || !e.copiedEnd || t.m_nEventCount != e.trackRecords) return {0, 0};
    return {e.firstInRange, e.copiedEnd};
}

void CWorkingSet::MarkWritten(int i) {
    if (i >= 0 && size_t(i) < m_Entries.size()) m_Entries[size_t(i)].written = true;
}

int CWorkingSet::InitialRecords(const WorkTrackEntry& e, uint32_t t, EventRecord* out) const {
    return InitialRecords(e, t, m_byExprCtrl, out);
}

int CWorkingSet::InitialRecords(const WorkTrackEntry& e, uint32_t t, uint8_t exprCtrl, EventRecord* out) {
    const uint8_t cc = uint8_t(0xB0 | (e.channel & 0x0F));
    int n = 0;
    if (e.initialExpr != -1) out[n++] = EventRecord::ChannelMessage(t, cc, exprCtrl, uint8_t(e.initialExpr));
    if (e.initialMod != -1) out[n++] = EventRecord::ChannelMessage(t, cc, 1, uint8_t(e.initialMod));
    if (e.initialPan != -1) out[n++] = EventRecord::ChannelMessage(t, cc, 10, uint8_t(e.initialPan));
    if (e.initialWheel != kWheelNone && e.initialWheel != 0)
        out[n++] = WheelMessage(t, e.channel & 0x0F, e.initialWheel);
    return n;
}

// Every record keeps its own song time, so no time is shifted past the 24-bit field and a track's
// figures do not depend on the range start or on its place among the selected tracks; the parts
// follow one another in block order and CombinedParts tells where each begins.
QvHandle CWorkingSet::BuildCombined() const {
    EventRecord init[4];
    size_t count = (m_nTempoAtStart != -1 ? 1 : 0) + m_nTempoCount + 1;
    for (const auto& e : m_Entries) count += e.events + size_t(InitialRecords(e, 0, init));
    QvHandle h = AllocRecords(count);
    if (!h) return nullptr;
    EventRecord* out = Recs(h);
    if (m_nTempoAtStart != -1) *out++ = EventRecord::Tempo(m_nFrom, uint8_t(m_nTempoAtStart));
    if (m_nTempoCount) std::memcpy(out, Recs(m_hTempo), size_t(m_nTempoCount) * sizeof(EventRecord));
    out += m_nTempoCount;
    for (const auto& e : m_Entries) {
        out += InitialRecords(e, m_nFrom, out);
        if (!CopiesOf(e, out)) {
            mem::Free(h);
            return nullptr;
        }
        out += e.events;
    }
    *out = EventRecord::End(std::min(m_nTo, kMaxTick));
    return h;
}

std::vector<CombinedPart> CWorkingSet::CombinedParts() const {
    std::vector<CombinedPart> parts;
    EventRecord init[4];
    uint32_t first = (m_nTempoAtStart != -1 ? 1 : 0) + m_nTempoCount;
    parts.push_back({-1, 0, first});
    for (const auto& e : m_Entries) {
        const uint32_t n = e.events + uint32_t(InitialRecords(e, 0, init));
        parts.push_back({e.trackIndex, first, n});
        first += n;
    }
    return parts;
}

bool CWorkingSet::BuildCombinedPart(size_t part, std::vector<EventRecord>& out) const {
    out.clear();
    if (part > m_Entries.size()) return false;
    try {
        if (part == 0) {
            out.reserve((m_nTempoAtStart != -1 ? 1 : 0) + size_t(m_nTempoCount));
            if (m_nTempoAtStart != -1) out.push_back(EventRecord::Tempo(m_nFrom, uint8_t(m_nTempoAtStart)));
            out.insert(out.end(), Recs(m_hTempo), Recs(m_hTempo) + m_nTempoCount);
            return true;
        }
        const WorkTrackEntry& e = m_Entries[part - 1];
        EventRecord init[4];
        const int n = InitialRecords(e, m_nFrom, init);
        out.resize(size_t(n) + e.events);
        std::copy(init, init + n, out.begin());
        if (CopiesOf(e, out.data() + n)) return true;
    } catch (const std::bad_alloc&) {
    }
    out.clear();
    return false;
}

bool CWorkingSet::PrepareTempo() {
    FreeApplyBlocks();
    const uint32_t n = (m_nTempoAtStart != -1 ? 1 : 0) + m_nTempoCount;
    if (!n) return true;
    m_hTempoList = AllocRecords(n);
    if (!m_hTempoList) return false;
    EventRecord* out = Recs(m_hTempoList);
    if (m_nTempoAtStart != -1) *out++ = EventRecord::Tempo(m_nFrom, uint8_t(m_nTempoAtStart));
    if (m_nTempoCount) std::memcpy(out, Recs(m_hTempo), size_t(m_nTempoCount) * sizeof(EventRecord));
    m_nTempoListCount = n;
    return true;
}

bool CWorkingSet::FillWork(EventRecord* out, uint32_t count, const WorkTrackEntry& e, const EventRecord* tempo,
                           uint32_t tempoCount, uint8_t exprCtrl, std::vector<EventRecord>& sortBuffer) const {
    EventRecord* const first = out;
    // The tempo list and the initial records, sorted, are merged in as the copies are unpacked,
    // each ahead of a copy it ties with: what a stable sort of them followed by the copies gives.
    // Copies out of order (they never are, being the track's) are left to a sort after.
    std::vector<EventRecord> head;
    try {
        head.resize(size_t(tempoCount) + 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (tempoCount) std::memcpy(head.data(), tempo, size_t(tempoCount) * sizeof(EventRecord));
    head.resize(tempoCount + uint32_t(InitialRecords(e, m_nFrom, exprCtrl, head.data() + tempoCount)));
    if (!std::is_sorted(head.begin(), head.end(), TrackOrder)) std::stable_sort(head.begin(), head.end(), TrackOrder);
    const EventRecord end = EventRecord::End(m_nTo > kMaxTick ? kMaxTick : m_nTo);
    // The room was counted from the entry, so the copies are checked against it before each write.
    if (size_t(e.events) + 1 + head.size() != count) return false;
    // Kept apart from the entry and the head list: a record stored might be any of their bytes.
    const uint32_t events = e.events;
    const EventRecord* const heads = head.data();
    const size_t headCount = head.size();
    size_t h = 0;
    // No head record goes before a copy earlier than the next one's tick.
    int64_t headTime = headCount ? heads[0].Time() : INT64_MAX;
    bool inOrder = true;
    const uint64_t endWord = RecordWord(end);
    uint64_t last = kFirstWord;
    uint32_t lastTime = 0;
    // Inlined: called once a record from each of the loops below.
    auto put = [&](uint64_t word) __attribute__((always_inline)) {
        const uint32_t t = uint32_t(word & kMaxTick);
        if (t <= lastTime && inOrder && (t < lastTime || TieOrder(word, last))) inOrder = false;
        if (t >= headTime) {
            const EventRecord c = WordRecord(word);
            while (h < headCount && !TrackOrder(c, heads[h])) *out++ = heads[h++];
            headTime = h < headCount ? heads[h].Time() : INT64_MAX;
        }
        std::memcpy(static_cast<void*>(out++), &word, sizeof word);
        last = word;
        lastTime = t;
    };
    if (m_bCopiesFromSong) {
        if (e.written && events) return false;
        // RangeReader's walk, its place and bounds held here.
        const CMidiTrack* t = m_pSong->GetTrack(e.trackIndex);
        const EventRecord* const own = t ? t->Records() : nullptr;
        const uint32_t n = t ? t->m_nEventCount : 0, to = m_nTo;
        uint32_t left = events;
        for (uint32_t k = e.firstInRange; left && k < n; ++k) {
            const uint64_t x = RecordWord(own[k]);
            if ((uint32_t(x) & kMaxTick) >= to) break;
            uint64_t word;
            if (!CopiedWord(x, word)) continue;
            put(word);
            --left;
        }
        if (left) return false;
    } else {
        const auto* in = events ? static_cast<const uint8_t*>(e.block->data) : nullptr;
        const uint8_t* const packedEnd = in ? in + e.packedBytes : nullptr;
        int64_t previous = 0;
        for (uint32_t i = 0; i < events; ++i) {
            uint64_t word;
            if (!UnpackWord(in, packedEnd, previous, word)) return false;
            put(word);
        }
        if (in != packedEnd) return false;
    }
    put(endWord);
    while (h < headCount) *out++ = heads[h++];
    if (!inOrder) StableSortRuns(first, count, TrackOrder, sortBuffer);
    return true;
}

bool CWorkingSet::PrepareTrack(int i, size_t headroom) {
    m_nWorkCount = 0;
    m_nWorkUsed = 0;
    m_WorkHint = MergeHint{};
    m_nWorkEntry = -1;
    if (i < 0 || size_t(i) >= m_Entries.size()) return false;
    const WorkTrackEntry& e = m_Entries[size_t(i)];
    EventRecord init[4];
    const int nInit = InitialRecords(e, m_nFrom, init);
    const uint32_t count = m_nTempoListCount + e.events + uint32_t(nInit) + 1;
    if (!BlockOfAtLeast(m_hWork, size_t(count) * sizeof(EventRecord) + headroom)) return false;
    if (!FillWork(Recs(m_hWork), count, e, Recs(m_hTempoList), m_nTempoListCount, m_byExprCtrl, m_SortBuffer))
        return false;
    m_nWorkCount = count;
    m_nWorkUsed = count;
    m_nWorkEntry = i;
    m_nChannel = e.channel;
    return true;
}

bool CWorkingSet::PrepareWork(TrackWork& w, int i, const std::vector<EventRecord>& tempo, size_t headroom) const {
    w.entry = -1;
    w.count = w.used = 0;
    w.hint = MergeHint{};
    if (i < 0 || size_t(i) >= m_Entries.size()) return false;
    const WorkTrackEntry& e = m_Entries[size_t(i)];
    EventRecord init[4];
    const uint32_t count = uint32_t(tempo.size()) + e.events + uint32_t(InitialRecords(e, m_nFrom, init)) + 1;
    if (!BlockOfAtLeast(w.block, size_t(count) * sizeof(EventRecord) + headroom)) return false;
    w.tempoIn = tempo;
    if (!FillWork(Recs(w.block), count, e, tempo.data(), uint32_t(tempo.size()), m_byWorkExpr, w.sortBuffer))
        return false;
    w.count = w.used = count;
    w.entry = i;
    return true;
}

uint32_t CWorkingSet::WorkBound() const {
    const size_t cap = mem::Size(m_hWork) / sizeof(EventRecord);
    size_t bound = m_nWorkUsed ? std::min<size_t>(m_nWorkUsed, cap) : cap;
    return uint32_t(bound);
}

bool CWorkingSet::ReadiesTrack(const WorkTrackEntry& e) const {
    if (!m_bCopiesFromSong || e.written || e.firstInRange != 0 || !e.copiedEnd || e.copiedEnd != e.trackRecords)
        return false;
    const CMidiTrack* t = m_pSong->GetTrack(e.trackIndex);
    return t && t->HasBlock() && t->m_nEventCount == e.trackRecords;
}

namespace {

// What ScanCollect carries for a block it leaves as the track's new records: nothing otherwise.
struct NoFix {
    explicit NoFix(EventRecord*) {}
};

// The walk of ScanCollect over the most of the records: notes and channel messages past the
// start, inside the range and after the one before, from k on. Made ready, each moves to w and is
// repaired there. Result: where a record that needs more looks, or bound. Apart from ScanCollect,
// so that what this walk holds stays in registers.
template <bool ready, class Fix>
[[gnu::noinline]] uint32_t TakePlainRun(EventRecord* r, uint32_t k, uint32_t bound, uint32_t from, uint32_t span,
                                        uint64_t& previousWord, uint32_t& previousTime, uint32_t& next, Fix& fix) {
    // Past the start and inside the range in one comparison: a time at or below from wraps.
    const uint32_t lo = from + 1, width = span ? span - 1 : 0;
    uint64_t previous = previousWord;
    uint32_t last = previousTime, w = next;
    for (; k < bound; ++k) {
        const uint64_t word = RecordWord(r[k]);
        const uint32_t time = uint32_t(word) & kMaxTick;
        if (WordKind(word) > 0xEF || time - lo >= width) break;
        if (time <= last && (time < last || TieOrder(word, previous))) break;
        previous = word;
        last = time;
        if constexpr (ready) {
            if (w != k) std::memcpy(static_cast<void*>(r + w), &word, sizeof word);
            fix.AddInOrder(w++, word);
        }
    }
    previousWord = previous;
    previousTime = last;
    next = w;
    return k;
}

}  // namespace

template <bool ready>
bool CWorkingSet::ScanCollect(EventRecord* r, uint32_t bound, const WorkTrackEntry& e, uint8_t expr,
                              Collected& c) const {
    c = Collected{};
    bool inOrder = true;
    // The last mergeable record's word: mergeable records are never marked after they are walked
    // past. Before the first, a marker at tick 0, which nothing goes before.
    uint64_t previous = kFirstWord;
    uint32_t previousTime = 0;
    // Read once: a byte marked in a record might otherwise be one of them.
    const uint32_t from = m_nFrom, to = m_nTo, ownEnd = e.trackEnd;
    const int initialExpr = e.initialExpr, initialMod = e.initialMod, initialPan = e.initialPan;
    const int initialWheel = e.initialWheel;
    uint32_t merge = 0, outside = 0, tempos = 0;
    // A time below from wraps past the span.
    const uint32_t span = to > from ? to - from : 0;
    // Made ready, the taken records close up to the front of the block as they are walked and are
    // repaired there, what the write-back's merge with no record that stays would do. Taken records
    // out of order are not ready after all: the write-back merges the closed-up records, those
    // before the first out of order repaired already, which its own repair leaves as they are (a
    // note is cut where the next of its key starts, and no record it sorts in starts later).
    std::conditional_t<ready, NoteOverlapFix, NoFix> fix(r);
    std::vector<EventRecord> placed;
    // They begin where the first of them was, so that the records dropped before it (the tempo at
    // the start, state that was there already) move none; w is where the next goes.
    uint32_t first = 0, w = 0;
    // Inlined: called once a record.
    auto merged = [&](uint64_t word, uint32_t time, uint32_t k) __attribute__((always_inline)) {
        if (ready && !merge) first = w = k;
        ++merge;
        const bool out = time - from >= span;
        outside += out;
        if (time <= previousTime && inOrder && (time < previousTime || TieOrder(word, previous))) inOrder = false;
        previous = word;
        previousTime = time;
        if constexpr (ready) {
            if (w != k) std::memcpy(static_cast<void*>(r + w), &word, sizeof word);
            if (inOrder) {
                fix.AddInOrder(w, word);
                if (out) placed.push_back(WordRecord(word));
            }
            ++w;
        }
    };
    // The latest tempo at or before the start stands for all of them once moved to the start. What
    // the walk marks before it finds no end record is of no matter: the block is then refused.
    uint32_t k = 0;
    try {
        for (; k < bound; ++k) {
            // The most of the records, in a walk of their own: notes, and channel messages past the
            // start, inside the range and after the one before, once one was taken.
            if (inOrder && merge) {
                const uint32_t run = k;
                k = TakePlainRun<ready>(r, k, bound, from, span, previous, previousTime, w, fix);
                merge += k - run;
                if (k == bound) break;
            }
            EventRecord& x = r[k];
            const uint64_t word = RecordWord(x);
            const uint32_t time = uint32_t(word) & kMaxTick;
            const bool atStart = time <= from;
            // Notes, and channel messages past the start: merged as they are.
            if (WordKind(word) < 0x80 || (WordKind(word) <= 0xEF && !atStart)) {
                merged(word, time, k);
                continue;
            }
            if (x.IsEnd()) break;
            if (x.IsTempo()) {
                if (atStart) {
                    if (!c.haveStart || time >= c.startTempo.Time()) c.startTempo = x;
                    c.haveStart = true;
                    x.MarkDeleted();
                } else {
                    ++tempos;
                    c.tempoRecords.push_back(x);
                }
                continue;
            }
            if (x.IsChannelMessage()) {
                if (x.IsController(expr) ? x.Data2() == initialExpr
                    : x.IsController(1)  ? x.Data2() == initialMod
                    : x.IsController(10) ? x.Data2() == initialPan
                    : x.StatusType() == 0xE0 && initialWheel != kWheelNone && DecodeWheel9(x) == initialWheel)
                    x.MarkDeleted();
            }
            if (IsMergeable(x)) merged(RecordWord(x), time, k);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    c.hint.inOrder = inOrder;
    if (k == bound) return false;  // no end record inside what the block holds
    c.end = k;
    if constexpr (ready) {
        // The end record follows the closed-up records; the repair raises it to the latest event.
        uint32_t end = w;
        if (!inOrder) {
            r[end] = r[k];
        } else {
            r[end] = EventRecord::End(ownEnd);
            fix.Reach(previousTime);
            if (fix.Finish(end) > 0 && fix.FirstDeleted() < end) {
                const uint32_t removed = CompactEvents(r + fix.FirstDeleted(), end - fix.FirstDeleted());
                merge -= removed;
                end -= removed;
            }
            c.hint.ready = true;
            c.hint.first = first;
            c.hint.placed = std::move(placed);
        }
        c.end = end;
    }
    c.merge = merge;
    c.tempos = tempos;
    c.hint.outside = outside;
    c.haveStart = c.haveStart && int(c.startTempo.Bpm()) != m_nTempoAtStart;
    if (c.haveStart) ++c.tempos;
    c.hint.count = c.merge;
    c.hint.valid = true;
    return true;
}

bool CWorkingSet::Collect(EventRecord* r, uint32_t bound, const WorkTrackEntry& e, uint8_t exprCtrl,
                          Collected& c) const {
    return ReadiesTrack(e) ? ScanCollect<true>(r, bound, e, exprCtrl, c) : ScanCollect<false>(r, bound, e, exprCtrl, c);
}

void CWorkingSet::CopyTempos(const Collected& c, EventRecord* out) const {
    if (c.haveStart) {
        *out = c.startTempo;
        out->SetTime(m_nFrom);
        ++out;
    }
    std::copy(c.tempoRecords.begin(), c.tempoRecords.end(), out);
}

bool CWorkingSet::CollectTrack(int i) {
    if (!m_hWork || i != m_nWorkEntry) return false;
    EventRecord* r = Recs(m_hWork);
    Collected c;
    if (!Collect(r, WorkBound(), m_Entries[size_t(i)], m_byExprCtrl, c)) return false;
    if (c.tempos != m_nTempoListCount || !m_hTempoList) {
        QvHandle h = c.tempos ? AllocRecords(c.tempos) : nullptr;
        if (c.tempos && !h) return false;
        mem::Free(m_hTempoList);
        m_hTempoList = h;
    }
    m_nTempoListCount = c.tempos;
    CopyTempos(c, Recs(m_hTempoList));
    m_nWorkCount = c.merge;
    m_nWorkUsed = c.end + 1;
    m_WorkHint = std::move(c.hint);
    return true;
}

bool CWorkingSet::CollectWork(TrackWork& w) const {
    if (!w.block || w.entry < 0 || size_t(w.entry) >= m_Entries.size()) return false;
    EventRecord* r = Recs(w.block);
    const size_t cap = mem::Size(w.block) / sizeof(EventRecord);
    Collected c;
    if (!Collect(r, uint32_t(w.used ? std::min<size_t>(w.used, cap) : cap), m_Entries[size_t(w.entry)], m_byWorkExpr,
                 c))
        return false;
    w.tempoOut.resize(c.tempos);
    CopyTempos(c, w.tempoOut.data());
    w.count = c.merge;
    w.used = c.end + 1;
    w.hint = std::move(c.hint);
    return true;
}

std::vector<EventRecord> CWorkingSet::TempoList() const {
    const EventRecord* r = Recs(m_hTempoList);
    return r ? std::vector<EventRecord>(r, r + m_nTempoListCount) : std::vector<EventRecord>{};
}

std::vector<EventRecord> CWorkingSet::TemposLeftBy(std::vector<EventRecord> records) const {
    Collected c;
    if (!ScanCollect<false>(records.data(), uint32_t(records.size()), WorkTrackEntry{}, m_byExprCtrl, c)) return {};
    std::vector<EventRecord> out(c.tempos);
    CopyTempos(c, out.data());
    return out;
}

bool CWorkingSet::SetTempoList(const std::vector<EventRecord>& list) {
    QvHandle h = list.empty() ? nullptr : AllocRecords(list.size());
    if (!list.empty() && !h) return false;
    if (h) std::memcpy(Recs(h), list.data(), list.size() * sizeof(EventRecord));
    mem::Free(m_hTempoList);
    m_hTempoList = h;
    m_nTempoListCount = uint32_t(list.size());
    return true;
}

namespace {

// A record placed outside the range by an earlier write-back, as it stands in the track: the merge
// may have shortened a note, so a note is known by its onset, key, velocity and channel.
bool SamePlaced(const EventRecord& a, const EventRecord& b) {
    if (a.Time() != b.Time() || a.b[3] != b.b[3] || a.b[4] != b.b[4]) return false;
    return a.IsNote() ? a.NoteChannel() == b.NoteChannel() : a.b[5] == b.b[5];
}

// Replaces a track's range [from, to) with the records taken from src: notes, channel messages and
// phrase markers, or only tempo records. What the previous write-back placed outside the range
// (outside, in time order) goes as well, one track record for each, and outside then holds what
// this one places there. At most maxTaken records are taken from the srcCount at src. The merge
// happens in the track's own block, grown first where it must be, so that its pages serve again
// rather than new ones being touched; nothing is changed until that growth has succeeded, so a
// failure loses nothing. The track then ends at ownEnd (its end before the first write-back) or at
// its latest event, whichever is later: an apply neither loses the track's own silence at its end
// nor keeps what an earlier apply added.
// Made once for the tempo records and once for the others, so that the walks test only one.
// The track's records in [dropped.first, dropped.second) are known to go, unlooked at.
template <bool tempoOnly>
bool MergeOverRange(CMidiTrack* t, uint32_t from, uint32_t to, const EventRecord* src, uint32_t srcCount,
                    uint32_t maxTaken, uint32_t ownEnd, std::vector<EventRecord>& outside,
                    std::vector<EventRecord>& sortBuffer, const MergeHint* hint = nullptr,
                    std::pair<uint32_t, uint32_t> dropped = {0, 0}) {
    if (!t->EnsureBlock()) return false;
    // Told from the record's word, its kind in bits 24 to 31 and a special's in 32 to 39: one load
    // rather than one a byte.
    auto replaceableWord = [&](uint64_t w) {
        const uint32_t kind = WordKind(w), special = WordSpecial(w);
        if constexpr (tempoOnly) return kind == 0xFF && special == kSpecialTempo;
        return kind <= 0xEF || (kind == 0xFF && (special == kSpecialTempo || special == kSpecialMarker));
    };
    auto replaceable = [&](const EventRecord& x) { return replaceableWord(RecordWord(x)); };
    // One comparison: a time below from wraps past the span.
    const uint32_t span = to > from ? to - from : 0;
    auto inRange = [&](const EventRecord& x) { return (uint32_t(RecordWord(x)) & kMaxTick) - from < span; };
    // Both on a word: a record the merge drops.
    auto goes = [&](uint64_t w) { return replaceableWord(w) && (uint32_t(w) & kMaxTick) - from < span; };
    auto taken = [&](const EventRecord& x) {
        if constexpr (tempoOnly) return x.IsTempo();
        else return IsMergeable(x);
    };
    // The taken records in order, as a step leaves them, need only be merged with the track's.
    // A collect has counted them already where it took them all.
    uint32_t count = 0, outsideCount = 0;
    bool takenInOrder = true;
    if (hint && hint->valid && hint->count == maxTaken) {
        count = hint->count;
        outsideCount = hint->outside;
        takenInOrder = hint->inOrder;
    } else {
        const EventRecord* previous = nullptr;
        for (uint32_t k = 0; k < srcCount && count < maxTaken && !src[k].IsEnd(); ++k)
            if (taken(src[k])) {
                if (previous && TrackOrder(src[k], *previous)) takenInOrder = false;
                previous = &src[k];
                ++count;
                outsideCount += !inRange(src[k]);
            }
    }
    const EventRecord* own = t->Lock();
    const uint32_t n = t->m_nEventCount;
    // The track's records an earlier write-back placed outside the range, by their place in it;
    // the others that go are told by their kind and time alone.
    std::vector<bool> placedUsed(outside.size(), false);
    std::vector<uint32_t> placedAt;
    // The records that stay, gathered while they are no more than the taken ones (what the merge
    // would buffer): the track is then written at once, merged and repaired as it is filled. An
    // end record among them, or either run out of order, leaves it to the walks below.
    sortBuffer.clear();
    bool gather = takenInOrder && count > 0;
    size_t p = 0;
    uint32_t kept = n;
    auto walk = [&](uint32_t first, uint32_t end) {
        for (uint32_t k = first; k < end; ++k) {
            // The records that go, the most of them where the range is the whole song, in a walk of
            // their own.
            const uint32_t run = k;
            while (k < end && goes(RecordWord(own[k]))) ++k;
            kept -= k - run;
            if (k == end) break;
            const EventRecord& x = own[k];
            if (replaceable(x)) {
                while (p < outside.size() && outside[p].Time() < x.Time()) ++p;
                bool placedHere = false;
                for (size_t q = p; q < outside.size() && outside[q].Time() == x.Time(); ++q) {
                    if (placedUsed[q] || !SamePlaced(outside[q], x)) continue;
                    placedUsed[q] = true;
                    placedAt.push_back(k);
                    --kept;
                    placedHere = true;
                    break;
                }
                if (placedHere) continue;
            }
            if (!gather) continue;
            if (sortBuffer.size() >= count || x.IsEnd() || (!sortBuffer.empty() && TrackOrder(x, sortBuffer.back())))
                gather = false;
            else
                sortBuffer.push_back(x);
        }
    };
    if (dropped.first >= dropped.second || dropped.second > n) dropped = {n, n};
    walk(0, dropped.first);
    kept -= dropped.second - dropped.first;
    walk(dropped.second, n);
    std::vector<EventRecord> placed;
    placed.reserve(outsideCount);
    // The merge below buffers at most the shorter of the two runs.
    if (!gather) sortBuffer.reserve(std::min(kept, count));
    t->Unlock();
    if (t->Capacity() < size_t(kept) + count + 1 && !t->Resize(size_t(kept) + count + 1)) return false;
    EventRecord* r = t->Lock();
    uint32_t w = 0;
    if (gather) {
        const EventRecord* const stay = sortBuffer.data();
        const size_t stayCount = sortBuffer.size();
        size_t s = 0;
        // No record that stays goes before a taken one earlier than the next one's tick.
        int64_t stayTime = stayCount ? stay[0].Time() : INT64_MAX;
        uint32_t firstDeleted = NoteOverlapFix::kNone;
        NoteOverlapFix fix(r);
        auto putStaying = [&] {
            if (firstDeleted == NoteOverlapFix::kNone && stay[s].IsDeleted()) firstDeleted = w;
            r[w] = stay[s++];
            fix.Add(w++);
        };
        for (uint32_t k = 0, c = 0; k < srcCount && c < count; ++k) {
            const uint64_t word = RecordWord(src[k]);
            const uint32_t kind = WordKind(word);
            if (kind == 0xFF) {
                const uint32_t special = WordSpecial(word);
                if (special == kSpecialEnd) break;
                if (special != (tempoOnly ? kSpecialTempo : kSpecialMarker)) continue;
            } else if (tempoOnly || kind > 0xEF) {
                continue;
            }
            const uint32_t time = uint32_t(word) & kMaxTick;
            if (time >= stayTime) {
                const EventRecord x = WordRecord(word);
                while (s < stayCount && !TrackOrder(x, stay[s])) putStaying();
                stayTime = s < stayCount ? stay[s].Time() : INT64_MAX;
            }
            std::memcpy(static_cast<void*>(r + w), &word, sizeof word);
            fix.Add(w++, word);
            ++c;
            if (time - from >= span) placed.push_back(WordRecord(word));
        }
        while (s < stayCount) putStaying();
        r[w] = EventRecord::End(ownEnd);
        t->m_nEventCount = w;
        const uint32_t deleted = fix.Finish(w);
        t->Unlock();
        t->CompactRepaired(deleted, std::min(firstDeleted, fix.FirstDeleted()));
    } else {
        bool keptInOrder = true;
        const uint32_t* const placedFirst = placedAt.data();
        const size_t placedCount = placedAt.size();
        for (uint32_t k = 0, a = 0; k < n; ++k) {
            const EventRecord x = r[k];
            if (a < placedCount && placedFirst[a] == k) {
                ++a;
                continue;
            }
            if (replaceable(x) && inRange(x)) continue;
            if (w && TrackOrder(x, r[w - 1])) keptInOrder = false;
            r[w++] = x;
        }
        for (uint32_t k = 0, c = 0; k < srcCount && c < count && !src[k].IsEnd(); ++k)
            if (taken(src[k])) {
                r[w++] = src[k];
                ++c;
                if (!inRange(src[k])) placed.push_back(src[k]);
            }
        r[w] = EventRecord::End(kMaxTick);
        t->m_nEventCount = w;
        // The track's own records and the taken ones are each in order, as they are unless a tool
        // put a record first: two runs to merge.
        if (keptInOrder && takenInOrder) MergeRuns(r, kept, size_t(w) + 1, TrackOrder, sortBuffer);
        else StableSortRuns(r, size_t(w) + 1, TrackOrder, sortBuffer);
        r[w].SetTime(ownEnd);
        t->Unlock();
        t->RepairAndCompact(nullptr);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const EventRecord& a, const EventRecord& b) { return a.Time() < b.Time(); });
    outside = std::move(placed);
    return true;
}

}  // namespace

std::vector<EventRecord>& CWorkingSet::OutsideOf(int trackIndex) { return m_Outside[trackIndex]; }

void CWorkingSet::NotifyTrackChanged(int trackIndex) {
    if (m_pViews) m_pViews->RefreshTrackViews(trackIndex);
}

void CWorkingSet::NotifyAllChanged() {
    if (m_pViews) m_pViews->RedrawAllViews();
}

bool CWorkingSet::WriteBackReady(const WorkTrackEntry& e, QvHandle block, MergeHint& hint,
                                 std::vector<EventRecord>& outside) {
    if (!hint.valid || !hint.ready || !block || !ReadiesTrack(e)) return false;
    if (!m_pSong->GetTrack(e.trackIndex)->TakeRecords(Recs(block) + hint.first, hint.count)) return false;
    std::stable_sort(hint.placed.begin(), hint.placed.end(),
                     [](const EventRecord& a, const EventRecord& b) { return a.Time() < b.Time(); });
    outside = std::move(hint.placed);
    hint = MergeHint{};
    return true;
}

bool CWorkingSet::WriteBackTrack(int i) {
    if (i < 0 || size_t(i) >= m_Entries.size() || i != m_nWorkEntry || !m_hWork) return false;
    const int index = m_Entries[size_t(i)].trackIndex;
    CMidiTrack* t = m_pSong->GetTrack(index);
    if (!t) return true;
    const WorkTrackEntry& e = m_Entries[size_t(i)];
    const auto dropped = DroppedRun(e, *t);
    const bool ready = WriteBackReady(e, m_hWork, m_WorkHint, OutsideOf(index));
    MarkWritten(i);
    if (!ready && !MergeOverRange<false>(t, m_nFrom, m_nTo, Recs(m_hWork), WorkBound(), m_nWorkCount, e.trackEnd,
                                         OutsideOf(index), m_SortBuffer, &m_WorkHint, dropped))
        return false;
    NotifyTrackChanged(index);
    return true;
}

bool CWorkingSet::ReserveWriteBacks() {
    m_byWorkExpr = m_byExprCtrl;
    for (const auto& e : m_Entries) OutsideOf(e.trackIndex);
    OutsideOf(-1);
    std::vector<int> indexes;
    for (const auto& e : m_Entries) indexes.push_back(e.trackIndex);
    std::sort(indexes.begin(), indexes.end());
    return std::adjacent_find(indexes.begin(), indexes.end()) == indexes.end();
}

// Only looks the outside list up, so that write-backs of other tracks can run beside it.
bool CWorkingSet::WriteBackWork(TrackWork& w) {
    if (!w.block || w.entry < 0 || size_t(w.entry) >= m_Entries.size()) return false;
    const int index = m_Entries[size_t(w.entry)].trackIndex;
    CMidiTrack* t = m_pSong->GetTrack(index);
    if (!t) return true;
    const auto outside = m_Outside.find(index);
    if (outside == m_Outside.end()) return false;
    const WorkTrackEntry& e = m_Entries[size_t(w.entry)];
    const auto dropped = DroppedRun(e, *t);
    const bool ready = WriteBackReady(e, w.block, w.hint, outside->second);
    MarkWritten(w.entry);
    const size_t cap = mem::Size(w.block) / sizeof(EventRecord);
    return ready || MergeOverRange<false>(t, m_nFrom, m_nTo, Recs(w.block), uint32_t(std::min<size_t>(w.used, cap)),
                                          w.count, e.trackEnd, outside->second, w.sortBuffer, &w.hint, dropped);
}

void CWorkingSet::TrackWritten(int i) {
    if (i >= 0 && size_t(i) < m_Entries.size()) NotifyTrackChanged(m_Entries[size_t(i)].trackIndex);
}

bool CWorkingSet::WriteBackTempo() {
    CMidiTrack* c = m_pSong ? m_pSong->GetTrack(-1) : nullptr;
    if (!c) return true;
    const EventRecord* end = c->EndRecord();
    const uint32_t ownEnd = m_bExtracted ? m_nConductorEnd : end ? end->Time() : 0;
    return MergeOverRange<true>(c, m_nFrom, m_nTo, Recs(m_hTempoList), m_nTempoListCount, m_nTempoListCount,
                                ownEnd, OutsideOf(-1), m_SortBuffer);
}

// The next apply makes its blocks anew, so the run's work block and its headroom, the tempo list
// and the sorts' scratch space go now rather than with the working set.
void CWorkingSet::Finish() {
    FreeApplyBlocks();
    std::vector<EventRecord>().swap(m_SortBuffer);
    NotifyAllChanged();
}

// Moves the work records (end included) up one place and puts r first; the merge sorts them.
bool CWorkingSet::InsertFirst(EventRecord* records, const EventRecord& r) {
    if (size_t(m_nWorkCount) + 1 > mem::Size(m_hWork) / sizeof(EventRecord)) return false;
    std::memmove(records + 1, records, size_t(m_nWorkCount) * sizeof(EventRecord));
    records[0] = r;
    ++m_nWorkCount;
    m_nWorkUsed = m_nWorkCount;
    m_WorkHint = MergeHint{};
    return true;
}

bool CWorkingSet::SetInitialTempo(EventRecord* records, int bpm) {
    const uint32_t bound = WorkBound();
    for (uint32_t k = 0; k < bound && !records[k].IsEnd() && records[k].Time() <= m_nFrom; ++k)
        if (records[k].IsTempo()) {
            records[k].SetBpm(uint8_t(bpm));
            return true;
        }
    return InsertFirst(records, EventRecord::Tempo(m_nFrom, uint8_t(bpm)));
}

bool CWorkingSet::SetInitialController(EventRecord* records, int controller, int value) {
    const uint32_t bound = WorkBound();
    for (uint32_t k = 0; k < bound && !records[k].IsEnd() && records[k].Time() <= m_nFrom; ++k)
        if (records[k].IsController(uint8_t(controller))) {
            records[k].SetData2(uint8_t(value));
            return true;
        }
    return InsertFirst(records, EventRecord::ChannelMessage(m_nFrom, uint8_t(0xB0 | m_nChannel),
                                                            uint8_t(controller), uint8_t(value)));
}

bool CWorkingSet::SetInitialPitchWheel(EventRecord* records, int wheel) {
    const uint32_t bound = WorkBound();
    for (uint32_t k = 0; k < bound && !records[k].IsEnd() && records[k].Time() <= m_nFrom; ++k)
        if (records[k].IsChannelMessage() && records[k].StatusType() == 0xE0) {
            EncodeWheel9(records[k], wheel);
            return true;
        }
    return InsertFirst(records, WheelMessage(m_nFrom, m_nChannel, wheel));
}

}  // namespace qv
