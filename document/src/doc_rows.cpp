// Rows: selection, solo, track parameters; the pointer, the time selection and the edit tool.
#include "document/doc.h"
#include "resources/strings.h"

namespace qv {

// The pointer is clamped to 0..SongEnd(), and an unchanged position returns before any pane is
// told; measuresFlag goes to the measures pane, panesFlag to the notes and controllers panes.
void CQV130Doc::SetSongPointer(long ticks, int measuresFlag, int panesFlag) {
    long end = SongEnd();
    if (ticks > end) ticks = end;
    if (ticks < 0) ticks = 0;
    if (ticks == m_nSongPtr) return;
    if (IDocView* v = GetView(kMeasuresView)) v->SetPlayPosition(int(ticks), measuresFlag);
    for (int i : {kNotesView, kControllersView})
        if (IDocView* v = GetView(i)) v->SetPlayPosition(int(ticks), panesFlag);
    m_nSongPtr = ticks;
    UpdateSongPtrText();
}

void CQV130Doc::SetSelection(long from, long to) {
    long end = SongEnd();
    // Both ends are clamped to the song; an empty or reversed range collapses to 0,0, meaning no
    // selection.
    auto clamp = [end](long t) { return t < 0 ? 0 : t > end ? end : t; };
    from = clamp(from);
    to = clamp(to);
    if (from == m_nSelStart && to == m_nSelEnd) return;
    if (from >= to) from = to = 0;
    // Checked again after the collapse: asking for 50..20 with no selection already set changes
    // nothing.
    if (from == m_nSelStart && to == m_nSelEnd) return;
    for (int i : {kMeasuresView, kNotesView, kControllersView})
        if (IDocView* v = GetView(i)) v->UpdateSelection(int(from), int(to));
    m_nSelStart = from;
    m_nSelEnd = to;
    UpdateSelectionText();
}

// Sets the pointer and the selection as given, without clamping, telling the panes or refreshing
// the texts.
void CQV130Doc::PlaceRescaledMarks(long songPtr, long selStart, long selEnd) {
    m_nSongPtr = songPtr;
    m_nSelStart = selStart;
    m_nSelEnd = selEnd;
}

// Gives the one selected row, or -1 when none or more than one is selected.
int CQV130Doc::ComputeSingleTrack() const {
    int single = -1;
    for (int r = 0; r < int(m_TrackTable.size()); ++r) {
        if (!m_TrackTable[size_t(r)].selected) continue;
        if (single != -1) return -1;
        single = r;
    }
    return single;
}

void CQV130Doc::SelectTrack(int mode, int row) {
    if (row < 0 || row >= m_nTracks || row >= int(m_TrackTable.size())) return;
    IDocView* measures = GetView(kMeasuresView);
    bool band = HasSelection() && measures;
    // The band is drawn only on selected rows: take it off before the rows change.
    if (band) measures->UpdateSelection(0, 0);

    // A byte a row: a song may have tens of thousands.
    std::vector<uint8_t> want(m_TrackTable.size());
    for (size_t r = 0; r < want.size(); ++r) want[r] = m_TrackTable[r].selected ? 1 : 0;
    int rows = int(want.size());
    switch (mode) {
        case kSelectOnly:
            for (int r = 0; r < rows; ++r) want[size_t(r)] = r == row;
            break;
        case kSelectToggle: {
            int selected = 0;
            for (int v : want) selected += v;
            // Toggle flips the row but never clears the last selected row, so at least one row
            // stays selected.
            if (!(want[size_t(row)] && selected == 1)) want[size_t(row)] ^= 1;
            break;
        }
        case kSelectRange: {
            // An already selected row changes nothing. Otherwise the fill runs from the nearest
            // selected row above, or, with none above, down to the nearest one below: with row 2
            // selected, picking 5 selects 2..5; with only row 7 selected, it selects 5..7.
            if (want[size_t(row)]) break;
            int from = row, to = row;
            int above = -1, below = -1;
            for (int r = row - 1; r >= 0 && above < 0; --r)
                if (want[size_t(r)]) above = r;
            for (int r = row + 1; r < rows && below < 0 && above < 0; ++r)
                if (want[size_t(r)]) below = r;
            if (above >= 0) from = above;
            else if (below >= 0) to = below;
            for (int r = from; r <= to; ++r) want[size_t(r)] = 1;
            break;
        }
        case kSelectInvert: {
            int selected = 0;
            for (auto& v : want) selected += (v ^= 1);
            // If inverting leaves no row selected, row 0 is selected; the bounds check on row
            // guarantees it exists.
            if (!selected) want[0] = 1;
            break;
        }
        default: break;
    }
    // Only rows whose state changed are invalidated.
    for (int r = 0; r < rows; ++r) {
        TrackRecord& rec = m_TrackTable[size_t(r)];
        if ((rec.selected != 0) != (want[size_t(r)] != 0)) {
            rec.selected = int8_t(want[size_t(r)]);
            InvalidateTrack(kCellSelection, r);
        }
    }
    // The notes and controllers panes follow the single track, or -1, and are redrawn only when it
    // changes.
    m_nSingleTrack = ComputeSingleTrack();
    for (int i : {kNotesView, kControllersView}) {
        IDocView* v = GetView(i);
        if (v && v->CurrentTrack() != m_nSingleTrack) {
            v->SetCurrentTrack(m_nSingleTrack);
            v->InvalidateAll();
        }
    }
    if (band) measures->UpdateSelection(0, 0);
    // Any change of rows resets the tool to Select.
    g_nEditMode = kSelectTool;
    ApplyEditMode();
}

// Mode 1 clears solo. Otherwise the first solo mutes every row but this one, and later calls
// toggle this row's mute.
void CQV130Doc::SoloTrack(int mode, int row) {
    if (mode == 0 && !GetTrackRecord(row)) return;
    WaitCursorScope wait(m_pCursor);
    auto setMute = [this](int r, int flag) {
        m_TrackTable[size_t(r)].muted = int8_t(flag);
        m_song.SetTrackMute(r, flag);
    };
    auto clearSolo = [&] {
        for (int r = 0; r < int(m_TrackTable.size()); ++r) {
            if (m_TrackTable[size_t(r)].muted)
                setMute(r, 0);
            else
                InvalidateTrack(kCellSolo, r);
        }
        m_bSolo = false;
    };
    if (mode == 1) {
        clearSolo();
    } else if (!m_bSolo) {
        for (int r = 0; r < int(m_TrackTable.size()); ++r)
            if (r != row) setMute(r, 1);
        InvalidateTrack(kCellSolo, row);
        m_bSolo = true;
    } else {
        setMute(row, m_TrackTable[size_t(row)].muted ? 0 : 1);
        InvalidateTrack(kCellSolo, row);
        int muted = 0;
        for (auto& rec : m_TrackTable) muted += rec.muted != 0;
        // With every row muted or none muted, solo is cleared; with 4 rows and 3 muted, unmuting
        // one leaves 2 muted and solo stays.
        if (muted == 0 || muted == int(m_TrackTable.size()))
            clearSolo();
        else
            m_bSolo = true;
    }
    // m_bResend is set before SendSongToSequencer so that the changed mutes are sent.
    m_bResend = true;
    SendSongToSequencer();
}

void CQV130Doc::SetTrackParam(int kind, int row, int value) {
    TrackRecord* rec = GetTrackRecord(row);
    // Values outside 0..127, unknown kinds and unchanged values are all ignored.
    if (!rec || value < 0 || value > 127) return;
    int8_t* field = kind == kParamProgram ? &rec->program
                     : kind == kParamVolume ? &rec->volume
                     : kind == kParamPan    ? &rec->pan
                                            : nullptr;
    if (!field || *field == value) return;
    // A new event needs the row's one channel; with several or none there is nothing valid to add.
    if (*field == -1 && (rec->channel < 0 || rec->channel > 15)) return;
    WaitCursorScope wait(m_pCursor);
    // SaveUndo runs before any event is added, so the undo level holds the row as it was.
    SaveUndo(row, false);
    // A field of -1 gets a new event at tick 0 on the row's channel: a program change, or
    // controller 7 for volume or 10 for pan. Volume 100 on channel 2 gives B2 07 64.
    if (*field == -1) {
        uint8_t ch = uint8_t(rec->channel);
        uint8_t bytes[5] = {};
        if (kind == kParamProgram) {
            bytes[0] = uint8_t(0xC0 | ch);
            bytes[1] = uint8_t(value);
        } else {
            bytes[0] = uint8_t(0xB0 | ch);
            bytes[1] = kind == kParamVolume ? 7 : 10;
            bytes[2] = uint8_t(value);
        }
        if (!m_song.AddEvent(row, 0, bytes)) {
            ShowMessage(IDS_NO_MEMORY);
            return;
        }
    }
    // The song's setting is changed first, and the table's copy follows only after the event
    // exists.
    if (kind == kParamProgram) m_song.SetTrackProgram(row, value);
    else if (kind == kParamVolume) m_song.SetTrackVolume(row, value);
    else m_song.SetTrackPan(row, value);
    *field = int8_t(value);
    InvalidateTrack(kCellPatchToPan, row);
    m_bResend = true;
    SendSongToSequencer();
}

void CQV130Doc::ApplyEditMode() {
    bool canEdit = m_bSongPresent && m_nSingleTrack != -1;
    // The notes pane gets Draw or Erase only when there is a song and a single track; otherwise it
    // gets Select.
    int notesMode = canEdit && (g_nEditMode == kDrawTool || g_nEditMode == kEraseTool) ? g_nEditMode : kSelectTool;
    int ctrlMode = kSelectTool;
    // The controllers pane takes Draw only when g_nCtrls2 is one of the listed values, and Erase
    // only for the same list without 4.
    if (canEdit && g_nEditMode == kDrawTool) {
        for (int lane : {4, 8, 16, 32, 64, 128})
            if (g_nCtrls2 == lane) ctrlMode = kDrawTool;
    } else if (canEdit && g_nEditMode == kEraseTool) {
        for (int lane : {8, 16, 32, 64, 128})
            if (g_nCtrls2 == lane) ctrlMode = kEraseTool;
    }
    // Each pane is set only when its mode differs.
    if (IDocView* v = GetView(kNotesView); v && v->EditMode() != notesMode) v->SetEditMode(notesMode);
    if (IDocView* v = GetView(kControllersView); v && v->EditMode() != ctrlMode) v->SetEditMode(ctrlMode);
    g_szPosText.clear();
}

}  // namespace qv
