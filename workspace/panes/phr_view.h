#pragma once
// The notes pane: a piano roll of the current track (one band per key, measure and beat lines,
// notes, phrase markers) under a notes-pane time ruler, with the selection band and the song
// pointer drawn over it; scrolled sideways together with the controllers pane.
#include "panes/button_scroll_bar.h"
#include "panes/hdr_scroll_view.h"
#include "panes/notes_edit_tool.h"
#include "workspace/pane_geometry.h"

namespace qv {

class CTimeRuler;

class CPhrView : public CHdrScrollView {
    Q_OBJECT
public:
    explicit CPhrView(QWidget* parent = nullptr);

    // The document's view operations.
    void InitialUpdate() override;
    void InvalidateAll() override;
    void InvalidateRange(int from, int to) override;
    void SetPlayPosition(int tick, int scrollMode) override;
    void UpdateSelection(int from, int to) override;
    int CurrentTrack() const override { return m_nTrack; }
    void SetCurrentTrack(int track) override;
    int EditMode() const override { return m_nEditMode; }
    void SetEditMode(int mode) override;
    int HZoom() const override { return m_nHZoom; }
    int MaxHZoom() const override { return m_nMaxHZoom; }
    void SetHZoom(int level) override;
    int VZoom() const override { return m_nVZoom; }
    int MaxVZoom() const override { return m_nMaxVZoom; }
    void SetVZoom(int level) override;
    void GetCenter(long* tick, int* row) const override;
    void CenterOn(long tick, int row) override;
    // The notes and controllers panes scroll together.
    void ScrollToPos(int x, int y) override;

    // Zoom limits, ruler and scroll size from the song.
    void UpdateScrollSizes();
    void EnsureVisible(long tick, int scrollMode);
    long SnapToGrid(long tick) const;
    // The tick and key under a point of the scrolled area.
    NoteHit HitTest(QPoint point) const;
    TimeAxis Axis() const;
    KeyAxis Keys() const { return KeyAxis{m_nVZoom}; }
    CTimeRuler* Ruler() const { return m_pRuler; }
    CButtonScrollBar& Buttons() { return m_bar; }
    CNotesEditTool& NotesTool() { return m_editTool; }

protected:
    void DrawContent(QPainter& p, const QRect& clip) override;
    void DrawOverlay(QPainter& p, const QRect& clip) override;
    QColor Background() const override;
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) override;
    void OnLButtonUp(QPoint point) override;
    void OnRButtonDown(QPoint point) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawGrid(QPainter& p, const QRect& clip, int left, int right, const MeasureRange& m);
    void DrawNotes(QPainter& p, const QRect& clip, const MeasureRange& m);
    bool SongShown() const;
    QRect PointerStrip(long tick) const;
    QRect SelectionBand(long from, long to) const;

    CTimeRuler* m_pRuler = nullptr;
    int m_nHZoom;
    int m_nVZoom;
    int m_nMaxHZoom = kMaxHZoomLevel;
    int m_nMaxVZoom = kMaxVZoomLevel;
    int m_nTrack = -1;
    int m_nEditMode = 0;
    bool m_bInitialised = false;
    CButtonScrollBar m_bar;
    CNotesEditTool m_editTool;
};

}  // namespace qv
