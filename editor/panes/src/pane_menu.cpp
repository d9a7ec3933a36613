/*
 * Builds pane popup menus from item lists: an id of 0 adds a separator, and any other item becomes
 * an action that sends its id to the main window when triggered. The menu deletes itself on close.
 * The last popped menu is held in a QPointer, so LastPaneMenu returns null once that menu is gone.
 */
#include "editor/panes/pane_menu.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>

#include "document/main_window.h"

namespace qv {

namespace {
QPointer<QMenu> g_lastMenu;
}  // namespace

QMenu* BuildPaneMenu(QWidget* parent, IMainWindow* target, const std::vector<PaneMenuItem>& items) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PaneMenuItem& it : items) {
        if (!it.id) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(it.text);
        a->setData(it.id);
        a->setEnabled(it.enabled);
        // Only checked items are made checkable, so an unchecked item shows no check box.
        a->setCheckable(it.checked);
        a->setChecked(it.checked);
        const int id = it.id;
        // Using the menu as the context ties the connection to the menu's life; the target is only
        // tested for null.
        QObject::connect(a, &QAction::triggered, menu, [target, id] {
            if (target) target->SendCommand(id);
        });
    }
    return menu;
}

void PopupPaneMenu(QWidget* parent, IMainWindow* target, const std::vector<PaneMenuItem>& items) {
    QMenu* menu = BuildPaneMenu(parent, target, items);
    g_lastMenu = menu;
    menu->popup(QCursor::pos());
}

QMenu* LastPaneMenu() { return g_lastMenu; }

}  // namespace qv
