/*
 * Runs the Drums Adjuster. InitTool builds DrumRows from the selection and shows them in kSlots
 * fixed screen rows; a scroll bar moves these over m_rows, with m_nTop as the first row shown.
 * Each slot has key, min and max buttons, two velocity sliders, a reset and a link toggle.
 * Clicking the key or a bound opens the one shared combo or spin box over that button;
 * m_nEditSlot, m_nEditWhat and m_editOld hold the edit until it is committed, cancelled or closed.
 * Changes land in m_rows, then RefreshSlot and SetModified follow. RunApply makes a plan from the
 * rows, which EditTrack applies block by block.
 */
#include "tools/dialogs/drums_adjuster_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/doc.h"
#include "resources/strings.h"
#include "songmodel/name_list.h"
#include "tools/block_walk.h"
#include "ui/controls/sliders.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

namespace {

QString DrumName(int key) {
    return g_pDrumNames ? QString::fromLatin1(g_pDrumNames->GetName(key)) : QString("Note %1").arg(key);
}

// Face 2 marks a value that differs from the original, face 0 one that does not.
void Face(CGradientButton& b, bool changed) {
    b.m_nFaceIndex = changed ? 2 : 0;
    b.update();
}

}  // namespace

// Slow Auto period; the Auto box state is kept in g_bDrumsAuto.
CDrumsAdjusterDlg::CDrumsAdjusterDlg(QWidget* parent)
    : CToolDialog(tr("Drums Adjuster"), kSlowAutoPeriodMs, &g_bDrumsAuto, parent) {
    SetDialogHelpId(this, kDlgDrumsAdjuster);
}

// Maps a screen slot to row m_nTop + slot, so top 3 and slot 2 give row 5. Null for a slot outside
// 0..kSlots-1 (including -1 when no editor is open) or past the last row.
tools::DrumRow* CDrumsAdjusterDlg::RowOf(int slot) {
    const int i = m_nTop + slot;
    return slot >= 0 && slot < kSlots && i < int(m_rows.size()) ? &m_rows[size_t(i)] : nullptr;
}

bool CDrumsAdjusterDlg::InitTool() {
    QvHandle h = m_workingSet.BuildCombined();
    if (!h) return false;
    m_rows = tools::BuildDrumRows(tools::BlockRecords(h), tools::BlockCapacity(h));
    mem::Free(h);

    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->addWidget(new QLabel(tr("Drum"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Min Velocity"), this), 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Max Velocity"), this), 0, 3, 1, 2);
    for (int r = 0; r < kSlots; ++r) {
        Slot& s = m_slots[size_t(r)];
        // These buttons are Slot members, not heap objects, so they only need a parent and an id.
        // Ids are 1212, 1237 or 1245 plus the slot.
        for (auto [button, id] : {std::pair{&s.key, 1212}, {&s.minValue, 1237}, {&s.maxValue, 1245}}) {
            button->setParent(this);
            button->setObjectName(QString::number(id + r));
            button->Setup(CGradientButton::kPush, SharedPainter(1), SharedPainter(2), SharedPainter(4));
        }
        s.link.setParent(this);
        s.link.setObjectName(QString::number(1228 + r));
        s.link.setText("L");
        s.link.Setup(CGradientButton::kToggle, SharedPainter(0), SharedPainter(6), SharedPainter(5));
        s.reset.setParent(this);
        s.reset.setObjectName(QString::number(1220 + r));
        s.reset.setText("R");
        s.reset.Setup(CGradientButton::kPush, SharedPainter(0), SharedPainter(2), SharedPainter(1));
        s.reset.m_nFaceIndex = 2;
        s.minSlider = new CVelocitySlider(this);
        s.minSlider->setObjectName(QString::number(2400 + r));
        s.maxSlider = new CVelocitySlider(this);
        s.maxSlider->setObjectName(QString::number(2450 + r));
        s.key.setMinimumSize(140, 20);
        for (CGradientButton* b : {&s.minValue, &s.maxValue}) b->setMinimumSize(34, 20);
        for (CGradientButton* b : {&s.reset, &s.link}) b->setFixedSize(20, 20);
        for (CVelocitySlider* sl : {s.minSlider, s.maxSlider}) sl->setMinimumSize(150, 20);
        grid->addWidget(&s.key, r + 1, 0);
        grid->addWidget(&s.minValue, r + 1, 1);
        grid->addWidget(s.minSlider, r + 1, 2);
        grid->addWidget(&s.maxValue, r + 1, 3);
        grid->addWidget(s.maxSlider, r + 1, 4);
        grid->addWidget(&s.reset, r + 1, 5);
        grid->addWidget(&s.link, r + 1, 6);
        // The handlers capture the slot, not a row. RowOf at click time finds whichever row is
        // scrolled there.
        connect(&s.key, &CGradientButton::clicked, this, [this, r] { OpenKeyChooser(r); });
        connect(&s.minValue, &CGradientButton::clicked, this, [this, r] { OpenNumberEditor(r, tools::DrumBound::Min); });
        connect(&s.maxValue, &CGradientButton::clicked, this, [this, r] { OpenNumberEditor(r, tools::DrumBound::Max); });
        connect(&s.reset, &CGradientButton::clicked, this, [this, r] { ResetRow(r); });
        connect(&s.link, &CGradientButton::clicked, this, [this, r] {
            tools::DrumRow* row = RowOf(r);
            if (!row) return;
            // A row of one velocity stays linked.
            if (row->origMin != row->origMax) row->link = m_slots[size_t(r)].link.isChecked() ? 1 : 0;
            else m_slots[size_t(r)].link.setChecked(true);
        });
        // Sliders change the row only when scrolling ends. MoveBound may refuse, and RefreshSlot
        // then puts the slider back.
        connect(s.minSlider, &CSliderBase::scrollEnded, this,
                [this, r] { MoveBound(r, tools::DrumBound::Min, m_slots[size_t(r)].minSlider->pos()); });
        connect(s.maxSlider, &CSliderBase::scrollEnded, this,
                [this, r] { MoveBound(r, tools::DrumBound::Max, m_slots[size_t(r)].maxSlider->pos()); });
    }
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    m_pScroll->setObjectName("1236");
    grid->addWidget(m_pScroll, 1, 7, kSlots, 1);
    box->addLayout(grid);
    auto* reset = new QPushButton(tr("Reset"), this);
    reset->setObjectName("1063");
    reset->setAutoDefault(false);
    connect(reset, &QPushButton::clicked, this, &CDrumsAdjusterDlg::OnReset);
    box->addWidget(reset, 0, Qt::AlignLeft);
    box->addWidget(FrameButtons());

    m_pChooser = new QComboBox(this);
    m_pChooser->setObjectName("1062");
    // Items run from key 127 down to 0, so index i is key 127 - i; key 36 is index 91.
    for (int k = 127; k >= 0; --k) m_pChooser->addItem(DrumName(k));
    m_pChooser->hide();
    // The filter hands Escape, Enter and focus loss of both editors to eventFilter.
    m_pChooser->installEventFilter(this);
    connect(m_pChooser, &QComboBox::currentIndexChanged, this, [this](int i) {
        tools::DrumRow* row = RowOf(m_nEditSlot);
        // Ignored while code sets the index, when the open edit is a bound, with no row, and on
        // -1. Key changes apply at once; Escape restores them from m_editOld.
        if (m_bRefreshing || m_nEditWhat != 0 || !row || i < 0) return;
        row->key = 127 - i;
        RefreshSlot(m_nEditSlot);
        SetModified();
    });
    m_pEditor = new QSpinBox(this);
    m_pEditor->setObjectName("1200");
    m_pEditor->hide();
    m_pEditor->installEventFilter(this);
    connect(m_pEditor, &QSpinBox::valueChanged, this, [this](int v) {
        tools::DrumRow* row = RowOf(m_nEditSlot);
        if (m_bRefreshing || m_nEditWhat == 0 || !row) return;
        // TypeDrumBound reports whether the bound actually moved; the slot is refreshed either
        // way.
        const bool moved = tools::TypeDrumBound(*row, EditedBound(), v);
        RefreshSlot(m_nEditSlot);
        if (moved) SetModified();
    });

    // The dialog is still fully built after the queued reject, with every slot hidden.
    if (m_rows.empty()) {
        if (IMessageSink* sink = Document() ? Document()->MessageSink() : nullptr)
            sink->ShowMessage(IDS_NO_DATA, LoadString(IDS_NO_DATA));
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    const int rows = int(m_rows.size());
    // The bar shows only when rows outnumber slots. Its maximum is the highest top row (two rows
    // more than slots give 0..2), and a page is the slot count.
    m_pScroll->setVisible(rows > kSlots);
    m_pScroll->setRange(0, std::max(0, rows - kSlots));
    m_pScroll->setPageStep(kSlots);
    connect(m_pScroll, &QScrollBar::valueChanged, this, &CDrumsAdjusterDlg::SetTop);
    RefreshRows();
    return true;
}

void CDrumsAdjusterDlg::SetTop(int row) {
    row = std::clamp(row, 0, std::max(0, int(m_rows.size()) - kSlots));
    if (row == m_nTop) return;
    // An open editor is committed first, since its slot would stand for another row after the
    // move.
    CommitEditor();
    m_nTop = row;
    // m_nTop is already set, so the valueChanged emitted here re-enters SetTop and returns at
    // once.
    m_pScroll->setValue(row);
    RefreshRows();
}

void CDrumsAdjusterDlg::RefreshRows() {
    for (int r = 0; r < kSlots; ++r) RefreshSlot(r);
}

void CDrumsAdjusterDlg::RefreshSlot(int r) {
    Slot& s = m_slots[size_t(r)];
    const tools::DrumRow* row = RowOf(r);
    QWidget* widgets[] = {&s.key, &s.minValue, &s.maxValue, &s.reset, &s.link, s.minSlider, s.maxSlider};
    // Slots past the last row hide all their controls.
    for (QWidget* w : widgets) w->setVisible(row != nullptr);
    if (!row) return;
    s.key.setText(DrumName(row->key));
    Face(s.key, row->key != row->origKey);
    s.minValue.setText(QString::number(row->min));
    Face(s.minValue, row->min != row->origMin);
    s.maxValue.setText(QString::number(row->max));
    Face(s.maxValue, row->max != row->origMax);
    s.minSlider->SetPos(row->min, row->origMin, true);
    s.maxSlider->SetPos(row->max, row->origMax, true);
    // Reset is enabled only when the row differs from its originals. Link can change only when the
    // original min and max differ.
    s.reset.setEnabled(row->Differs());
    s.link.setChecked(row->link != 0);
    s.link.setEnabled(row->origMin != row->origMax);
    // An open editor sits over its button.
    if (r == m_nEditSlot) {
        // The key chooser covers both the key and the min value buttons; the spin box covers only
        // its own button.
        if (m_nEditWhat == 0) s.key.hide(), s.minValue.hide();
        else (m_nEditWhat == 1 ? s.minValue : s.maxValue).hide();
    }
}

void CDrumsAdjusterDlg::MoveBound(int slot, tools::DrumBound bound, int value) {
    tools::DrumRow* row = RowOf(slot);
    if (!row) return;
    const bool moved = tools::MoveDrumBound(*row, bound, value);
    RefreshSlot(slot);  // a refused move puts a dragged slider back
    if (moved) SetModified();
}

void CDrumsAdjusterDlg::OpenKeyChooser(int slot) {
    tools::DrumRow* row = RowOf(slot);
    if (!row) return;
    // Closes whatever editor is open before m_nEditSlot is taken over.
    CloseEditor();
    Slot& s = m_slots[size_t(slot)];
    m_nEditSlot = slot;
    m_nEditWhat = 0;
    // The row as it was, for Escape to restore.
    m_editOld = *row;
    // m_bRefreshing keeps this programmatic setCurrentIndex from counting as an edit.
    m_bRefreshing = true;
    m_pChooser->setCurrentIndex(127 - row->key);
    m_bRefreshing = false;
    m_pChooser->move(s.key.geometry().topLeft());
    m_pChooser->resize(s.key.width() + s.minValue.width(), s.key.height());
    s.key.hide();
    s.minValue.hide();
    m_pChooser->show();
    m_pChooser->raise();
    m_pChooser->setFocus();
}

void CDrumsAdjusterDlg::OpenNumberEditor(int slot, tools::DrumBound bound) {
    tools::DrumRow* row = RowOf(slot);
    if (!row) return;
    CloseEditor();
    Slot& s = m_slots[size_t(slot)];
    CGradientButton& b = bound == tools::DrumBound::Min ? s.minValue : s.maxValue;
    m_nEditSlot = slot;
    // m_nEditWhat: 0 is the key chooser, 1 the min bound, 2 the max bound.
    m_nEditWhat = bound == tools::DrumBound::Min ? 1 : 2;
    m_editOld = *row;
    // m_bRefreshing also covers setRange and setValue. For a linked row with min 40 and max 100,
    // min may rise to 67 (67 + 60 = 127) and max fall to 61 (61 - 60 = 1).
    m_bRefreshing = true;
    // Linked, the partner must stay inside 1..127.
    if (bound == tools::DrumBound::Min) m_pEditor->setRange(1, row->link ? row->min - row->max + 127 : 127);
    else m_pEditor->setRange(row->link ? row->max - row->min + 1 : 1, 127);
    m_pEditor->setValue(bound == tools::DrumBound::Min ? row->min : row->max);
    m_bRefreshing = false;
    // Over the button's place, 16 pixels wider than the button.
    m_pEditor->setGeometry(QRect(b.geometry().topLeft(), QSize(b.width() + 16, b.height())));
    b.hide();
    m_pEditor->show();
    m_pEditor->raise();
    m_pEditor->setFocus();
    // Selected, so typing replaces the value.
    m_pEditor->selectAll();
}

void CDrumsAdjusterDlg::CloseEditor() {
    if (m_nEditSlot < 0) return;
    const int slot = m_nEditSlot;
    // Cleared before RefreshSlot, which otherwise keeps the slot's buttons hidden under the
    // editor.
    m_nEditSlot = -1;
    m_pChooser->hide();
    m_pEditor->hide();
    RefreshSlot(slot);
}

void CDrumsAdjusterDlg::CommitEditor() {
    // A typed value that crossed the other bound was held back until now.
    if (m_nEditSlot >= 0 && m_nEditWhat != 0) MoveBound(m_nEditSlot, EditedBound(), m_pEditor->value());
    CloseEditor();
}

void CDrumsAdjusterDlg::CancelEditor() {
    // No open editor gives RowOf(-1), which is null.
    tools::DrumRow* row = RowOf(m_nEditSlot);
    if (!row) return;
    // Only key, min and max are restored. Modified is set only when one of them had changed.
    const bool changed = row->key != m_editOld.key || row->min != m_editOld.min || row->max != m_editOld.max;
    row->key = m_editOld.key;
    row->min = m_editOld.min;
    row->max = m_editOld.max;
    CloseEditor();
    if (changed) SetModified();
}

bool CDrumsAdjusterDlg::eventFilter(QObject* o, QEvent* e) {
    // Only while an editor is open; all events still reach the base filter unless consumed below.
    if ((o == m_pChooser || o == m_pEditor) && m_nEditSlot >= 0) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Escape) {
                CancelEditor();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CommitEditor();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && o == m_pEditor) {
            // Losing focus commits the spin box's value.
            CommitEditor();
        } else if (e->type() == QEvent::FocusOut && o == m_pChooser && !m_pChooser->view()->isVisible()) {
            // The chooser loses focus to its own popup list, so it closes only when that list is
            // hidden. Its key is already in the row.
            CloseEditor();
        }
    }
    return CToolDialog::eventFilter(o, e);
}

void CDrumsAdjusterDlg::ResetRow(int slot) {
    tools::DrumRow* row = RowOf(slot);
    // A row already at its originals changes nothing and is not marked modified.
    if (!row || !row->Differs()) return;
    row->key = row->origKey;
    row->min = row->origMin;
    row->max = row->origMax;
    RefreshSlot(slot);
    SetModified();
}

void CDrumsAdjusterDlg::OnReset() {
    bool changed = false;
    // Every row goes back to its originals; the editor closes and rows refresh only when some row
    // differed.
    for (auto& row : m_rows) {
        changed |= row.Differs();
        row.key = row.origKey;
        row.min = row.origMin;
        row.max = row.origMax;
    }
    if (!changed) return;
    CloseEditor();
    RefreshRows();
    SetModified();
}

bool CDrumsAdjusterDlg::RunApply() {
    // Built from the rows as they stand at this run.
    m_plan = tools::MakeDrumPlan(m_rows);
    if (!BeginApplyLoop()) return false;
    ProgressStep();  // the plan
    for (int i = 0; i < m_workingSet.TrackCount(); ++i)
        if (!ApplyTrack(i)) return false;
    return FinishApplyLoop(false);  // no tempo changes
}

bool CDrumsAdjusterDlg::EditTrack(ToolWorkBlock& b) {
    // Needs m_plan from RunApply.
    tools::AdjustDrumsBlock(b.records, b.count, m_plan);
    return true;
}

}  // namespace qv
