#pragma once
// What the document asks of its panes. The workspace implements one IDocView per pane; the
// document finds them by view index. Every operation has a do-nothing default, so a pane overrides
// only what it has.
namespace qv {

enum DocViewIndex : int {
    kNotesView = 0,        // notes pane
    kControllersView = 1,  // controllers pane
    kParametersView = 2,   // parameters pane
    kMeasuresView = 3,     // measures pane
    kDocViewCount = 4,
};

// Cell kinds of a parameters-pane row (InvalidateCell) and of CQV130Doc::InvalidateTrack.
enum TrackCellKind : int {
    kCellRow = 0,
    kCellSolo = 1,
    kCellPatch = 2,
    kCellVolume = 3,
    kCellPan = 4,
    kCellPatchToPan = 5,
    kCellSelection = 6,
};

// The edit tool of the notes and controllers panes (g_nEditMode, IDocView::EditMode). Plain ints
// underneath: the value also picks the pane's cursor from the cursor table.
enum EditTool : int {
    kSelectTool = 0,
    kDrawTool = 1,
    kEraseTool = 2,
};

class IDocView {
public:
    virtual ~IDocView() = default;

    // Time panes (notes, controllers, measures). Called before the document stores the new song
    // pointer; flag is the pane's scroll mode for keeping the pointer visible.
    virtual void SetPlayPosition(int /*tick*/, int /*flag*/) {}
    // Time panes. Called before the document stores the new selection; from == to means none.
    virtual void UpdateSelection(int /*from*/, int /*to*/) {}

    // Notes and controllers panes: repaints a tick range; from 0 repaints the whole pane, to -1
    // stands for the song end.
    virtual void InvalidateRange(int /*from*/, int /*to*/) {}
    // Measures pane: repaints one row between two ticks; (0, -1) is the whole row.
    virtual void InvalidateTrack(int /*row*/, int /*from*/, int /*to*/) {}
    // Parameters pane: repaints one cell kind (TrackCellKind) of a row.
    virtual void InvalidateCell(int /*kind*/, int /*row*/) {}
    // Parameters pane: closes the in-place editor, applying it or not.
    virtual void EndEdit(bool /*apply*/) {}

    // Notes and controllers panes: the track they show, -1 none. The notes pane hands it to its
    // time ruler as well.
    virtual int CurrentTrack() const { return -1; }
    virtual void SetCurrentTrack(int /*track*/) {}
    // Notes and controllers panes: the pane's own edit tool (EditTool); setting it
    // also changes the pane's cursor and, for the controllers pane, its value range.
    virtual int EditMode() const { return 0; }
    virtual void SetEditMode(int /*mode*/) {}

    // Repaints the whole pane (with its header or ruler).
    virtual void InvalidateAll() {}
    // Paints whatever is invalid at once.
    virtual void UpdateNow() {}
    // Re-reads everything from the document after a new, opened or pasted song.
    virtual void InitialUpdate() {}
    // A song was opened or pasted; the initial update follows.
    virtual void SongLoaded() {}

    // Notes and controllers panes: scroll position, and scrolling by a distance (doScroll false
    // only offers the distance, as the splitter does to the pane that follows).
    virtual void GetScrollPosition(int* x, int* y) const { *x = 0; *y = 0; }
    virtual void ScrollBy(int /*dx*/, int /*dy*/, bool /*doScroll*/) {}

    // Notes and controllers panes: zoom levels, horizontal 1..MaxHZoom (the largest for the song)
    // and vertical 1..MaxVZoom. Setting one clamps it, recomputes the scroll sizes and repaints.
    virtual int HZoom() const { return 1; }
    virtual int MaxHZoom() const { return 1; }
    virtual void SetHZoom(int /*level*/) {}
    virtual int VZoom() const { return 1; }
    virtual int MaxVZoom() const { return 1; }
    virtual void SetVZoom(int /*level*/) {}
    // The middle of the client area as (tick, unzoomed row), and scrolling both time panes so
    // that it is the middle again after a zoom change.
    virtual void GetCenter(long* tick, int* row) const {
        *tick = 0;
        *row = 0;
    }
    virtual void CenterOn(long /*tick*/, int /*row*/) {}
};

}  // namespace qv
