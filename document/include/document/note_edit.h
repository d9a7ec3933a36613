#pragma once
// The notes pane's Draw and Erase tools below the widget: the pane turns the mouse into ticks and
// keys and calls these. Every change is one undo level, marks the song for the sequencer and
// repaints only the ticks it touched.
#include <cstdint>
#include <functional>
#include <string>

#include "songmodel/event_record.h"

namespace qv {

class CQV130Doc;

inline constexpr const char* g_pszNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// "C5" for key 60.
std::string NoteName(int key);
// "C5 (60)", the status-bar form.
std::string KeyName(int key);

// Draw tool on an empty place: a note of g_nInsertDuration and g_nInsertVelocity at the snapped
// tick on the track's one channel, shortened to fit the song. False when nothing was inserted (no
// such track, not exactly one channel, or no memory, which is reported).
bool InsertNote(CQV130Doc& doc, int track, long snappedTick, int key);
// Erase tool: deletes the first note of key that covers tick. False when there is none.
bool EraseNote(CQV130Doc& doc, int track, long tick, int key);
// Puts record in place of the note at index, after checking that the note there is still
// original, and fits it into the song. The repaint covers the old and the new note and whatever
// the overlap repair cut. written (optional) receives the record as fitted. False when nothing
// changed.
bool ReplaceNote(CQV130Doc& doc, int track, uint32_t index, const EventRecord& original, EventRecord record,
                 EventRecord* written = nullptr);

enum NoteDragMode : int { kDragTime = 3, kDragKey = 4, kDragLength = 5 };
// Which third of the note a press at tick falls in.
int NoteDragModeAt(const EventRecord& note, long tick);

// A Draw-tool drag of one note, from the press to the release. While it lasts the document
// refuses its edit commands; the song changes only at the release.
class CNoteDrag {
public:
    CNoteDrag() = default;
    ~CNoteDrag() { Cancel(); }
    CNoteDrag(const CNoteDrag&) = delete;
    CNoteDrag& operator=(const CNoteDrag&) = delete;

    // Grabs the note of key covering tick: takes its duration and velocity as the insert
    // defaults, writes the status text and previews it. False when no note is there.
    bool Begin(CQV130Doc& doc, int track, long tick, int key);
    // The pointer is over (tick, key); false when the candidate stayed as it was.
    bool MoveTo(long tick, int key);
    // Release: snap is the pane's grid. True when the song changed.
    bool Finish(const std::function<long(long)>& snap);
    // Ends the drag without a change.
    void Cancel();

    bool Active() const { return m_pDoc != nullptr; }
    int Mode() const { return m_nMode; }
    // The candidate the overlay shows.
    long Start() const { return m_nStart; }
    long Duration() const { return m_nDuration; }
    int Key() const { return m_nKey; }

private:
    CQV130Doc* m_pDoc = nullptr;
    int m_nTrack = -1;
    uint32_t m_nIndex = 0;
    EventRecord m_original{};
    int m_nMode = 0;
    long m_nStart = 0, m_nDuration = 0;
    int m_nKey = 0;
    long m_nAnchorTick = 0;
    int m_nAnchorKey = 0;
};

}  // namespace qv
