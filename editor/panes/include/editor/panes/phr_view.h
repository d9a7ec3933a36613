#pragma once
// The notes pane: a piano roll of the current track (one band per key, measure and beat lines,
// notes, phrase markers) under a notes-pane time ruler, with the selection band and the song
// pointer drawn over it; scrolled sideways together with the controllers pane.
#include "editor/panes/button_scroll_bar.h"
#include "editor/panes/notes_edit_tool.h"
#include "editor/panes/time_pane.h"
#include "ui/pane_geometry.h"

namespace qv {

class CTimeRuler;

class CPhrView : public CTimePane<CHdrScrollView> {
    Q_OBJECT
public:
    explicit CPhrView(QWidget* parent = nullptr);

    // The document's view operations.
    void InitialUpdate() override;
    void SongLoaded() override { m_bSongLoaded = true; }
    void InvalidateAll() override;
    void InvalidateRange(int from, int to) override;
    void SetPlayPosition(int tick, int scrollMode) override;
    void UpdateSelection(int from, int to) override;
    void SetCurrentTrack(int track) override;
    void GetCenter(long* tick, int* row) const override;
    void CenterOn(long tick, int row) override;

    // Zoom limits, ruler and scroll size from the song.
    void UpdateScrollSizes();
    long SnapToGrid(long tick) const override;
    // The tick and key under a point of the scrolled area.
    NoteHit HitTest(QPoint point) const;
    TimeAxis Axis() const override;
    KeyAxis Keys() const { return KeyAxis{m_nVZoom}; }
    CTimeRuler* Ruler() const { return m_pRuler; }
    CButtonScrollBar& Buttons() { return m_bar; }
    CNotesEditTool& NotesTool() { return m_editTool; }

protected:
    void DrawContent(QPainter& p, const QRect& clip) override;
    void DrawOverlay(QPainter& p, const QRect& clip) override;
    int LanesHeight() const override { return Keys().Height(); }
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) override;
    void OnRButtonDown(QPoint point) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawGrid(QPainter& p, const QRect& clip, int left, int right, const MeasureRange& m);
    void DrawNotes(QPainter& p, const QRect& clip, const MeasureRange& m);

    CTimeRuler* m_pRuler = nullptr;
    CButtonScrollBar m_bar;
    CNotesEditTool m_editTool;
    // The next initial update shows a song just loaded: it starts at the song's beginning.
    bool m_bSongLoaded = false;
};

}  // namespace qv
