/*
 * Three small pickers that open at the mouse pointer: lane checkboxes that yield a lane bit mask,
 * a grid list that closes on the first choice, and a zoom pad. On the pad, dragging a thumb across
 * a grid of horizontal and vertical levels posts zoom-in and zoom-out commands step by step.
 * CZoomThumb forwards presses and moves, mapped to dialog coordinates, to CZoomDlg::TrackThumb,
 * which turns the position into levels through ZoomPicker and posts the difference as repeated
 * commands. Each dialog registers its help id so F1 opens its page.
 */
#include "ui/dialogs/view_dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "ui/command_ids.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"
#include "ui/lane_mask_choice.h"
#include "ui/snap_grid.h"

namespace qv {

namespace {
// Indexed in step with kLaneBoxes, which therefore must have no more than six entries.
const char* const kLaneNames[6] = {"Velocity", "Expression*", "Modulation", "Panning", "Wheel", "Tempo"};
// Outer size of the track frame.
constexpr int kTrackSize = 84;  // the picker's track area, frame included
constexpr int kThumbSize = 21;
}  // namespace

CSelectParamsDlg::CSelectParamsDlg(int mask, bool noTempo, QWidget* parent)
    : QDialog(parent), m_nMask(mask), m_bNoTempo(noTempo) {
    setWindowTitle(tr("Select Parameters"));
    setObjectName("SelectParamsDialog");
    SetDialogHelpId(this, kDlgSelectParams);
    auto* layout = new QGridLayout(this);
    for (size_t i = 0; i < kLaneBoxes.size(); ++i) {
        auto* box = new QCheckBox(tr(kLaneNames[i]), this);
        box->setObjectName(QStringLiteral("Lane%1").arg(kLaneBoxes[i].bit));
        // When noTempo is set, the tempo box is disabled and unchecked whatever the mask says;
        // every other box follows its bit in mask.
        const bool tempo = kLaneBoxes[i].bit == kTempoLaneBit;
        box->setEnabled(!(tempo && noTempo));
        box->setChecked(!(tempo && noTempo) && (mask & kLaneBoxes[i].bit));
        m_boxes[i] = box;
        layout->addWidget(box, int(i), 0);
    }
    // Role 1 is the default OK, 2 Cancel, 3 All, 4 None; role minus one is the button's row in
    // column 1.
    const std::pair<const char*, int> buttons[] = {{"OK", 1}, {"Cancel", 2}, {"All", 3}, {"None", 4}};
    for (const auto& [text, role] : buttons) {
        auto* b = new QPushButton(tr(text), this);
        b->setObjectName(text);
        b->setDefault(role == 1);
        b->setAutoDefault(role == 1);
        layout->addWidget(b, role - 1, 1);
        connect(b, &QPushButton::clicked, this, [this, r = role] {
            if (r == 1) accept();
            else if (r == 2) reject();
            else SetAll(r == 3);
        });
    }
}

void CSelectParamsDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    PlaceAtPointer(this);
}

// Disabled boxes are skipped, so All never checks the tempo lane when it is excluded.
void CSelectParamsDlg::SetAll(bool on) {
    for (QCheckBox* b : m_boxes)
        if (b->isEnabled()) b->setChecked(on);
}

// Rebuilds the mask only from checked boxes; LaneMaskFrom then applies the noTempo rule.
void CSelectParamsDlg::accept() {
    int checked = 0;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked()) checked |= kLaneBoxes[i].bit;
    m_nMask = LaneMaskFrom(checked, m_bNoTempo);
    QDialog::accept();
}

CSnapToGridDlg::CSnapToGridDlg(int grid, QWidget* parent) : QDialog(parent), m_nGrid(grid) {
    setWindowTitle(tr("Snap to Grid"));
    setObjectName("SnapToGridDialog");
    SetDialogHelpId(this, kDlgSnapToGrid);
    m_pList = new QListWidget(this);
    m_pList->setObjectName("Grids");
    // The row index of each name is the grid number stored in m_nGrid.
    for (const char* name : g_pszGridNames) m_pList->addItem(tr(name));
    // An index outside the list selects nothing until the user picks a grid.
    if (grid >= 0 && grid < kGridCount) m_pList->setCurrentRow(grid);
    auto choose = [this](int row) {
        if (row < 0) return;
        m_nGrid = row;
        accept();
    };
    // The starting row is set before these connections, so it does not close the dialog; a click,
    // even on the current row, or an arrow key that changes the row accepts at once.
    connect(m_pList, &QListWidget::itemClicked, this, [this, choose](QListWidgetItem* item) { choose(m_pList->row(item)); });
    connect(m_pList, &QListWidget::currentRowChanged, this, choose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_pList);
    resize(110, 200);
}

void CSnapToGridDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    PlaceAtPointer(this);
}

CZoomThumb::CZoomThumb(CZoomDlg* dialog) : QPushButton(dialog), m_pDialog(dialog) {
    setObjectName("ZoomThumb");
    setFixedSize(kThumbSize, kThumbSize);
    setFocusPolicy(Qt::NoFocus);
}

void CZoomThumb::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_bTracking = true;  // the press grabs the mouse until the release
    // The press point is mapped to dialog coordinates, since TrackThumb works in the dialog's
    // space.
    m_pDialog->TrackThumb(mapTo(m_pDialog, e->position().toPoint()));
}

void CZoomThumb::mouseMoveEvent(QMouseEvent* e) {
    if (m_bTracking && (e->buttons() & Qt::LeftButton)) m_pDialog->TrackThumb(mapTo(m_pDialog, e->position().toPoint()));
}

void CZoomThumb::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_bTracking || e->button() != Qt::LeftButton) return;
    m_bTracking = false;
    m_pDialog->reject();  // one drag sets the zoom and closes the picker; the zooms stay
}

void CZoomThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    // An engraved cross through the centre.
    const int r = width() - 1, b = height() - 1, a = (r - 8) / 2, c = (b - 8) / 2;
    const QPalette& pal = palette();
    const std::pair<int, QColor> strokes[] = {
        {3, pal.color(QPalette::Dark)}, {5, pal.color(QPalette::Light)}, {4, pal.color(QPalette::ButtonText)}};
    for (const auto& [d, color] : strokes) {
        p.setPen(color);
        p.drawLine(4, c + d, r - 4, c + d);
        p.drawLine(a + d, 4, a + d, b - 4);
    }
}

CZoomDlg::CZoomDlg(const Levels& levels, bool notesPane, std::function<void(int)> post, QWidget* parent)
    : QDialog(parent), m_levels(levels), m_bNotesPane(notesPane), m_post(std::move(post)) {
    setWindowTitle(tr("Zoom"));
    setObjectName("ZoomDialog");
    SetDialogHelpId(this, kDlgZoom);
    // At least one horizontal level, so the picker never divides its track into zero steps.
    m_levels.hLevels = std::max(1, m_levels.hLevels);
    m_pTrack = new QFrame(this);
    m_pTrack->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_pTrack->setGeometry(3, 3, kTrackSize, kTrackSize);
    // The frame ignores the mouse, so presses over it reach the dialog.
    m_pTrack->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kTrackSize + 6, kTrackSize + 6);
    // The usable area is inset 2 pixels inside the frame; for the frame at (3,3,84,84) it runs
    // from 5 to 84, so the thumb's left edge ranges from 5 to 85 - 21 = 64 and it stays inside.
    const QRect area = m_pTrack->geometry().adjusted(2, 2, -2, -2);
    m_picker = ZoomPicker(area.left(), area.top(), area.right() + 1 - kThumbSize, area.bottom() + 1 - kThumbSize,
                          m_levels.hLevels);
    m_pThumb = new CZoomThumb(this);
    PlaceThumb();
}

void CZoomDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    PlaceAtPointer(this);
    // The pointer is moved onto the thumb's centre so a drag can start without aiming.
    QCursor::setPos(m_pThumb->mapToGlobal(QPoint(kThumbSize / 2, kThumbSize / 2)));
}

void CZoomDlg::PlaceThumb() {
    const int v = m_bNotesPane ? m_levels.notesV : m_levels.ctrlV;
    m_pThumb->move(m_picker.XOfLevel(m_levels.hLevel), m_picker.YOfLevel(v));
}

void CZoomDlg::TrackThumb(QPoint pos) {
    // Subtracting half the thumb turns the pointer into the thumb's top-left corner before
    // clamping to the track.
    const int x = m_picker.ClampX(pos.x() - kThumbSize / 2), y = m_picker.ClampY(pos.y() - kThumbSize / 2);
    const int h = m_picker.HLevelAt(x), v = m_picker.VLevelAt(y);
    bool changed = false;
    // StepsBetween gives one command and a count; the command is posted count times, so moving
    // several levels posts one command per level.
    auto post = [this, &changed](ZoomSteps s) {
        for (int i = 0; i < s.count; ++i) m_post(s.command);
        changed |= s.count > 0;
    };
    post(StepsBetween(m_levels.hLevel, h, ID_HZOOM_IN, ID_HZOOM_OUT));
    m_levels.hLevel = h;
    if (m_bNotesPane) {
        post(StepsBetween(m_levels.notesV, v, ID_NOTES_VZOOM_IN, ID_NOTES_VZOOM_OUT));
        m_levels.notesV = v;
    } else {
        post(StepsBetween(m_levels.ctrlV, v, ID_CTRL_VZOOM_IN, ID_CTRL_VZOOM_OUT));
        m_levels.ctrlV = v;
    }
    // The thumb snaps to its level's position only when a level changed; between levels it stays
    // put.
    if (changed) PlaceThumb();
}

void CZoomDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    const int half = kThumbSize / 2;
    // Grid lines pass through the thumb's centre at each level.
    for (int v = 1; v <= ZoomPicker::kVLevels; ++v) {
        const int y = m_picker.YOfLevel(v) + half;
        p.drawLine(m_picker.Left() + 1, y, m_picker.Right() + 2 * half, y);
    }
    for (int h = 1; h <= m_picker.Levels(); ++h) {
        const int x = m_picker.XOfLevel(h) + half;
        p.drawLine(x, m_picker.Top() + 1, x, m_picker.Bottom() + 2 * half);
    }
}

}  // namespace qv
