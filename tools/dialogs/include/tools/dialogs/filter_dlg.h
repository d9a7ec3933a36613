#pragma once
// The Filter: the kinds of events the selection holds with their ranges, the kinds to delete and
// the initial values to set at the range start.
#include <vector>

#include "tools/dialogs/tool_dialog.h"
#include "tools/filter.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class CFilterDlg : public CToolDialog {
    Q_OBJECT
public:
    explicit CFilterDlg(QWidget* parent = nullptr);

    QTreeWidget* DeletionList() const { return m_pDelete; }
    QTreeWidget* InitialList() const { return m_pInitial; }
    QLabel* SysexLabel() const { return m_pSysex; }
    const std::vector<tools::FilterRow>& DeletionRows() const { return m_deletion; }
    const std::vector<tools::FilterRow>& InitialRows() const { return m_initial; }

    // The double clicks and "Add", each opening its small dialog.
    void EditDeletionRow(int row);
    void EditInitialRow(int row);
    void OnAdd();

protected:
    bool InitTool() override;
    bool RunApply() override;
    bool EditTrack(ToolWorkBlock& block) override;
    void showEvent(QShowEvent* e) override;

private:
    void SizeColumns(QTreeWidget* list);
    void FillList(QTreeWidget* list, const std::vector<tools::FilterRow>& rows);
    void AddInitialRow(const tools::FilterRow& row);
    void OnItemChanged(QTreeWidget* list, QTreeWidgetItem* item);

    tools::FilterStats m_stats;
    std::vector<tools::FilterRow> m_deletion, m_initial;
    tools::FilterParams m_params;
    QTreeWidget* m_pDelete = nullptr;
    QTreeWidget* m_pInitial = nullptr;
    QLabel* m_pSysex = nullptr;
    bool m_bFilling = false;
};

}  // namespace qv
