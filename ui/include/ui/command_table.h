#pragma once
// The main menu, the toolbars and the accelerator table as data; the Qt frame builds its widgets
// from them.
#include <string>
#include <vector>

namespace qv {

struct MenuNode {
    std::string text;             // "&Open...\tCtrl+O"; empty with id 0 for a separator
    int id = 0;                   // command id; 0 for a submenu or a separator
    std::vector<MenuNode> items;  // a submenu's items
    bool IsSeparator() const { return id == 0 && items.empty() && text.empty(); }
    bool IsSubmenu() const { return !items.empty(); }
};

// The top-level menus in order.
const std::vector<MenuNode>& MainMenu();
// Every command id that appears anywhere in the menu, in menu order.
std::vector<int> MenuCommandIds();

enum class DockArea { Top, Bottom };

struct ToolbarSpec {
    int id;                  // resource and window id
    int titleId;             // string id of the title
    std::vector<int> buttons;  // 0 = separator
    bool anySide;            // else only top and bottom
    DockArea area;
    int rightOf;             // toolbar id it starts right of, 0 = starts a row
    int viewCommand;         // View > Toolbars item
};
// In creation order: Main, Playback, Phrases, Controllers, Measures, Edit.
const std::vector<ToolbarSpec>& Toolbars();

struct Accelerator {
    std::string key;  // portable key text: "Ctrl+C", "Num++", "Shift+F6"
    int command;
};
// The table as authored, duplicates included.
const std::vector<Accelerator>& AcceleratorTable();
// One binding per key; where a key is bound twice the first binding wins.
std::vector<Accelerator> ResolveAccelerators(const std::vector<Accelerator>& table);

// Commands whose menu item or button shows a check state.
bool IsCheckableCommand(int id);

// The prompt (status bar) and tooltip of a command, from its string "prompt\ntip".
std::string CommandPrompt(int id);
std::string CommandTip(int id);

}  // namespace qv
