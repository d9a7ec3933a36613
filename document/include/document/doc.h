#pragma once
// The document: the song and everything the panes and commands share about it. Headless; it
// reaches its panes, the sequencer, the clipboard, the cursor and the user only through the
// interfaces it is given (each may be left null).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/doc_view.h"
#include "document/main_window.h"
#include "document/sequencer_link.h"
#include "document/wait_cursor.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "songmodel/song.h"
#include "songmodel/track_record.h"
#include "songmodel/undo_buffer.h"
#include "songmodel/working_set.h"

namespace qv {

// Program-wide values kept by the document core.
inline std::string g_szSongPtrText = " Song Ptr";
inline std::string g_szSelectionText = " Selection";
inline int g_nInsertDuration = 119;
inline int g_nInsertVelocity = 100;
// The edit tool (EditTool).
inline int g_nEditMode = 0;
// Lanes shown by the controllers pane (4 velocity .. 128 tempo).
inline int g_nCtrls2 = 252;
// Pointer-position text of the status bar.
inline std::string g_szPosText;
// Largest scroll width of the time panes in pixels; wider songs are refused.
inline long g_nMaxExtent = 32767 - 1024;
// Pixel width of one measure at the smallest zoom.
constexpr long kMinMeasureWidth = 20;

// Track parameter kinds of SetTrackParam.
enum TrackParamKind : int { kParamProgram = 2, kParamVolume = 3, kParamPan = 4 };

// Modes of SelectTrack.
enum SelectMode : int { kSelectOnly = 0, kSelectToggle = 1, kSelectRange = 2, kSelectInvert = 3 };

// The text of the import failure: the caption's text, then on a second line the file's name
// (when there is one) and the reason.
std::string ImportErrorText(const std::string& fileName, const std::string& reason);

// What the user is told of a file the reader refused: the string's id, its text, and whether it
// is shown as an error.
struct ImportMessage {
    int id;
    std::string text;
    bool error = false;
};
ImportMessage ImportFailureMessage(const SmfLoadResult& result, const std::string& fileName = {});

// SaveUndo targets besides a track index.
constexpr int kUndoSelected = -1;
constexpr int kUndoSelectedAndConductor = -2;

class CQV130Doc : public IWorkingSetViews {
public:
    CQV130Doc();
    virtual ~CQV130Doc();
    CQV130Doc(const CQV130Doc&) = delete;
    CQV130Doc& operator=(const CQV130Doc&) = delete;

    // Wiring; any of them may be null.
    void SetView(int index, IDocView* view);
    IDocView* GetView(int index) const;
    void SetSequencer(ISequencerLink* link) { m_pSeq = link; }
    // How files and pasted songs are read (a benchmark compares reads on one thread and several).
    void SetLoadOptions(const SmfLoadOptions& options) { m_LoadOptions = options; }
    void SetClipboard(IClipboard* clipboard) { m_pClipboard = clipboard; }
    void SetMessageSink(IMessageSink* sink) { m_pMessages = sink; }
    void SetProgress(IProgress* progress);
    void SetWaitCursor(IWaitCursor* cursor) { m_pCursor = cursor; }
    void SetMainWindow(IMainWindow* window) { m_pMainWindow = window; }
    IProgress* Progress() const { return m_pProgress; }
    IMessageSink* MessageSink() const { return m_pMessages; }
    IWaitCursor* WaitCursor() const { return m_pCursor; }

    // Life cycle.
    bool OnNewDocument();
    void DeleteContents();
    // Opens a Standard MIDI File: reads it into a song of its own and, once it is read, clears the
    // document, takes that song, selects row 0 and brings the views up to date. False (message
    // shown, the document as it was) when the file cannot be read or is refused.
    bool OnOpenDocument(const std::string& path);
    // Loads an image as the new song (the loading half of opening and pasting). The document must
    // be empty. False, with the message shown, when the image is refused; the song may then be
    // partly present and the caller clears it. fileName, when given, is named in the message.
    bool LoadSongImage(const uint8_t* image, size_t size, const std::string& fileName = {});
    void ReadSongInfo();
    // ReadSongInfo for a song that is shown: at least one measure.
    void TakeSongInfo();

    // Saving: writes the song to path atomically. False (message shown, still modified) on failure.
    bool OnSaveDocument(const std::string& path);
    // The file image Save writes; false when memory ran out.
    bool BuildFileImage(std::vector<uint8_t>* out) const;
    // Whether the file the song would be saved as opens again (its length and its tracks); if not,
    // says why and gives false. Save and Copy ask before they write anything.
    bool CheckSongOpensAgain();

    // Clipboard.
    void OnEditCopy();
    bool OnUpdateEditCopy() const;
    void OnEditPaste();
    bool OnUpdateEditPaste() const;

    // Undo.
    bool SaveUndo(int target, bool pending);
    bool RestoreUndo(bool pending);
    // Writes the pending level back and keeps it, so that a tool can start again from it. False
    // (nothing changed) when there is none or memory ran out.
    bool RevertToPendingUndo();
    void OnEditUndo();
    bool OnUpdateEditUndo() const { return m_Undo.CanUndo() && !m_bEditGesture; }
    CUndoBuffer& Undo() { return m_Undo; }

    // Time text: measure:beat:tick.
    std::string FormatTime(long ticks, bool oneBased) const;
    // Ticks, or -1 for text that is not three numbers, a negative part or a measure past the song.
    long ParseTime(const char* text, bool oneBased) const;
    void UpdateSongPtrText();
    void UpdateSelectionText();

    // Pointer and selection.
    void SetSongPointer(long ticks, int measuresFlag, int panesFlag);
    void SetSelection(long from, long to);
    // Where a rescale of the song's ticks took the pointer and the selection, stored as they are:
    // the caller brings the views and the status texts up to date.
    void PlaceRescaledMarks(long songPtr, long selStart, long selEnd);

    // Rows.
    void SelectTrack(int mode, int row);
    void SoloTrack(int mode, int row);
    void SetTrackParam(int kind, int row, int value);
    void ApplyEditMode();

    // Going along the single track: enabled while a song is shown, one track is selected and
    // playback is stopped (and the pointer can still move that way).
    bool CanEditTrack() const;
    bool OnUpdateGoBack() const { return CanEditTrack() && m_nSongPtr != 0; }
    bool OnUpdateGoForward() const { return CanEditTrack() && m_nSongPtr < SongEnd(); }
    void OnPrevPhrase();
    void OnNextPhrase();
    // The notes reached at a note start are previewed; lookBack is how far before it to look for
    // notes still sounding (one snap step of the notes pane).
    void OnPrevNote(long lookBack);
    void OnNextNote(long lookBack);
    // Sends every note of the locked records that still sounds at tick, scanning back from cursor
    // by lookBack ticks, then flushes.
    void SoundNotesAt(long tick, const EventRecord* records, const EventRecord* cursor, long lookBack);

    // Edit tool commands (doc_edit_commands.cpp). The checked state is given where asked.
    void OnSelectMode();
    void OnDrawMode();
    void OnEraseMode();
    bool OnUpdateSelectMode(bool* checked = nullptr) const;
    bool OnUpdateDrawMode(bool* checked = nullptr) const;
    bool OnUpdateEraseMode(bool* checked = nullptr) const;

    // Phrase markers of the single track (doc_phrases.cpp).
    void OnPhraseBegin();
    void OnPhraseEnd();
    void OnDeleteAllPhrases();
    void OnMarkSelectionAsPhrase();
    void OnSelectCurrentPhrase();
    bool OnUpdatePhraseEdit() const;
    bool OnUpdateMarkSelectionAsPhrase() const;

    // Refresh.
    void InvalidateTrack(int kind, int row);
    void UpdateTrackRange(int row, long from, long to, bool reread);
    void RedrawAllViews() override;
    void RefreshTrackViews(int row) override;
    void ScrollTimePanes(int x, int y, int lead);

    // Transport. The OnUpdate functions give the enabled state and, where given, the check.
    bool CanPlay() const;
    void OnPlay();
    void OnStop();
    void OnRewind();
    void OnFastForward();
    void OnLoop();
    void OnDeviceReset();
    // id: kCmdTempo05 .. kCmdTempo05 + 4.
    void OnTempo(int id);
    bool OnUpdatePlay(bool* checked = nullptr) const;
    bool OnUpdateStop(bool* checked = nullptr) const;
    bool OnUpdateRewind() const;
    bool OnUpdateFastForward() const;
    bool OnUpdateLoop(bool* checked = nullptr) const;
    bool OnUpdateDeviceReset() const;
    // Always enabled; checked for the current factor.
    bool OnUpdateTempo(int id, bool* checked = nullptr) const;
    // Uploads the image while playing with the resend flag set.
    void SendSongToSequencer();
    // Builds and uploads the image; "No memory" and false when it cannot be built or is refused.
    bool UploadSong();
    // The sequencer needs the image again before it plays (an edit, a transformation).
    void MarkForResend() { m_bResend = true; }
    // The same, and the image carries the song's SysEx again as after a load (a new sequencer or
    // device).
    void MarkForResendWithSysex() {
        m_bResend = true;
        m_nUploadSysexState = m_nSysexState;
    }
    // The sequencer went away: nothing plays any more.
    void SequencerLost() { m_bPlaying = false; }

    // A pane gesture that holds a record index (a note drag, a controller stroke) is under way:
    // edits wait for it.
    void BeginEditGesture() { m_bEditGesture = true; }
    void EndEditGesture() { m_bEditGesture = false; }
    bool InEditGesture() const { return m_bEditGesture; }

    // Modified flag and file name (the framework's part of a document).
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    const std::string& PathName() const { return m_strPathName; }
    uint64_t FileBytes() const { return m_nFileBytes; }
    size_t ResidentBeforeRead() const { return m_nResidentBeforeRead; }

    // A row's record, null outside 0..track rows - 1.
    TrackRecord* GetTrackRecord(int row);
    const TrackRecord* GetTrackRecord(int row) const;
    // The name a row shows, read from its track.
    std::string RowName(int row) const;
    long SongEnd() const { return long(m_nTicksPerMeasure) * m_nMeasures; }
    bool HasSelection() const { return m_nSelStart != m_nSelEnd; }
    ISequencerLink* Sequencer() const { return m_pSeq; }
    // Shows a string-table message through the message sink.
    void Report(int stringId) { ShowMessage(stringId); }

    CSong m_song;
    bool m_bSongPresent = false;
    bool m_bPlaying = false;
    bool m_bLoop = false;
    std::vector<TrackRecord> m_TrackTable;
    bool m_bSolo = false;
    int m_nTracks = 0;
    int m_nMeasures = 0;
    long m_nSongPtr = 0;
    long m_nSelStart = 0;
    long m_nSelEnd = 0;
    int m_nTicksPerMeasure = 480;
    int m_nTicksPerBeat = 120;
    int m_nDivision = 120;
    int m_nTempoIndex = 2;
    bool m_bResend = true;
    int m_nSingleTrack = -1;
    int m_nSysexState = 0;
    int m_nUploadSysexState = 0;

private:
    void ShowMessage(int stringId, const std::string& text);
    void ShowMessage(int stringId);
    void ShowError(int stringId);
    void InitialUpdateViews();
    // Reads an image into song and checks that the panes can show it; false with the message shown.
    bool ReadSongImage(CSong& song, const uint8_t* image, size_t size, const std::string& fileName = {});
    // The song just read becomes the document's: its figures, rows and status texts.
    void TakeLoadedSong();
    int ComputeSingleTrack() const;
    uint8_t* SnapshotTrack(int index, uint8_t* pos) const;
    bool RestoreRecords(const uint8_t* block, size_t size, int count);

    bool m_bEditGesture = false;
    CUndoBuffer m_Undo;
    IDocView* m_pViews[kDocViewCount] = {};
    ISequencerLink* m_pSeq = nullptr;
    IClipboard* m_pClipboard = nullptr;
    IMessageSink* m_pMessages = nullptr;
    IProgress* m_pProgress = nullptr;
    IWaitCursor* m_pCursor = nullptr;
    IMainWindow* m_pMainWindow = nullptr;
    SmfLoadOptions m_LoadOptions;
    bool m_bModified = false;
    std::string m_strPathName;
    // The size of the file the song was read from (0: none) and what the process held just before
    // it was read, which a run's memory allowance counts from.
    uint64_t m_nFileBytes = 0;
    size_t m_nResidentBeforeRead = 0;
};

}  // namespace qv
