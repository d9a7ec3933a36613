/*
 * Provides the in-place editors for a track's patch, volume and pan cells: a line edit beside a
 * strip of up/down buttons for numbers, and a combo box listing 128 patch names. CPrmEditors owns
 * one of each, both children of the pane's viewport, and sends both editors' end callbacks to
 * EndEdit. BeginEdit first ends any open edit, reads the start value, then places the matching
 * editor over the cell. EndEdit reads the value back, hides the editor, writes the value to the
 * document when committing, and repaints the row's patch-to-pan cells. At most one edit is open at
 * a time, marked by m_nEditKind being non-negative.
 */
#include "editor/panes/prm_editors.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "document/doc.h"
#include "document/prm_edit.h"
#include "editor/panes/pane_colors.h"
#include "songmodel/name_list.h"

namespace qv {

namespace {
// Height in pixels of either editor, whatever the cell's height; also the item height used to turn
// kListHeight into a count of visible items.
constexpr int kEditHeight = 21;
// Height in pixels that showPopup gives the open list.
constexpr int kListHeight = 200;
}  // namespace

// The button strip is a sibling of the edit under the same parent, not its child, so ShowAt can
// place it beside the edit rather than inside it.
CPrmEdit::CPrmEdit(QWidget* parent) : QLineEdit(parent), m_pUpDown(new QWidget(parent)) {
    setObjectName("PrmEdit");
    setAlignment(Qt::AlignCenter);
    setFrame(true);
    hide();
    m_pUpDown->setObjectName("PrmUpDown");
    auto* layout = new QVBoxLayout(m_pUpDown);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Builds Up (+1) first, then Down (-1), so they stack top to bottom.
    for (int delta : {1, -1}) {
        auto* b = new QToolButton(m_pUpDown);
        b->setObjectName(delta > 0 ? "Up" : "Down");
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFocusPolicy(Qt::NoFocus);  // a click on it must not end the edit
        // Holding a button repeats clicked, so the value keeps stepping.
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        layout->addWidget(b);
    }
    m_pUpDown->hide();
}

// The strip takes a scroll bar's width out of r, at its right end when upDownRight, else at its
// left. Example: r at x 100, width 50, w 16 gives buttons at x 134..149 and the edit at x 100,
// width 34.
void CPrmEdit::ShowAt(const QRect& r, int value, bool upDownRight) {
    const int w = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect buttons = upDownRight ? QRect(r.right() - w + 1, r.top(), w, r.height())
                                      : QRect(r.left(), r.top(), w, r.height());
    setGeometry(upDownRight ? r.adjusted(0, 0, -w, 0) : r.adjusted(w, 0, 0, 0));
    m_pUpDown->setGeometry(buttons);
    setText(QString::number(value));
    m_pUpDown->show();
    show();
    // With all text selected, the first typed digit replaces the start value.
    selectAll();
    setFocus(Qt::OtherFocusReason);
}

void CPrmEdit::Hide() {
    m_pUpDown->hide();
    hide();
}

// A negative reading of the text counts as 0; the sum is clamped to 0..127, so 127 with +1 stays
// 127 and a negative reading with -1 gives 0.
void CPrmEdit::Step(int delta) {
    int v = PrmEditValue(text().toStdString());
    if (v < 0) v = 0;
    v = std::clamp(v + delta, 0, 127);
    setText(QString::number(v));
    selectAll();
}

// Enter commits and Escape cancels through the end callback, which may be unset; Up and Down step
// as the buttons do; every other key goes to QLineEdit.
void CPrmEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (end) end(true);
            return;
        case Qt::Key_Escape:
            if (end) end(false);
            return;
        case Qt::Key_Up: Step(1); return;
        case Qt::Key_Down: Step(-1); return;
        default: QLineEdit::keyPressEvent(e);
    }
}

// A double click commits and does not reach QLineEdit's own double-click handling.
void CPrmEdit::mouseDoubleClickEvent(QMouseEvent*) {
    if (end) end(true);
}

// The isVisible check keeps the focus loss caused by Hide() from ending the edit a second time.
void CPrmEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (isVisible() && end) end(true);
}

CPrmCombo::CPrmCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName("PrmCombo");
    // A drop-down list under the editor; some styles would open a menu as tall as the screen.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // 200 / 21 gives 9 items visible at once.
    setMaxVisibleItems(kListHeight / kEditHeight);
    hide();
    // Choosing an item, by mouse or keyboard, commits at once.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (end) end(true);
    });
}

// value is used as the item index, matching FillPatchCombo's item n for patch n. While a mouse
// button is still down, the list is not opened here but after the release, which eventFilter
// watches for across the application; the filter is installed only once even if ShowAt repeats
// before then.
void CPrmCombo::ShowAt(const QRect& r, int value) {
    setGeometry(r);
    setCurrentIndex(value);
    show();
    setFocus(Qt::OtherFocusReason);
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (!m_bPopupOnRelease) qApp->installEventFilter(this);
        m_bPopupOnRelease = true;
        return;
    }
    showPopup();
}

// The first mouse release anywhere removes the filter and queues the popup, so it opens only after
// that release has been delivered, and only if the combo is still shown and focused. The event
// itself is never consumed here.
bool CPrmCombo::eventFilter(QObject* watched, QEvent* e) {
    if (m_bPopupOnRelease && e->type() == QEvent::MouseButtonRelease) {
        m_bPopupOnRelease = false;
        qApp->removeEventFilter(this);
        // After the release has reached the pane.
        QMetaObject::invokeMethod(this, [this] {
            if (isVisible() && hasFocus()) showPopup();
        }, Qt::QueuedConnection);
    }
    return QComboBox::eventFilter(watched, e);
}

void CPrmCombo::showPopup() {
    QComboBox::showPopup();
    // The list is 200 pixels high; the edge at the editor stays where it was put. It is as wide
    // as its longest name needs, never narrower than the editor.
    QWidget* list = view()->window();
    QRect r = list->geometry();
    // Qt has already placed the list; a centre below the combo's means it opened downward, so its
    // top stays and the height is cut, otherwise its bottom stays.
    if (r.center().y() > mapToGlobal(rect().center()).y())
        r.setHeight(kListHeight);
    else
        r.setTop(r.bottom() + 1 - kListHeight);
    // Width the longest name needs: the column's size hint plus the view's frame, a scroll bar and
    // whatever the list window adds around the view.
    const int names = view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent) + (list->width() - view()->width());
    r.setWidth(std::max({r.width(), width(), names}));
    list->setGeometry(r);
    // Keeps the current patch in view after the resize.
    view()->scrollTo(view()->currentIndex());
}

void CPrmCombo::Hide() {
    // A pending delayed popup is cancelled, so a later release cannot open the list of an edit
    // that has ended.
    if (m_bPopupOnRelease) {
        m_bPopupOnRelease = false;
        qApp->removeEventFilter(this);
    }
    hidePopup();
    hide();
}

void CPrmCombo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (end) end(false);
        return;
    }
    // Digits are dropped, so QComboBox's keyboard search never moves the current item on them.
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) return;
    QComboBox::keyPressEvent(e);
}

void CPrmCombo::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // The open list takes the focus while it is up; that is still this edit.
    if (e->reason() == Qt::PopupFocusReason || view()->window()->isVisible()) return;
    // Any other loss of focus commits the chosen index.
    if (isVisible() && end) end(true);
}

// Both editors end through EndEdit, so Enter, Escape, a chosen item or a focus loss in either
// finish the one open edit.
CPrmEditors::CPrmEditors(QWidget* viewport) : m_pEdit(new CPrmEdit(viewport)), m_pCombo(new CPrmCombo(viewport)) {
    m_pEdit->end = [this](bool commit) { EndEdit(commit); };
    m_pCombo->end = [this](bool commit) { EndEdit(commit); };
    FillPatchCombo();
}

void CPrmEditors::FillPatchCombo() {
    m_pCombo->clear();
    // Item n is patch n for n 0..127; without a name list each item shows its number.
    for (int n = 0; n < 128; ++n)
        m_pCombo->addItem(g_pPatchNames ? QString::fromLatin1(g_pPatchNames->GetName(n)) : QString::number(n));
}

void CPrmEditors::BeginEdit(CQV130Doc* doc, int kind, int row, const QRect& cell) {
    // Commits whatever edit was open, so opening a new cell saves the one edited before.
    EndEdit(true);
    if (!doc) return;
    const int value = PrmEditStartValue(*doc, kind, row);
    // A null document or a negative start value leaves no editor open.
    if (value < 0) return;
    const int w = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_pDoc = doc;
    m_nEditKind = kind;
    m_nEditRow = row;
    // Each editor is kEditHeight tall and w+1 wider than the cell, room for the button strip or
    // the combo's arrow.
    if (kind == kParamProgram) {
        m_pCombo->setFont(PaneFont());
        m_pCombo->ShowAt(QRect(cell.left(), cell.top(), cell.width() + w + 1, kEditHeight), value);
    } else {
        m_pEdit->setFont(PaneFont());
        // For pan the editor starts w pixels left of the cell and its buttons fill that strip, so
        // the number field starts at the cell's left edge; volume keeps its buttons on the right.
        const int left = kind == kParamPan ? cell.left() - w : cell.left();
        m_pEdit->ShowAt(QRect(left, cell.top(), cell.width() + w + 1, kEditHeight), value, kind == kParamVolume);
    }
}

void CPrmEditors::EndEdit(bool commit) {
    // Returns at once when no edit is open, which also makes the nested call from the hiding
    // editor's focus loss do nothing.
    if (m_nEditKind < 0) return;
    const int kind = m_nEditKind, row = m_nEditRow;
    // Cleared first: hiding takes the focus away, which asks to end the edit again.
    m_nEditKind = -1;
    int value = -1;
    if (kind == kParamProgram) {
        value = m_pCombo->currentIndex();
        m_pCombo->Hide();
    } else {
        // A negative reading stays negative and is never written below.
        value = PrmEditValue(m_pEdit->text().toStdString());
        m_pEdit->Hide();
    }
    if (!m_pDoc) return;
    // The row's patch-to-pan cells repaint even on cancel, redrawing what the hidden editor
    // covered.
    if (commit && value >= 0) m_pDoc->SetTrackParam(kind, row, value);
    m_pDoc->InvalidateTrack(kCellPatchToPan, row);
}

}  // namespace qv
