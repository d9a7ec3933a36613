// Moving the song pointer along the single track: phrase to phrase, note to note with a preview.
#include <algorithm>

#include "document/doc.h"
#include "songmodel/locked_track.h"

namespace qv {

// Every navigation command needs a song, exactly one selected track and playback stopped.
bool CQV130Doc::CanEditTrack() const { return m_bSongPresent && m_nSingleTrack != -1 && !m_bPlaying; }

void CQV130Doc::OnPrevPhrase() {
    if (!CanEditTrack()) return;
    LockedTrack track(m_song, m_nSingleTrack);
    const EventRecord* r = track.Records();
    if (!r) return;
    // Records are walked in order until one reaches the pointer, keeping the time of the last
    // marker seen; with no earlier marker the pointer goes to 0.
    long to = 0;
    for (; !r->IsEnd() && long(r->Time()) < m_nSongPtr; ++r)
        if (r->IsMarker()) to = long(r->Time());
    SetSongPointer(to, 1, 1);
}

void CQV130Doc::OnNextPhrase() {
    if (!CanEditTrack()) return;
    LockedTrack track(m_song, m_nSingleTrack);
    const EventRecord* r = track.Records();
    if (!r) return;
    while (!r->IsEnd() && long(r->Time()) <= m_nSongPtr) ++r;
    while (!r->IsEnd() && !r->IsMarker()) ++r;
    // Records at or before the pointer are skipped, then everything up to the next marker; if none
    // is left the pointer goes to the song end.
    SetSongPointer(r->IsEnd() ? SongEnd() : long(r->Time()), 1, 1);
}

void CQV130Doc::OnPrevNote(long lookBack) {
    if (!CanEditTrack()) return;
    LockedTrack track(m_song, m_nSingleTrack);
    const EventRecord* first = track.Records();
    if (!first) return;
    // The latest note start or note end before the pointer; a start wins a tie.
    long to = 0;
    bool atStart = false;
    const EventRecord* r = first;
    for (; !r->IsEnd() && long(r->Time()) < m_nSongPtr; ++r) {
        if (!r->IsNote()) continue;
        const long t = long(r->Time()), end = long(r->EndTime());
        if (t >= to) {
            to = t;
            atStart = true;
        }
        // An end counts only if it falls strictly before the pointer: a note 10..30 with the
        // pointer at 40 moves it to 30, but with the pointer at 25 it moves to 10 and sounds the
        // note.
        if (end > to && end < m_nSongPtr) {
            to = end;
            atStart = false;
        }
    }
    // Only a landing on a note start is previewed; landing on a note end is silent.
    if (atStart) SoundNotesAt(to, first, r, lookBack);
    SetSongPointer(to, 1, 1);
}

void CQV130Doc::OnNextNote(long lookBack) {
    if (!CanEditTrack()) return;
    LockedTrack track(m_song, m_nSingleTrack);
    const EventRecord* first = track.Records();
    if (!first) return;
    const long p = m_nSongPtr;
    // When the notes sounding at the pointer have all ended.
    long silence = p;
    const EventRecord* r = first;
    for (; !r->IsEnd() && long(r->Time()) <= p; ++r)
        if (r->IsNote()) silence = std::max(silence, long(r->EndTime()));
    while (!r->IsEnd() && !r->IsNote()) ++r;
    if (!r->IsEnd()) {
        const long n = long(r->Time());
        // The next note start is taken if nothing sounds past the pointer or it comes no later
        // than the silence; otherwise the pointer stops at the silence first. With the pointer at
        // 0, a note 0..50 and the next at 80, one press goes to 50 and the next to 80.
        if (silence <= p || n <= silence) {
            SoundNotesAt(n, first, r, lookBack);
            SetSongPointer(n, 1, 1);
        } else {
            SetSongPointer(silence, 1, 1);
        }
        return;
    }
    // With no later note, the pointer goes to where the sounding notes end, or to the song end if
    // none sound.
    SetSongPointer(silence > p ? silence : SongEnd(), 1, 1);
}

void CQV130Doc::SoundNotesAt(long tick, const EventRecord* records, const EventRecord* cursor, long lookBack) {
    if (!m_pSeq || !records || !cursor) return;
    // The preview window is tick - lookBack through tick, floored at 0; a negative lookBack counts
    // as 0.
    const long from = std::max(0L, tick - std::max(0L, lookBack));
    const EventRecord* r = cursor;
    while (r > records && long(r->Time()) >= from) --r;
    // Steps back from cursor past the window's start, then forward one, so the scan begins at the
    // first record inside the window.
    if (long(r->Time()) < from && !r->IsEnd()) ++r;
    // Each note starting in the window that still sounds after tick gets a note-on; the flush
    // sends them together.
    for (; !r->IsEnd() && long(r->Time()) <= tick; ++r)
        if (r->IsNote() && long(r->EndTime()) > tick) m_pSeq->SeqNoteOn(r->NoteChannel(), r->Key(), r->Velocity());
    m_pSeq->SeqFlushNotes();
}

}  // namespace qv
