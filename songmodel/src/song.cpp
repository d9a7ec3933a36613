/*
 * Holds a loaded song: its format, division, time signature and length, a conductor track reached
 * as index -1, ordered track rows, and shared SysEx and text blocks. Each per-track query, setter
 * and edit first resolves its index through GetTrack and then works on that track's event records.
 * Edits keep an end record after the last event and restore order through the track's Sort or
 * through compaction. BuildPlaybackImage flattens every track into one sorted array of 8-byte
 * playback records, followed by a copy of the SysEx block that their SysEx references point into.
 */
#include "songmodel/song.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv {

namespace {

EventRecord* Records(const CMidiTrack* t) { return t ? t->Records() : nullptr; }

// First record of a track satisfying pred, or null.
template <class Pred>
EventRecord* FindFirst(const CMidiTrack* t, Pred pred) {
    EventRecord* r = Records(t);
    // A track without a record block has nothing to search.
    if (!r) return nullptr;
    for (uint32_t i = 0; i < t->m_nEventCount; ++i)
        if (pred(r[i])) return &r[i];
    return nullptr;
}

// 0xC0 is the MIDI program change status type.
bool IsProgramChange(const EventRecord& e) { return e.IsChannelMessage() && e.StatusType() == 0xC0; }

// The SysEx references among [from, to) whose record is an 0xF7 "escape" (bytes sent as they
// are, kept for the file) are left out: the sequencer sends whole messages only.
PlaybackRecord* DropSysexEscapes(QvHandle sysex, PlaybackRecord* from, PlaybackRecord* to, uint32_t base) {
    if (!sysex) return to;
    const uint8_t* block = static_cast<const uint8_t*>(sysex->data);
    size_t size = mem::Size(sysex);
    // Compacts in place: out trails q, so kept references slide down over dropped ones, and the
    // returned pointer is the new end.
    PlaybackRecord* out = from;
    for (PlaybackRecord* q = from; q < to; ++q) {
        if (q->status == 0xF0) {
            // The 24-bit offset is spread over data1 (low) to data3 (high) and counted from the
            // image start, so base is taken off. For example, bytes 0x10, 0x02, 0 with base 0x200
            // give offset 0x10 into the block.
            size_t o = (size_t(q->data1) | size_t(q->data2) << 8 | size_t(q->data3) << 16) - base;
            // Each block entry has an 8-byte head (tick, length) before its message bytes. An
            // offset below base wraps to a huge value, fails the bound check, and the record is
            // kept.
            if (o + 8 < size && block[o + 8] == 0xF7) continue;
        }
        *out++ = *q;
    }
    return out;
}

}  // namespace

CSong::CSong() = default;

// Frees the SysEx and text blocks and drops the tracks through Clear.
CSong::~CSong() { Clear(); }

void CSong::Swap(CSong& other) noexcept {
    using std::swap;
    swap(m_nFormat, other.m_nFormat);
    swap(m_nDivision, other.m_nDivision);
    swap(m_nSysexCount, other.m_nSysexCount);
    swap(m_hSysex, other.m_hSysex);
    swap(m_nTextCount, other.m_nTextCount);
    swap(m_hText, other.m_hText);
    swap(m_TextTypes, other.m_TextTypes);
    swap(m_nLength, other.m_nLength);
    swap(m_nNumerator, other.m_nNumerator);
    swap(m_nDenomPower, other.m_nDenomPower);
    swap(m_pConductor, other.m_pConductor);
    swap(m_Tracks, other.m_Tracks);
}
// A field added to the song must be exchanged above, or an opened file would lose it.
static_assert(sizeof(CSong) == 136, "CSong::Swap must exchange every field");

// A measure is numerator notes of length 1/2^power, with division ticks per quarter. For example,
// 480 in 3/4 gives 480*4*3 >> 2 = 1440, and 6/8 gives 11520 >> 3 = 1440.
long CSong::TicksPerMeasure() const {
    // An unusable signature yields 0, which kInfoMeasures reports as no measures.
    if (m_nDenomPower < 0 || m_nDenomPower > 31 || m_nNumerator <= 0 || m_nDivision <= 0) return 0;
    int64_t t = (int64_t(m_nDivision) * 4 * m_nNumerator) >> m_nDenomPower;
    // The 64-bit product is clamped so the result stays within 32 bits.
    return long(std::min<int64_t>(t, INT32_MAX));
}

// Unknown indexes yield null.
CMidiTrack* CSong::GetTrack(int index) const {
    if (index == -1) return m_pConductor.get();
    // A format 1 song holds every index from 0 in order: a row is found at its own place.
    if (index >= 0 && size_t(index) < m_Tracks.size() && m_Tracks[size_t(index)]->m_nIndex == index)
        return m_Tracks[size_t(index)].get();
    // Indexes with gaps fall through to a search by each track's stored index.
    for (const auto& t : m_Tracks)
        if (t->m_nIndex == index) return t.get();
    return nullptr;
}

long CSong::GetInfo(int kind, int index, TrackRecord* rec) const {
    switch (kind) {
        // Rows run up to the last track's index, gaps included: a last track with index 5 gives 6
        // rows.
        case kInfoRows: return m_Tracks.empty() ? 0 : m_Tracks.back()->m_nIndex + 1;
        case kInfoMeasures: {
            long tpm = TicksPerMeasure();
            if (m_Tracks.empty() || tpm <= 0) return 0;
            // Rounds up: 1441 ticks at 1440 per measure give 2 measures.
            return (m_nLength + tpm - 1) / tpm;
        }
        case kInfoTrackRecord: {
            if (!rec) return 0;
            rec->named = 0;
            // Set before any early return, so a failed lookup leaves named 0 and -1 everywhere.
            rec->channel = rec->program = rec->volume = rec->pan = -1;
            const CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
            if (!t || t->m_nEventCount == 0) return 0;
            uint32_t mask = t->m_nChannelMask & 0xFFFF;
            // A channel is reported only when exactly one of the 16 bits is set: mask 0x0020 gives
            // 5, mask 0x0021 gives -1.
            rec->channel = (mask && !(mask & (mask - 1))) ? __builtin_ctz(mask) : -1;
            rec->program = t->m_nProgram;
            rec->volume = t->m_nVolume;
            rec->pan = t->m_nPan;
            rec->named = 1;
            return 1;
        }
        case kInfoNumerator: return m_nNumerator;
        case kInfoDenomPower: return m_nDenomPower;
        case kInfoLength: return m_nLength;
        case kInfoTicksPerMeasure: return TicksPerMeasure();
        case kInfoDivision: return m_nDivision;
        // 0 means no SysEx, 1 means every message is at tick 0, and 2 means some come later.
        case kInfoSysexState: {
            if (m_nSysexCount <= 0 || !m_hSysex) return 0;
            const uint8_t* p = static_cast<const uint8_t*>(m_hSysex->data);
            size_t size = mem::Size(m_hSysex), off = 0;
            // Each entry is a 4-byte tick and a 4-byte length, then len bytes. The walk stops at
            // the count or when a head would run past the block.
            for (int i = 0; i < m_nSysexCount && off + 8 <= size; ++i) {
                uint32_t tick, len;
                std::memcpy(&tick, p + off, 4);
                std::memcpy(&len, p + off + 4, 4);
                if (tick != 0) return 2;
                off += 8 + size_t(len);
            }
            return 1;
        }
        default: return 0;
    }
}

std::string CSong::TrackName(int index) const {
    const CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    // A missing track gets a placeholder rather than an empty name.
    if (!t) return "---";
    std::string name = t->m_nNameOffset ? TextAt(t->m_nNameOffset) : std::string();
    // Unnamed tracks are numbered from 1: index 0 in a format 0 song gives "chan. 1".
    if (name.empty()) return (m_nFormat == 0 ? "chan. " : "track ") + std::to_string(t->m_nIndex + 1);
    if (name.size() > 31) name.resize(31);
    return name;
}

std::string CSong::TextAt(uint32_t offset) const {
    // An offset inside the record head cannot start a string.
    if (!m_hText || offset < kTextRecordHead) return {};
    const char* p = static_cast<const char*>(m_hText->data);
    size_t size = mem::Size(m_hText);
    if (offset >= size) return {};
    const char* s = p + offset;
    const void* nul = std::memchr(s, 0, size - offset);
    // An unterminated string runs to the end of the block.
    return std::string(s, nul ? static_cast<const char*>(nul) - s : size - offset);
}

std::vector<TextRecord> CSong::TextRecords() const {
    std::vector<TextRecord> records;
    // A negative count reserves nothing.
    records.reserve(size_t(std::max(0, m_nTextCount)));
    ForEachText([&records](const TextRecord& r) { records.push_back(r); });
    return records;
}

EventRecord* CSong::LockTrack(int index) {
    CMidiTrack* t = GetTrack(index);
    // The caller pairs this with UnlockTrack on the same index.
    return t ? t->Lock() : nullptr;
}

void CSong::UnlockTrack(int index) {
    if (CMidiTrack* t = GetTrack(index)) t->Unlock();
}

uint32_t CSong::GetTrackEventCount(int index) const {
    const CMidiTrack* t = GetTrack(index);
    return t ? t->m_nEventCount : 0;
}

void CSong::SetTrackInitials(int index, int program, int volume, int pan) {
    // Only stores the cached values; unlike the single setters, no event is rewritten, and the
    // conductor is never touched.
    if (index < 0) return;
    if (CMidiTrack* t = GetTrack(index)) {
        t->m_nProgram = program;
        t->m_nVolume = volume;
        t->m_nPan = pan;
    }
}

void CSong::SetTrackMute(int index, int flag) {
    if (index < 0) return;
    if (CMidiTrack* t = GetTrack(index)) t->m_bMuted = flag;
}

void CSong::SetTrackProgram(int index, int value) {
    CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    if (!t) return;
    t->m_nProgram = value;
    // Only the first program change is rewritten, masked to 7 bits: 130 becomes 2.
    if (EventRecord* e = FindFirst(t, IsProgramChange)) e->SetData1(uint8_t(value & 0x7F));
}

void CSong::SetTrackVolume(int index, int value) {
    CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    if (!t) return;
    t->m_nVolume = value;
    // Controller 7 is MIDI channel volume, and 10 below is pan.
    if (EventRecord* e = FindFirst(t, [](const EventRecord& r) { return r.IsController(7); }))
        e->SetData2(uint8_t(value & 0x7F));
}

void CSong::SetTrackPan(int index, int value) {
    CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    if (!t) return;
    t->m_nPan = value;
    if (EventRecord* e = FindFirst(t, [](const EventRecord& r) { return r.IsController(10); }))
        e->SetData2(uint8_t(value & 0x7F));
}

void CSong::RefreshTrackInitials(int index) {
    CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    if (!t) return;
    const EventRecord* p = FindFirst(t, IsProgramChange);
    const EventRecord* v = FindFirst(t, [](const EventRecord& r) { return r.IsController(7); });
    const EventRecord* n = FindFirst(t, [](const EventRecord& r) { return r.IsController(10); });
    // Reads the cached values back from the first matching events, with -1 where none exists.
    t->m_nProgram = p ? p->Data1() : -1;
    t->m_nVolume = v ? v->Data2() : -1;
    t->m_nPan = n ? n->Data2() : -1;
}

bool CSong::AddEvent(int index, uint32_t time, const uint8_t bytes[5]) {
    CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    // Returns true when there is nothing to add; false means only an allocation failure.
    if (!t) return true;
    EventRecord rec{};
    rec.SetTime(time);
    // The five event bytes fill b[3] to b[7], after the time set above.
    std::memcpy(rec.b + 3, bytes, 5);
    if (rec.IsEnd() || rec.IsDeleted()) return true;
    bool hadBlock = t->HasBlock();
    if (!t->EnsureBlock()) return false;
    if (!t->Reserve(1)) {
        // A block created just for this add is released again, so the track is left as it was.
        if (!hadBlock) t->ReplaceBlock(nullptr, 0);
        return false;
    }
    EventRecord* r = Records(t);
    EventRecord end = r[t->m_nEventCount];
    // The end record moves one place on and stays at or after every event. For example, an end at
    // 960 and a note ending at 1020 give an end at 1020.
    if (rec.EndTime() > end.Time()) end.SetTime(rec.EndTime());
    r[t->m_nEventCount] = rec;
    r[t->m_nEventCount + 1] = end;
    ++t->m_nEventCount;
    // The event was appended last; Sort puts it in place.
    t->Sort();
    return true;
}

bool CSong::MergeEvents(int index, uint32_t n, const EventRecord* source, bool tempoOnly) {
    CMidiTrack* t = GetTrack(index);
    if (!t) return true;
    if (!t->EnsureBlock()) return false;
    // Captured before ReplaceBlock swaps the track's records away.
    const uint32_t own = t->m_nEventCount;
    const EventRecord* ownEnd = t->EndRecord();
    const uint32_t endTime = ownEnd ? ownEnd->Time() : 0;
    QvHandle h = mem::Alloc((size_t(own) + n + 1) * sizeof(EventRecord));
    if (!h) return false;
    EventRecord* out = static_cast<EventRecord*>(h->data);
    std::memcpy(out, Records(t), size_t(own) * sizeof(EventRecord));
    uint32_t taken = 0;
    if (source) {
        if (tempoOnly) {
            // Tempo mode takes only the leading run of tempo records and stops at the first other
            // record.
            for (; taken < n && source[taken].IsTempo(); ++taken) out[own + taken] = source[taken];
        } else {
            for (const EventRecord* s = source; taken < n && !s->IsEnd(); ++s)
                if (s->IsNote() || s->IsChannelMessage() || s->IsMarker()) out[own + taken++] = *s;
        }
    }
    // An end at kMaxTick sorts after every taken record until SetEndTime restores the track's own
    // end.
    out[own + taken] = EventRecord::End(kMaxTick);
    t->ReplaceBlock(h, own + taken);
    t->Sort();
    // Back to the track's own end, which the repair raises to the latest event but never lowers.
    t->SetEndTime(endTime);
    t->RepairAndCompact(nullptr);
    return true;
}

bool CSong::PurgeDeletedEvents(int index) {
    CMidiTrack* t = index >= 0 ? GetTrack(index) : nullptr;
    if (!t || !t->HasBlock()) return true;
    // Drops records marked deleted; the block keeps one slot beyond the count for the end record.
    uint32_t removed = CompactEvents(Records(t), t->m_nEventCount);
    if (removed) {
        t->m_nEventCount -= removed;
        t->Resize(size_t(t->m_nEventCount) + 1);
    }
    return true;
}

bool CSong::DeleteEventsInRange(int index, uint32_t from, uint32_t to) {
    CMidiTrack* t = GetTrack(index);
    if (!t || !t->HasBlock()) return true;
    EventRecord* r = Records(t);
    uint32_t removed = 0;
    for (uint32_t i = 0; i < t->m_nEventCount; ++i) {
        EventRecord& e = r[i];
        // Records are in time order, so the walk stops at the first one at or past to, covering
        // [from, to).
        if (e.Time() >= to) break;
        if (e.Time() < from) continue;
        // End records and other kinds are never marked.
        if (e.IsNote() || e.IsChannelMessage() || e.IsTempo() || e.IsMarker()) {
            e.MarkDeleted();
            ++removed;
        }
    }
    if (removed) {
        t->m_nEventCount -= CompactEvents(r, t->m_nEventCount);
        t->Resize(size_t(t->m_nEventCount) + 1);
    }
    return true;
}

void CSong::SetDivision(int newDivision) {
    if (newDivision <= 0) return;
    // The length is rescaled to the new unit: 1920 ticks at 480 become 960 at 240. Track events
    // are not touched here.
    if (m_nDivision > 0) m_nLength = int(double(m_nLength) * newDivision / m_nDivision);
    m_nDivision = newDivision;
}

// Format, division and time signature are kept; only content and length are reset.
void CSong::Clear() {
    mem::Free(m_hSysex);
    m_hSysex = nullptr;
    m_nSysexCount = 0;
    mem::Free(m_hText);
    m_hText = nullptr;
    m_nTextCount = 0;
    m_TextTypes.clear();
    m_pConductor.reset();
    m_Tracks.clear();
    m_nLength = 0;
}

uint8_t* CSong::BuildPlaybackImage(size_t* size) const {
    if (size) *size = 0;
    // Starts at 1 for the closing end record.
    uint64_t n = 1;
    if (m_pConductor) n += m_pConductor->CountPlaybackRecords();
    for (const auto& t : m_Tracks) n += t->CountPlaybackRecords();
    const uint64_t r = 8 * n;
    const uint64_t s = mem::Size(m_hSysex);
    // SysEx references carry 24-bit offsets into the image.
    if (s > 0 && r + s > kMaxTick + 1) return nullptr;
    auto* image = static_cast<uint8_t*>(std::malloc(size_t(r + s)));
    if (!image) return nullptr;
    auto* out = reinterpret_cast<PlaybackRecord*>(image);
    PlaybackRecord* p = out;
    if (m_pConductor) p = DropSysexEscapes(m_hSysex, out, m_pConductor->ExportPlayback(p, uint32_t(r)), uint32_t(r));
    for (const auto& t : m_Tracks) p = t->ExportPlayback(p, uint32_t(r));
    *p++ = {uint32_t(m_nLength), 0xFF, 0xFF, 0, 0};
    // Stable, as the tracks' own order of equal records is the order they are sent in.
    std::stable_sort(out, p, [](const PlaybackRecord& a, const PlaybackRecord& b) {
        // Sorts only the records written, with the end record among them.
        return ComparePlaybackRecords(a, b) < 0;
    });
    // Room of the records left out; nothing reads past the end record.
    std::memset(p, 0, size_t(out + n - p) * sizeof(PlaybackRecord));
    if (s) std::memcpy(image + r, m_hSysex->data, size_t(s));
    // The size covers every counted slot, not only the records written.
    if (size) *size = size_t(r + s);
    return image;
}

}  // namespace qv
