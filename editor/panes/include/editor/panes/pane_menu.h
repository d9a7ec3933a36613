#pragma once
// A pane's context menu: its items with their enable and check states; a choice goes the ordinary
// command route through the main window.
#include <QString>
#include <vector>

class QMenu;
class QWidget;

namespace qv {

class IMainWindow;

struct PaneMenuItem {
    int id = 0;  // 0: a separator
    QString text;
    bool enabled = true;
    bool checked = false;
};

// Builds the menu (owned by parent, deleted when it closes); each choice sends its command.
QMenu* BuildPaneMenu(QWidget* parent, IMainWindow* target, const std::vector<PaneMenuItem>& items);
// Opens it at the mouse cursor.
void PopupPaneMenu(QWidget* parent, IMainWindow* target, const std::vector<PaneMenuItem>& items);
// The menu last opened by PopupPaneMenu while it is still shown (null otherwise).
QMenu* LastPaneMenu();

}  // namespace qv
