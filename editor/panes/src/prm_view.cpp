/*
 * Draws the parameter grid: one row per track and seven captioned columns under a clickable,
 * resizable header, and turns clicks into track selection, solo requests or in-place edits through
 * m_editors. Column widths live in g_nPrmHdrWidth; the header writes them back on every resize,
 * and all geometry (cell rectangles, scroll sizes, hit tests) is derived from them through the Prm
 * helpers. Rows are kPrmRowHeight tall in content coordinates, while editors sit in viewport
 * coordinates, so BeginEdit subtracts the scroll offsets and any scroll cancels an open edit.
 */
#include "editor/panes/prm_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>

#include "document/doc.h"
#include "editor/panes/pane_colors.h"
#include "songmodel/name_list.h"
#include "ui/app_settings.h"

namespace qv {

namespace {
const char* const kCaptions[kPrmColumnCount] = {"N", "Name", "S", "Chn", "Patch", "Vol", "Pan"};

// Left and Center map directly; any other value aligns right.
Qt::Alignment ToQt(PrmAlign a) {
    switch (a) {
        case PrmAlign::Left: return Qt::AlignLeft;
        case PrmAlign::Center: return Qt::AlignHCenter;
        default: return Qt::AlignRight;
    }
}
}  // namespace

CPrmView::CPrmView(QWidget* parent) : CHdrScrollView(parent), m_pHeader(new QHeaderView(Qt::Horizontal, this)) {
    setObjectName("Parameters");
    // The frame gives the pane its columns and this bar side by side, so the bar coming and going
    // with the track count never covers the last column.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pHeader->setObjectName("PrmHeader");
    // A model without rows, owned by the header, that only carries the captions.
    auto* model = new QStandardItemModel(0, kPrmColumnCount, m_pHeader);
    for (int c = 0; c < kPrmColumnCount; ++c) model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(kCaptions[c]));
    m_pHeader->setModel(model);
    m_pHeader->setSectionsClickable(true);
    m_pHeader->setStretchLastSection(false);
    // A section may shrink to 0 pixels, leaving its column invisible, and grow to at most
    // kMaxPrmColumnWidth.
    m_pHeader->setMinimumSectionSize(0);
    m_pHeader->setMaximumSectionSize(kMaxPrmColumnWidth);
    m_pHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_pHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Done before the signals are connected, so these resizes are not copied back into
    // g_nPrmHdrWidth; a negative stored width becomes 0.
    for (int c = 0; c < kPrmColumnCount; ++c) m_pHeader->resizeSection(c, std::max(0, g_nPrmHdrWidth[size_t(c)]));
    SetHeader(m_pHeader);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CPrmView::OnHeaderClicked);
    connect(m_pHeader, &QHeaderView::sectionResized, this, &CPrmView::OnHeaderResized);
}

// No document, or one without a song, counts as zero tracks, which empties scrolling, drawing and
// hit tests.
int CPrmView::Tracks() const { return m_pDoc && m_pDoc->m_bSongPresent ? m_pDoc->m_nTracks : 0; }

PrmWidths CPrmView::Widths() const {
    PrmWidths w;
    for (int c = 0; c < kPrmColumnCount; ++c) w[size_t(c)] = g_nPrmHdrWidth[size_t(c)];
    return w;
}

void CPrmView::UpdateScrollSizes() {
    const int rows = Tracks();
    // Width is the left edge one past the last column, the sum of all widths; height is rows times
    // kPrmRowHeight, computed in long.
    SetScrollSizes(PrmColumnLeft(Widths(), kPrmColumnCount), rows > 0 ? long(rows) * kPrmRowHeight : 0);
}

void CPrmView::InitialUpdate() {
    m_pHeader->setFont(PaneFont());
    UpdateScrollSizes();
    InvalidateAll();    Changed();
}

void CPrmView::InvalidateAll() { viewport()->update(); }

// Spans columns first up to but not including last, in content coordinates: (r, c, c+1) is one
// cell, (r, 0, kPrmColumnCount) the whole row.
QRect CPrmView::CellsRect(int row, int first, int last) const {
    const PrmWidths w = Widths();
    const int left = int(PrmColumnLeft(w, first)), right = int(PrmColumnLeft(w, last));
    return QRect(left, row * kPrmRowHeight, right - left, kPrmRowHeight);
}

// Maps a cell kind to a half-open column range; unlisted kinds repaint nothing, and
// kCellPatchToPan spans kColPatch through kColPan.
void CPrmView::InvalidateCell(int kind, int row) {
    int first = 0, last = 0;
    switch (kind) {
        case kCellRow:
        case kCellSelection: first = 0, last = kPrmColumnCount; break;
        case kCellSolo: first = kColSolo, last = kColSolo + 1; break;
        case kCellPatch: first = kColPatch, last = kColPatch + 1; break;
        case kCellVolume: first = kColVolume, last = kColVolume + 1; break;
        case kCellPan: first = kColPan, last = kColPan + 1; break;
        case kCellPatchToPan: first = kColPatch, last = kColPan + 1; break;
        default: return;
    }
    // One pixel more each way: the row's grid lines and the selection fill touch its edges.
    UpdatePaneRect(CellsRect(row, first, last).adjusted(-1, 0, 0, 1));
}

QColor CPrmView::Background() const { return PaneColor(kClrWndNorm); }

void CPrmView::DrawContent(QPainter& p, const QRect& clip) {
    // Re-applied on every paint so the header follows a change of pane font.
    if (m_pHeader->font() != PaneFont()) m_pHeader->setFont(PaneFont());
    if (!m_pDoc || !m_pDoc->m_bSongPresent) return;
    const PrmWidths w = Widths();
    // Turns the clip into half-open row and column ranges, the form the loops below use.
    const PrmCells cells = PrmPaintedCells(w, clip.left(), clip.top(), clip.right(), clip.bottom(), Tracks());
    if (cells.Empty()) return;
    const ColorObjects& c = PaneColors();
    const int top = cells.firstRow * kPrmRowHeight, bottom = cells.lastRow * kPrmRowHeight;
    p.setPen(c.txtNormPen);
    for (int col = cells.firstColumn; col < cells.lastColumn; ++col) {
        const int x = int(PrmColumnLeft(w, col));
        // Each vertical line sits one pixel left of a column's left edge; column 0 gets none.
        if (x > 0) p.drawLine(x - 1, top, x - 1, bottom - 1);
    }
    const int lastRight = int(PrmColumnLeft(w, cells.lastColumn));
    // The right edge of the last painted column gets its line too.
    p.drawLine(lastRight - 1, top, lastRight - 1, bottom - 1);
    const int lineLeft = int(PrmColumnLeft(w, cells.firstColumn));
    // Row lines run to the right edge of the column after the painted range when there is one.
    const int lineRight = int(PrmColumnLeft(w, std::min(cells.lastColumn + 1, kPrmColumnCount)));
    // A line at each row's top from row 1 on, and one at lastRow's top, which is the bottom of the
    // last painted row.
    for (int r = std::max(cells.firstRow, 1); r <= cells.lastRow; ++r)
        p.drawLine(lineLeft, r * kPrmRowHeight, lineRight - 1, r * kPrmRowHeight);

    p.setFont(PaneFont());
    const QColor txtNorm = PaneColor(kClrTxtNorm), txtSel = PaneColor(kClrTxtSel);
    for (int r = cells.firstRow; r < cells.lastRow; ++r) {
        const TrackRecord* rec = m_pDoc->GetTrackRecord(r);
        if (!rec) continue;
        const bool selected = rec->selected != 0;
        const std::string name =
            cells.firstColumn <= kColName && kColName < cells.lastColumn ? m_pDoc->RowName(r) : std::string();
        p.setPen(selected ? txtSel : txtNorm);
        for (int col = cells.firstColumn; col < cells.lastColumn; ++col) {
            const QRect cell = CellsRect(r, col, col + 1);
            // The fill leaves one pixel at each side and two at the top, so the grid lines stay
            // visible.
            if (selected)
                p.fillRect(QRect(QPoint(cell.left() + 1, cell.top() + 2), QPoint(cell.right() - 1, cell.bottom())),
                           c.wndSelBrush);
            const QString text = QString::fromStdString(PrmCellText(col, r, *rec, name, m_pDoc->m_bSolo, g_pPatchNames));
            // Text is inset 4 pixels at each side and aligned per column.
            p.drawText(cell.adjusted(4, 0, -4, 0), int(ToQt(PrmColumnAlign(col)) | Qt::AlignVCenter | Qt::TextSingleLine),
                       text);
        }
    }
}

void CPrmView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) {
    // Any click first commits an open edit, even one on a row the click then misses.
    EndEdit(true);
    if (fromRuler || !m_pDoc || !m_pDoc->m_bSongPresent) return;
    const int row = PrmRowAt(point.y() + ScrollY());
    // Clicks below the last track or above the first do nothing.
    if (row < 0 || row >= Tracks()) return;
    const int col = PrmColumnAt(Widths(), point.x() + ScrollX());
    switch (col) {
        case kColNumber:
        case kColName:
            // Shift selects a range, Ctrl toggles, a plain click selects only this row; Shift wins
            // when both are held.
            m_pDoc->SelectTrack(mods & Qt::ShiftModifier     ? kSelectRange
                                : mods & Qt::ControlModifier ? kSelectToggle
                                                             : kSelectOnly,
                                row);
            break;
        case kColSolo: m_pDoc->SoloTrack(0, row); break;
        case kColPatch: BeginEdit(kParamProgram, row); break;
        case kColVolume: BeginEdit(kParamVolume, row); break;
        case kColPan: BeginEdit(kParamPan, row); break;
        default: return;
    }
    // Reached only by handled columns; the default case returns without it.
    Changed();
}

void CPrmView::OnMouseMove(QPoint, Qt::MouseButtons) {
    // Clears the position text once and calls Changed only when there was text to clear.
    if (g_szPosText.empty()) return;
    g_szPosText.clear();
    Changed();
}

void CPrmView::OnHeaderClicked(int section) {
    if (!m_pDoc || !m_pDoc->m_bSongPresent) return;
    // Captions of the number and name columns invert the selection; the solo caption calls
    // SoloTrack with 1; other captions do nothing.
    if (section == kColNumber || section == kColName) m_pDoc->SelectTrack(kSelectInvert, 0);
    else if (section == kColSolo) m_pDoc->SoloTrack(1, 0);
    else return;
    Changed();
}

void CPrmView::OnHeaderResized() {
    // Every width is copied back, then the scroll range and the whole view are redone, since all
    // columns right of the resized one move.
    for (int c = 0; c < kPrmColumnCount; ++c) g_nPrmHdrWidth[size_t(c)] = m_pHeader->sectionSize(c);
    UpdateScrollSizes();
    InvalidateAll();
}

}  // namespace qv

namespace qv {

void CPrmView::BeginEdit(int kind, int row) {
    // Any kind other than program or volume edits the pan column; the cell is shifted into
    // viewport coordinates, where the editors live.
    const int column = kind == kParamProgram ? kColPatch : kind == kParamVolume ? kColVolume : kColPan;
    m_editors.BeginEdit(m_pDoc, kind, row, CellsRect(row, column, column + 1).translated(-ScrollX(), -ScrollY()));
}

void CPrmView::scrollContentsBy(int dx, int dy) {
    // Cancels, rather than commits, an open edit before the content moves from under it.
    m_editors.EndEdit(false);
    CHdrScrollView::scrollContentsBy(dx, dy);
}

}  // namespace qv
