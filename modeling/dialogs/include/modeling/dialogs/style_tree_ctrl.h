#pragma once
// The drop-down style tree: the catalogue's folders and styles in a pop-up under the Modeler's
// style list. Choosing a style tells the Modeler; a double click on a style, Enter, Esc or a
// click outside asks it to close the tree.
#include <QTreeWidget>
#include <vector>

#include "modeling/style_catalog.h"

namespace qv {

class CStyleTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CStyleTreeCtrl(QWidget* owner);

    // Fills the tree; the first leaf of the current style becomes the selected item (which, like
    // any selection, reports the style).
    void Fill(const std::vector<StyleTreeNode>& nodes, int currentStyle);
    // Item data of folders.
    static constexpr int kFolder = -1;

signals:
    void styleSelected(int id);
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void AddNodes(QTreeWidgetItem* parent, const std::vector<StyleTreeNode>& nodes, int currentStyle,
                  QTreeWidgetItem** current);
};

}  // namespace qv
