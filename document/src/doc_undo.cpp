// Undo levels: taking snapshots of tracks and putting them back.
#include <cstring>
#include <vector>

#include "document/doc.h"
#include "resources/strings.h"
#include "songmodel/packed_records.h"

namespace qv {

namespace {

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The records a snapshot keeps of a track, end record included; none for a track without a block.
size_t SnapshotCount(const CMidiTrack* t) {
    if (!t || !t->HasBlock()) return 0;
    const size_t n = size_t(t->m_nEventCount) + 1;
    return qv::mem::Size(t->Handle()) >= n * sizeof(EventRecord) ? n : 0;
}

const EventRecord* SnapshotRecords(const CMidiTrack* t) { return t->Records(); }

}  // namespace

// The tracks a target names, in record order; false for a row outside the table.
static bool UndoTargets(const CQV130Doc& doc, int target, std::vector<int>* indexes) {
    if (target >= 0) {
        if (!doc.GetTrackRecord(target)) return false;
        indexes->push_back(target);
        return true;
    }
    if (target != kUndoSelected && target != kUndoSelectedAndConductor) return false;
    for (int r = 0; r < int(doc.m_TrackTable.size()); ++r)
        if (doc.m_TrackTable[size_t(r)].selected) indexes->push_back(r);
    if (target == kUndoSelectedAndConductor) indexes->push_back(-1);
    return true;
}

uint8_t* CQV130Doc::SnapshotTrack(int index, uint8_t* pos) const {
    const CMidiTrack* t = m_song.GetTrack(index);
    const TrackRecord* rec = GetTrackRecord(index);
    const size_t count = SnapshotCount(t);
    Put32(pos, uint32_t(index));
    Put32(pos + 4, uint32_t(rec ? rec->program : -1));
    Put32(pos + 8, uint32_t(rec ? rec->volume : -1));
    Put32(pos + 12, uint32_t(rec ? rec->pan : -1));
    Put32(pos + 16, count ? uint32_t(count - 1) : 0);
    // A track without a block packs no bytes, not even an end record: restoring it empties the
    // track again.
    uint8_t* records = pos + kUndoRecordHeader;
    uint8_t* end = count ? PackRecords(SnapshotRecords(t), count, records) : records;
    Put32(pos + 20, uint32_t(end - records));
    return end;
}

bool CQV130Doc::SaveUndo(int target, bool pending) {
    // The edit goes on even without a level, so it must leave the document modified either way.
    if (!pending) SetModifiedFlag();
    std::vector<int> indexes;
    if (!UndoTargets(*this, target, &indexes)) return false;
    size_t bytes = 0;
    for (int index : indexes) {
        const CMidiTrack* t = m_song.GetTrack(index);
        const size_t count = SnapshotCount(t);
        bytes += kUndoRecordHeader + (count ? PackedSize(SnapshotRecords(t), count) : 0);
    }
    QvHandle block = qv::mem::Alloc(bytes);
    if (!block) return false;
    uint8_t* pos = static_cast<uint8_t*>(qv::mem::Lock(block));
    for (int index : indexes) pos = SnapshotTrack(index, pos);
    qv::mem::Unlock(block);
    m_Undo.Push(int(indexes.size()), block, pending);
    return true;
}

namespace {

struct RestoreStep {
    int index;
    int32_t program, volume, pan;
    uint32_t n;
    const uint8_t* packed;  // n + 1 records packed
    size_t packedBytes;
    QvHandle block;  // the new block, made before anything is changed
    bool empty;      // the track had no block
    bool inPlace;    // the track's own block holds the records: no second copy of the track
};

}  // namespace

bool CQV130Doc::RestoreRecords(const uint8_t* level, size_t size, int count) {
    std::vector<RestoreStep> steps;
    size_t off = 0;
    for (int i = 0; i < count; ++i) {
        if (size - off < kUndoRecordHeader) break;
        RestoreStep s{};
        const uint8_t* p = level + off;
        s.index = int32_t(Get32(p));
        s.program = int32_t(Get32(p + 4));
        s.volume = int32_t(Get32(p + 8));
        s.pan = int32_t(Get32(p + 12));
        s.n = Get32(p + 16);
        s.packedBytes = Get32(p + 20);
        if ((size - off - kUndoRecordHeader) < s.packedBytes) break;
        s.packed = p + kUndoRecordHeader;
        s.empty = s.packedBytes == 0;
        off += kUndoRecordHeader + s.packedBytes;
        steps.push_back(s);
    }
    bool ok = true;
    for (auto& s : steps) {
        const CMidiTrack* t = m_song.GetTrack(s.index);
        if (s.empty || !t) continue;
        const size_t records = size_t(s.n) + 1;
        // A track whose block is large enough takes its records back in that block, once they
        // are known to unpack: putting back a whole song then needs no second copy of it.
        if (t->HasBlock() && qv::mem::Size(t->Handle()) >= records * sizeof(EventRecord)) {
            s.inPlace = UnpackRecords(s.packed, s.packedBytes, nullptr, records);
            if (!s.inPlace) {
                ok = false;
                break;
            }
            continue;
        }
        s.block = qv::mem::AllocUncleared(records * sizeof(EventRecord));
        if (!s.block ||
            !UnpackRecords(s.packed, s.packedBytes, static_cast<EventRecord*>(s.block->data), records)) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        for (auto& s : steps) qv::mem::Free(s.block);
        return false;
    }
    for (auto& s : steps) {
        CMidiTrack* t = m_song.GetTrack(s.index);
        if (!t) continue;
        if (TrackRecord* rec = GetTrackRecord(s.index)) {
            rec->program = int8_t(s.program);
            rec->volume = int8_t(s.volume);
            rec->pan = int8_t(s.pan);
            m_song.SetTrackInitials(s.index, s.program, s.volume, s.pan);
        }
        if (s.inPlace) {
            const size_t records = size_t(s.n) + 1;
            UnpackRecords(s.packed, s.packedBytes, t->Lock(), records);
            t->ReplaceBlock(t->Handle(), s.n);
            // What a run added beyond the records goes back to the allocator; kept if it cannot.
            if (qv::mem::Size(t->Handle()) > records * sizeof(EventRecord))
                qv::mem::Realloc(t->Handle(), records * sizeof(EventRecord));
        } else {
            t->ReplaceBlock(s.empty ? nullptr : s.block, s.empty ? 0 : s.n);
        }
        if (s.index >= 0) {
            InvalidateTrack(kCellRow, s.index);
            if (s.index == m_nSingleTrack)
                for (int v : {kNotesView, kControllersView})
                    if (IDocView* view = GetView(v)) view->InvalidateAll();
        }
    }
    return true;
}

bool CQV130Doc::RestoreUndo(bool pending) {
    int count = 0;
    QvHandle level = nullptr;
    if (!m_Undo.Pop(&count, &level, pending)) return false;
    bool ok = RestoreRecords(static_cast<const uint8_t*>(level->data), qv::mem::Size(level), count);
    if (!ok) {
        // Nothing was changed: the level stays for another try.
        m_Undo.Push(count, level, pending);
        ShowMessage(IDS_NO_MEMORY);
        return false;
    }
    qv::mem::Free(level);
    m_bResend = true;
    SendSongToSequencer();
    return true;
}

bool CQV130Doc::RevertToPendingUndo() {
    int count = 0;
    QvHandle level = nullptr;
    if (!m_Undo.Pop(&count, &level, true)) return false;
    const bool ok = RestoreRecords(static_cast<const uint8_t*>(level->data), qv::mem::Size(level), count);
    m_Undo.Push(count, level, true);
    if (ok) m_bResend = true;
    return ok;
}

void CQV130Doc::OnEditUndo() {
    if (OnUpdateEditUndo()) RestoreUndo(false);
}

}  // namespace qv
