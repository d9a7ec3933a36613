// Phrase markers of the single track: begin, end, a selection as one phrase, selecting the
// phrase around the pointer, and deleting them.
#include <array>

#include "document/doc.h"
#include "resources/strings.h"

namespace qv {

namespace {

// A marker carries the channel of the track's first note, so that it is saved as a controller of
// the instrument the track plays and not of channel 1.
std::array<uint8_t, 5> Marker(CMidiTrack& t, bool end) {
    uint8_t channel = 0;
    const EventRecord* r = t.Lock();
    for (uint32_t i = 0; r && i < t.m_nEventCount && !r[i].IsEnd(); ++i)
        if (r[i].IsNote()) {
            channel = r[i].b[7] & 0x0F;
            break;
        }
    t.Unlock();
    return {0xFF, kSpecialMarker, uint8_t(end ? 1 : 0), 0, channel};
}

// The first phrase marker among the records at tick, or null.
EventRecord* MarkerAt(EventRecord* r, uint32_t count, long tick) {
    for (uint32_t i = 0; i < count && !r[i].IsEnd(); ++i) {
        if (long(r[i].Time()) < tick) continue;
        if (long(r[i].Time()) > tick) break;
        if (r[i].IsMarker()) return &r[i];
    }
    return nullptr;
}

}  // namespace

// The single track when the marker commands may work on it: a song, one selected track that
// has records, stopped, and no pane gesture under way.
static CMidiTrack* EditableTrack(const CQV130Doc& doc) {
    if (!doc.m_bSongPresent || doc.m_bPlaying || doc.m_nSingleTrack < 0 || doc.InEditGesture()) return nullptr;
    CMidiTrack* t = doc.m_song.GetTrack(doc.m_nSingleTrack);
    return t && t->HasBlock() ? t : nullptr;
}

bool CQV130Doc::OnUpdatePhraseEdit() const { return EditableTrack(*this) != nullptr; }

bool CQV130Doc::OnUpdateMarkSelectionAsPhrase() const { return EditableTrack(*this) && HasSelection(); }

// Toggles the marker at tick towards kind: the same kind is removed, the other kind becomes this
// one, and a new marker of this kind is added where there is none.
static void PlaceMarker(CQV130Doc& doc, CMidiTrack& t, long tick, bool end) {
    const int row = doc.m_nSingleTrack;
    EventRecord* m = MarkerAt(t.Lock(), t.m_nEventCount, tick);
    const bool remove = m && m->MarkerIsEnd() == end;
    doc.SaveUndo(row, false);
    bool ok = true;
    if (m) {
        // The snapshot copied the block without moving it, so m still points into it.
        if (remove) m->MarkDeleted();
        else m->SetMarkerEnd(end);
        t.Unlock();
        if (remove) ok = doc.m_song.PurgeDeletedEvents(row);
    } else {
        t.Unlock();
        ok = doc.m_song.AddEvent(row, uint32_t(tick), Marker(t, end).data());
    }
    if (!ok) {
        doc.Report(IDS_NO_MEMORY);
        return;
    }
    doc.UpdateTrackRange(row, tick, doc.m_nSongPtr, false);
}

void CQV130Doc::OnPhraseBegin() {
    CMidiTrack* t = EditableTrack(*this);
    if (!t || m_nSongPtr >= SongEnd()) return;
    PlaceMarker(*this, *t, m_nSongPtr, false);
}

void CQV130Doc::OnPhraseEnd() {
    CMidiTrack* t = EditableTrack(*this);
    if (!t) return;
    PlaceMarker(*this, *t, m_nSongPtr >= SongEnd() ? SongEnd() - 1 : m_nSongPtr, true);
}

void CQV130Doc::OnMarkSelectionAsPhrase() {
    CMidiTrack* t = EditableTrack(*this);
    if (!t || !HasSelection()) return;
    const int row = m_nSingleTrack;
    const long s = m_nSelStart, e = m_nSelEnd;
    EventRecord* r = t->Lock();
    EventRecord* atStart = MarkerAt(r, t->m_nEventCount, s);
    const bool turnStart = atStart && atStart->MarkerIsEnd();
    const bool addStart = !atStart;
    const bool addEnd = !MarkerAt(r, t->m_nEventCount, e);
    t->Unlock();
    if (!turnStart && !addStart && !addEnd) return;
    SaveUndo(row, false);
    if (turnStart) {
        MarkerAt(t->Lock(), t->m_nEventCount, s)->SetMarkerEnd(false);
        t->Unlock();
    }
    if (addStart && !m_song.AddEvent(row, uint32_t(s), Marker(*t, false).data())) Report(IDS_NO_MEMORY);
    if (addEnd && !m_song.AddEvent(row, uint32_t(e), Marker(*t, true).data())) Report(IDS_NO_MEMORY);
    UpdateTrackRange(row, s, e, false);
}

void CQV130Doc::OnSelectCurrentPhrase() {
    CMidiTrack* t = EditableTrack(*this);
    if (!t) return;
    const long p = m_nSongPtr, end = SongEnd();
    long a = 0, b = end;
    const EventRecord* r = t->Lock();
    uint32_t i = 0;
    for (; i < t->m_nEventCount && !r[i].IsEnd() && long(r[i].Time()) <= p; ++i)
        if (r[i].IsMarker()) a = r[i].Time();
    for (; i < t->m_nEventCount && !r[i].IsEnd(); ++i)
        if (r[i].IsMarker()) {
            b = r[i].Time();
            break;
        }
    t->Unlock();
    if (a != b && (a != 0 || b < end))
        SetSelection(a, b);
    else
        SetSelection(0, 0);
}

void CQV130Doc::OnDeleteAllPhrases() {
    CMidiTrack* t = EditableTrack(*this);
    if (!t) return;
    const int row = m_nSingleTrack;
    const long from = HasSelection() ? m_nSelStart : 0;
    const long to = HasSelection() ? m_nSelEnd : SongEnd();
    auto inRange = [&](const EventRecord& e) {
        return e.IsMarker() && long(e.Time()) >= from && long(e.Time()) <= to;
    };
    EventRecord* r = t->Lock();
    bool any = false;
    for (uint32_t i = 0; i < t->m_nEventCount && !any; ++i) any = inRange(r[i]);
    t->Unlock();
    if (!any) return;
    SaveUndo(row, false);
    r = t->Lock();
    for (uint32_t i = 0; i < t->m_nEventCount; ++i)
        if (inRange(r[i])) r[i].MarkDeleted();
    t->Unlock();
    if (!m_song.PurgeDeletedEvents(row)) Report(IDS_NO_MEMORY);
    UpdateTrackRange(row, from, to, false);
}

}  // namespace qv
