// Note edits of the notes pane: insert, erase, replace, and the drag that leads to a replace.
#include "document/note_edit.h"

#include <algorithm>

#include "document/doc.h"
#include "resources/strings.h"

namespace qv {

namespace {

// The note is flushed at once so the user hears it while editing; nothing happens without a
// sequencer.
void Preview(CQV130Doc& doc, int channel, int key, int velocity) {
    if (ISequencerLink* seq = doc.Sequencer()) {
        seq->SeqNoteOn(channel, key, velocity);
        seq->SeqFlushNotes();
    }
}

void Resend(CQV130Doc& doc) {
    // Marks the song stale first, since SendSongToSequencer uploads only a stale song, and only
    // while playing.
    doc.MarkForResend();
    doc.SendSongToSequencer();
}

// Latest end of a note of key that covers tick: what the overlap repair will cut when a note of
// that key starts there.
long CutEndAt(CMidiTrack& t, long tick, int key) {
    long latest = 0;
    const EventRecord* r = t.Lock();
    if (!r) return 0;
    // Scans until the end record or the first record later than tick, taking notes of key that
    // start at or before tick and end at or after it, e.g. key 60 notes 0–480 and 240–600 at tick
    // 300 give 600.
    for (uint32_t i = 0; i < t.m_nEventCount && !r[i].IsEnd() && long(r[i].Time()) <= tick; ++i)
        if (r[i].IsNote() && r[i].Key() == key && long(r[i].EndTime()) >= tick)
            latest = std::max(latest, long(r[i].EndTime()));
    t.Unlock();
    return latest;
}

}  // namespace

std::string NoteName(int key) {
    if (key < 0) key = 0;
    // Negative keys become 0; the octave is key / 12, so key 60 gives the name at index 0 followed
    // by "5".
    return std::string(g_pszNoteNames[key % 12]) + std::to_string(key / 12);
}

std::string KeyName(int key) { return NoteName(key) + " (" + std::to_string(key) + ")"; }

bool InsertNote(CQV130Doc& doc, int track, long snappedTick, int key) {
    CMidiTrack* t = doc.m_song.GetTrack(track);
    if (!t || track < 0 || key < 0 || key > 127) return false;
    const int channel = t->SingleChannel();
    if (channel < 0) return false;
    const long end = doc.SongEnd();
    // Start is held in 0 to end - 2, and the shared insert length is shortened for good so the
    // note ends before the song end, e.g. end 1000, tick 990 and length 480 give a note of length
    // 9 at 990.
    long start = std::max(0L, std::min(snappedTick, end - 2));
    if (start + g_nInsertDuration >= end) g_nInsertDuration = int(std::max(1L, end - start - 1));
    const long duration = g_nInsertDuration;
    // Measured before inserting, so the repaint below reaches the end of any existing note the
    // insert cuts.
    const long cut = CutEndAt(*t, start, key);
    EventRecord note = EventRecord::Note(uint32_t(start), uint8_t(key), uint8_t(g_nInsertVelocity),
                                         uint32_t(duration), uint8_t(channel));
    // The return value is not checked, so the edit goes ahead even without an undo level.
    doc.SaveUndo(track, false);
    if (!t->InsertEvent(note)) {
        doc.Report(IDS_NO_MEMORY);
        return false;
    }
    Resend(doc);
    doc.UpdateTrackRange(track, start, std::max(start + duration, cut), false);
    Preview(doc, channel, key, g_nInsertVelocity);
    return true;
}

bool EraseNote(CQV130Doc& doc, int track, long tick, int key) {
    CMidiTrack* t = doc.m_song.GetTrack(track);
    if (!t || track < 0 || tick < 0 || key < 0 || key > 127) return false;
    uint32_t index = 0;
    EventRecord note{};
    // Only a note sounding key at tick is erased; otherwise nothing changes and there is no undo
    // level.
    if (!t->FindNoteAt(uint32_t(tick), uint8_t(key), &index, &note)) return false;
    doc.SaveUndo(track, false);
    Resend(doc);
    if (!t->DeleteEventAt(index)) return false;
    doc.UpdateTrackRange(track, note.Time(), note.EndTime(), false);
    return true;
}

bool ReplaceNote(CQV130Doc& doc, int track, uint32_t index, const EventRecord& original, EventRecord record,
                 EventRecord* written) {
    CMidiTrack* t = doc.m_song.GetTrack(track);
    if (!t || track < 0 || !original.IsNote() || !record.IsNote()) return false;
    // The track may have changed since the caller read the note (playback, a command, another
    // edit): only the very note it read may be replaced.
    const EventRecord* r = t->Lock();
    // Compares the whole stored record, so a moved, retimed or re-keyed note counts as changed.
    const bool same = r && index < t->m_nEventCount && r[index] == original;
    t->Unlock();
    if (!same) return false;

    const long end = doc.SongEnd();
    // Same limits as InsertNote, but the length is clamped only for this record, and it is never
    // below 1.
    long start = std::max(0L, std::min(long(record.Time()), end - 2));
    long duration = record.Duration();
    if (start + duration >= end) duration = end - start - 1;
    duration = std::max(1L, duration);
    record.SetTime(uint64_t(start));
    record.SetDuration(duration);
    // Written is filled even when nothing changes, so a caller still learns the clamped note.
    if (written) *written = record;
    // When clamping leaves the note as it was, there is no undo level and no resend.
    if (record == original) return false;

    doc.SaveUndo(track, false);
    Resend(doc);
    // The value returned here is the end of the cut, so the repaint covers the old span, the new
    // span and any cut tail.
    const long cut = t->ReplaceEventAt(index, record);
    doc.UpdateTrackRange(track, std::min(long(original.Time()), start),
                         std::max({long(original.EndTime()), start + duration, cut}), false);
    return true;
}

// Splits the note into thirds, e.g. length 480 at 0: offsets below 160 move it, below 320 change
// its key, the rest change its length; ticks before the start also move it.
int NoteDragModeAt(const EventRecord& note, long tick) {
    const long offset = tick - long(note.Time());
    const long d = note.Duration();
    if (offset < d / 3) return kDragTime;
    if (offset < 2 * d / 3) return kDragKey;
    return kDragLength;
}

bool CNoteDrag::Begin(CQV130Doc& doc, int track, long tick, int key) {
    // Ends any earlier drag so its edit gesture is closed before a new one begins.
    Cancel();
    CMidiTrack* t = doc.m_song.GetTrack(track);
    if (!t || track < 0 || tick < 0 || key < 0 || key > 127) return false;
    uint32_t index = 0;
    EventRecord note{};
    if (!t->FindNoteAt(uint32_t(tick), uint8_t(key), &index, &note)) return false;
    // The next inserted note copies this note's velocity and length.
    g_nInsertVelocity = note.Velocity();
    g_nInsertDuration = note.Duration();
    m_pDoc = &doc;
    m_nTrack = track;
    m_nIndex = index;
    m_original = note;
    m_nStart = note.Time();
    m_nDuration = note.Duration();
    m_nKey = note.Key();
    m_nAnchorTick = tick;
    m_nAnchorKey = key;
    m_nMode = NoteDragModeAt(note, tick);
    if (m_nMode == kDragTime) g_szPosText = doc.FormatTime(m_nStart, true);
    if (m_nMode == kDragLength) g_szPosText = doc.FormatTime(m_nDuration, false);
    // Paired with EndEditGesture in Cancel, which Finish also calls.
    doc.BeginEditGesture();
    Preview(doc, note.NoteChannel(), note.Key(), note.Velocity());
    return true;
}

bool CNoteDrag::MoveTo(long tick, int key) {
    if (!Active()) return false;
    const long oldStart = m_nStart, oldDuration = m_nDuration;
    const int oldKey = m_nKey;
    switch (m_nMode) {
        case kDragLength:
            // The length follows the pointer from the anchor, e.g. length 480, anchor 300 and tick
            // 420 give 600; it never drops below 1.
            m_nDuration = std::max(1L, long(m_original.Duration()) - m_nAnchorTick + tick);
            g_szPosText = m_pDoc->FormatTime(m_nDuration, false);
            break;
        case kDragKey:
            m_nKey = std::clamp(int(m_original.Key()) - m_nAnchorKey + key, 0, 127);
            if (m_nKey != oldKey) {
                Preview(*m_pDoc, m_original.NoteChannel(), m_nKey, g_nInsertVelocity);
                g_szPosText = KeyName(m_nKey);
            }
            break;
        default:
            m_nStart = std::max(0L, long(m_original.Time()) - m_nAnchorTick + tick);
            g_szPosText = m_pDoc->FormatTime(m_nStart, true);
            break;
    }
    // True only when the drag changed start, length or key.
    return m_nStart != oldStart || m_nDuration != oldDuration || m_nKey != oldKey;
}

bool CNoteDrag::Finish(const std::function<long(long)>& snap) {
    if (!Active()) return false;
    CQV130Doc& doc = *m_pDoc;
    long start = m_nStart, duration = m_nDuration;
    // Snapping applies only to the dragged edge: the start in time mode, the end in length mode,
    // where the length is the snapped end minus the start, at least 1.
    if (m_nMode == kDragTime && snap) start = snap(start);
    if (m_nMode == kDragLength && snap) duration = std::max(1L, snap(start + duration) - start);
    const int track = m_nTrack;
    const uint32_t index = m_nIndex;
    const EventRecord original = m_original;
    const int key = m_nKey;
    // Cancel clears m_pDoc and ends the gesture, so the fields needed afterwards are copied first.
    Cancel();
    EventRecord record = original;
    record.SetTime(uint64_t(std::max(0L, start)));
    record.SetKey(uint8_t(key));
    record.SetDuration(duration);
    EventRecord written{};
    const bool changed = ReplaceNote(doc, track, index, original, record, &written);
    // After a real change, later inserts take the length that was actually written.
    if (changed) g_nInsertDuration = written.Duration();
    g_szPosText = KeyName(key);
    return changed;
}

void CNoteDrag::Cancel() {
    // The gesture is ended only if a drag was active, so calling Cancel twice is harmless.
    if (m_pDoc) m_pDoc->EndEditGesture();
    m_pDoc = nullptr;
    m_nMode = 0;
}

}  // namespace qv
