#pragma once
// The three small view dialogs, each opened centred on the pointer: "Select Parameters" (which
// controller kinds a time pane shows), "Snap to Grid" (one click picks a grid and closes) and
// "Zoom" (a thumb dragged over a grid of zoom levels, posting the ordinary zoom commands live).
#include <QDialog>
#include <QPushButton>
#include <array>
#include <functional>

#include "ui/zoom_picker.h"

class QCheckBox;
class QListWidget;
class QFrame;

namespace qv {

class CSelectParamsDlg : public QDialog {
    Q_OBJECT
public:
    // noTempo: the measures pane, which has no tempo lane.
    CSelectParamsDlg(int mask, bool noTempo, QWidget* parent = nullptr);
    int Mask() const { return m_nMask; }
    void SetAll(bool on);
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    int m_nMask;
    bool m_bNoTempo;
    std::array<QCheckBox*, 6> m_boxes{};
};

class CSnapToGridDlg : public QDialog {
    Q_OBJECT
public:
    CSnapToGridDlg(int grid, QWidget* parent = nullptr);
    int Grid() const { return m_nGrid; }
    QListWidget* List() const { return m_pList; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    int m_nGrid;
    QListWidget* m_pList = nullptr;
};

class CZoomDlg;

// The picker's thumb: pressing and dragging it moves the zoom, releasing it closes the dialog.
class CZoomThumb : public QPushButton {
    Q_OBJECT
public:
    explicit CZoomThumb(CZoomDlg* dialog);
    bool Tracking() const { return m_bTracking; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    CZoomDlg* m_pDialog;
    bool m_bTracking = false;
};

class CZoomDlg : public QDialog {
    Q_OBJECT
public:
    struct Levels {
        int hLevels = 1;  // the notes pane's largest horizontal zoom
        int hLevel = 1;
        int notesV = 1;
        int ctrlV = 1;
    };
    // notesPane: the vertical axis zooms the notes pane, else the controllers pane. post: queues
    // one command (the frame's PostCommand).
    CZoomDlg(const Levels& levels, bool notesPane, std::function<void(int)> post, QWidget* parent = nullptr);

    // Moves the thumb to the pointer at pos (dialog coordinates) and posts the steps it asks for.
    void TrackThumb(QPoint pos);
    void PlaceThumb();
    CZoomThumb* Thumb() const { return m_pThumb; }
    const Levels& CurrentLevels() const { return m_levels; }
    const ZoomPicker& Picker() const { return m_picker; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    Levels m_levels;
    bool m_bNotesPane;
    std::function<void(int)> m_post;
    QFrame* m_pTrack = nullptr;
    CZoomThumb* m_pThumb = nullptr;
    ZoomPicker m_picker{0, 0, 0, 0, 1};
};

}  // namespace qv
