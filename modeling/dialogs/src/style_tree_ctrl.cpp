#include "modeling/dialogs/style_tree_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qv {

namespace {
// The catalogue's pictures: 0 a style, any other a folder in a colour of its own.
QIcon StylePicture(int index) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    if (index == 0) {
        p.setBrush(Qt::black);
        p.drawEllipse(3, 10, 5, 4);
        p.drawLine(8, 12, 8, 2);
        p.drawLine(8, 2, 12, 5);
        return QIcon(pm);
    }
    p.setBrush(QColor::fromHsv((index * 47) % 360, 150, 230));
    const QPoint folder[] = {{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}};
    p.drawPolygon(folder, 6);
    return QIcon(pm);
}
}  // namespace

CStyleTreeCtrl::CStyleTreeCtrl(QWidget* owner) : QTreeWidget(owner) {
    setWindowFlags(Qt::Popup);
    // The click that closes the tree is not handed on: OK, Cancel or the arrow under it stay still.
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName("StyleTree");
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> items = selectedItems();
        if (items.isEmpty()) return;
        const int id = items.front()->data(0, Qt::UserRole).toInt();
        if (id >= 0) emit styleSelected(id);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item && item->data(0, Qt::UserRole).toInt() >= 0) emit closeRequested();
    });
}

void CStyleTreeCtrl::AddNodes(QTreeWidgetItem* parent, const std::vector<StyleTreeNode>& nodes, int currentStyle,
                              QTreeWidgetItem** current) {
    for (const StyleTreeNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(n.text));
        item->setData(0, Qt::UserRole, n.folder ? kFolder : n.id);
        if (n.folder) {
            item->setIcon(0, StylePicture(n.id));
            AddNodes(item, n.children, currentStyle, current);
        } else {
            item->setIcon(0, StylePicture(0));
            if (!*current && n.id == currentStyle) *current = item;
        }
    }
}

void CStyleTreeCtrl::Fill(const std::vector<StyleTreeNode>& nodes, int currentStyle) {
    clear();
    QTreeWidgetItem* current = nullptr;
    {
        const QSignalBlocker block(this);
        AddNodes(nullptr, nodes, currentStyle, &current);
    }
    if (current) {
        scrollToItem(current);
        setCurrentItem(current);
    }
}

void CStyleTreeCtrl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// While the tree is up every press comes to it. A scroll area passes presses on its frame by
// (they are meant for its viewport), so those outside it would never close it as a plain pop-up.
bool CStyleTreeCtrl::event(QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (!rect().contains(m->position().toPoint())) {
            m->accept();
            close();
            return true;
        }
    }
    return QTreeWidget::event(e);
}

// A pop-up hides itself on a click outside it: that closes the tree as its loss of focus does.
void CStyleTreeCtrl::hideEvent(QHideEvent* e) {
    QTreeWidget::hideEvent(e);
    emit closeRequested();
}

}  // namespace qv
