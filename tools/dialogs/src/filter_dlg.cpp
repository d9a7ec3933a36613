/*
 * Runs a filter tool dialog. On init it measures statistics over a combined copy of the working
 * set and derives deletion rows and initial-value rows from them. It shows each set as a checkable
 * two-column list. Checking, double-click editing and Add change the vectors m_deletion and
 * m_initial, and the list widgets only mirror them, index for index. RunApply turns both vectors
 * into m_params, and EditTrack then filters each work block with them. m_bFilling is raised
 * whenever code writes to a list, so the itemChanged signals this causes are not taken as user
 * edits.
 */
#include "tools/dialogs/filter_dlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "document/doc.h"
#include "songmodel/name_list.h"
#include "tools/block_walk.h"
#include "tools/dialogs/value_dialogs.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

namespace {

// The numeric id becomes the object name, the same naming the other controls here use; single
// selection and no root decoration make a flat list.
QTreeWidget* MakeList(QWidget* parent, int id, const QString& second) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels({QObject::tr("Item"), second});
    list->setMinimumSize(220, 180);
    return list;
}

// States 1 and 2 have their own text; any other value, including the 0 used when there is no
// document, shows None.
const char* SysexText(int state) {
    switch (state) {
        case 1: return "At Begin";
        case 2: return "Extended";
        default: return "None";
    }
}

}  // namespace

CFilterDlg::CFilterDlg(QWidget* parent) : CToolDialog(tr("Filter"), kAutoPeriodMs, &g_bFilterAuto, parent) {
    SetDialogHelpId(this, kDlgFilter);
}

bool CFilterDlg::InitTool() {
    // A null handle makes InitTool fail, and OnInitDialog in tool_dialog.cpp then reports no
    // memory.
    QvHandle h = m_workingSet.BuildCombined();
    if (!h) return false;
    // The statistics are taken before the handle is freed; after that both row lists are built
    // only from m_stats.
    m_stats = tools::MeasureFilterStats(tools::BlockRecords(h), tools::BlockCapacity(h));
    mem::Free(h);
    m_deletion = tools::DeletionRows(m_stats, g_pCtrlNames);
    m_initial = tools::InitialRows(m_stats, g_pCtrlNames);

    auto* box = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* delGroup = new QGroupBox(tr("Delete"), this);
    auto* delBox = new QVBoxLayout(delGroup);
    m_pDelete = MakeList(delGroup, 1014, tr("Range"));
    delBox->addWidget(m_pDelete);
    auto* sysexRow = new QHBoxLayout;
    sysexRow->addWidget(new QLabel(tr("SysEx:"), delGroup));
    m_pSysex = new QLabel(SysexText(Document() ? Document()->m_nSysexState : 0), delGroup);
    m_pSysex->setObjectName("1013");
    sysexRow->addWidget(m_pSysex, 1);
    delBox->addLayout(sysexRow);
    auto* initGroup = new QGroupBox(tr("Set Initial Values"), this);
    auto* initBox = new QVBoxLayout(initGroup);
    m_pInitial = MakeList(initGroup, 1016, tr("Value"));
    initBox->addWidget(m_pInitial);
    auto* add = new QPushButton(tr("Add"), initGroup);
    add->setObjectName("1011");
    add->setAutoDefault(false);
    initBox->addWidget(add, 0, Qt::AlignRight);
    lists->addWidget(delGroup);
    lists->addWidget(initGroup);
    box->addLayout(lists);
    box->addWidget(FrameButtons());

    FillList(m_pDelete, m_deletion);
    FillList(m_pInitial, m_initial);
    // Both lists share OnItemChanged; the list pointer tells it which row vector to update.
    connect(m_pDelete, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it) { OnItemChanged(m_pDelete, it); });
    connect(m_pInitial, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it) { OnItemChanged(m_pInitial, it); });
    connect(m_pDelete, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { EditDeletionRow(m_pDelete->indexOfTopLevelItem(it)); });
    connect(m_pInitial, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { EditInitialRow(m_pInitial->indexOfTopLevelItem(it)); });
    connect(add, &QPushButton::clicked, this, &CFilterDlg::OnAdd);
    return true;
}

// Appends without clearing, one item per row, which is what lets AddInitialRow add a single row;
// m_bFilling covers the setCheckState calls, which emit itemChanged.
void CFilterDlg::FillList(QTreeWidget* list, const std::vector<tools::FilterRow>& rows) {
    m_bFilling = true;
    for (const auto& r : rows) {
        auto* it = new QTreeWidgetItem(list, {QString::fromStdString(r.item), QString::fromStdString(r.text)});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, r.on ? Qt::Checked : Qt::Unchecked);
    }
    // Before the dialog is shown the viewport has no final width, so sizing waits for showEvent.
    if (isVisible()) SizeColumns(list);
    m_bFilling = false;
}

// For a viewport 360 pixels wide the Item column gets 210 pixels in the deletion list and 240 in
// the initial-value list.
void CFilterDlg::SizeColumns(QTreeWidget* list) {
    // Item takes 7/12 of the deletion list and 2/3 of the initial-value list.
    const int w = list->viewport()->width();
    list->setColumnWidth(0, list == m_pDelete ? w * 7 / 12 : w * 2 / 3);
}

void CFilterDlg::showEvent(QShowEvent* e) {
    CToolDialog::showEvent(e);
    // Only once shown do the lists have their laid-out widths.
    if (m_pDelete && !e->spontaneous()) {
        SizeColumns(m_pDelete);
        SizeColumns(m_pInitial);
    }
}

void CFilterDlg::OnItemChanged(QTreeWidget* list, QTreeWidgetItem* item) {
    if (m_bFilling) return;
    auto& rows = list == m_pDelete ? m_deletion : m_initial;
    // A list index matches a vector index because both are filled in the same order and rows are
    // only ever appended; an index outside the vector is ignored.
    const int i = list->indexOfTopLevelItem(item);
    if (i < 0 || size_t(i) >= rows.size()) return;
    const bool on = item->checkState(0) == Qt::Checked;
    // Only a real change of the check state marks the dialog modified.
    if (rows[size_t(i)].on == on) return;
    rows[size_t(i)].on = on;
    SetModified();
}

void CFilterDlg::EditDeletionRow(int row) {
    if (row < 0 || size_t(row) >= m_deletion.size()) return;
    tools::FilterRow& r = m_deletion[size_t(row)];
    bool ok = false;
    // ok reports whether this kind of row has usable limits for the measured statistics; if not, a
    // beep replaces the dialog.
    const tools::ValueLimits lim = tools::ThresholdLimits(r.kind, m_stats, &ok);
    if (!ok) {
        QApplication::beep();
        return;
    }
    CEditValueDlg dlg(lim, r.value, Document() ? Document()->MessageSink() : nullptr, this);
    if (dlg.exec() != QDialog::Accepted) return;
    r.value = dlg.Value();
    // The deletion list shows the threshold inside the Item text, so that text is rebuilt from the
    // kind and the new value.
    r.item = tools::ThresholdItem(r.kind, r.value);
    m_bFilling = true;
    m_pDelete->topLevelItem(row)->setText(0, QString::fromStdString(r.item));
    m_bFilling = false;
    // Editing an unchecked row leaves the modified state alone.
    if (r.on) SetModified();
}

void CFilterDlg::EditInitialRow(int row) {
    if (row < 0 || size_t(row) >= m_initial.size()) return;
    tools::FilterRow& r = m_initial[size_t(row)];
    // A division of 120 is used when there is no song.
    const tools::ValueLimits lim = tools::InitialValueLimits(r.kind, m_workingSet.Song() ? m_workingSet.Song()->m_nDivision : 120,
                                                             g_pCtrlNames);
    CEditValueDlg dlg(lim, r.value, Document() ? Document()->MessageSink() : nullptr, this);
    if (dlg.exec() != QDialog::Accepted) return;
    r.value = dlg.Value();
    // The initial-value list shows the plain number in column 1.
    r.text = std::to_string(r.value);
    m_bFilling = true;
    m_pInitial->topLevelItem(row)->setText(1, QString::fromStdString(r.text));
    m_bFilling = false;
    if (r.on) SetModified();
}

void CFilterDlg::AddInitialRow(const tools::FilterRow& row) {
    // The vector and the list grow together so their indices stay in step.
    m_initial.push_back(row);
    FillList(m_pInitial, {row});
}

void CFilterDlg::OnAdd() {
    // One flag per controller number 0 to 127; each controller that already has a row is marked
    // unavailable so it cannot be added twice, and kinds outside that range are skipped.
    std::array<bool, 128> available;
    available.fill(true);
    for (const auto& r : m_initial)
        if (r.kind >= 0 && r.kind < 128) available[size_t(r.kind)] = false;
    CAddControllerDlg dlg(available, g_pCtrlNames, Document() ? Document()->MessageSink() : nullptr, this);
    // A negative controller means none was chosen.
    if (dlg.exec() != QDialog::Accepted || dlg.Controller() < 0) return;
    AddInitialRow(tools::ControllerRow(dlg.Controller(), dlg.Value(), g_pCtrlNames));
    SetModified();
}

bool CFilterDlg::RunApply() {
    // The parameters are rebuilt from the rows just before applying, so every edit made since the
    // last apply is included.
    m_params = tools::FilterParamsFromRows(m_deletion, m_initial);
    return CToolDialog::RunApply();
}

bool CFilterDlg::EditTrack(ToolWorkBlock& b) {
    // FilterWorkBlock works through m_workingSet, which afterwards holds the block's new record
    // count.
    const bool ok = tools::FilterWorkBlock(m_workingSet, b.records, m_params);
    b.count = m_workingSet.WorkCount();  // an initial value put first grows the block by one
    return ok;
}

}  // namespace qv
