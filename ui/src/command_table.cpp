/*
 * Describes the main window's commands as static data: the menu tree, the toolbars, the
 * accelerator keys and the set of commands that carry a check state. It also looks up a command's
 * status-bar prompt and its tooltip in the string table. The menu, toolbar and accelerator tables
 * are built on first use and kept for the rest of the run. ResolveAccelerators reduces the key
 * table to one binding per key.
 */
#include "ui/command_table.h"

#include <set>

#include "resources/strings.h"
#include "ui/command_ids.h"

namespace qv {

namespace {
// A leaf item has no children; Sep gives an all-default node with id 0, and Sub gives a node with
// id 0 that holds its items.
MenuNode Item(const char* text, int id) { return MenuNode{text, id, {}}; }
MenuNode Sep() { return MenuNode{}; }
MenuNode Sub(const char* text, std::vector<MenuNode> items) { return MenuNode{text, 0, std::move(items)}; }

std::vector<MenuNode> BuildMenu() {
    // The text after a tab is only the key shown beside the item; the keys themselves are bound by
    // AcceleratorTable.
    return {
        Sub("&File", {Item("&Open...\tCtrl+O", ID_FILE_OPEN), Item("&Save\tCtrl+S", ID_FILE_SAVE),
                      Item("Save &As...", ID_FILE_SAVE_AS), Sep(), Item("&Close", ID_FILE_NEW), Sep(),
                      Item("Recent File", ID_FILE_MRU_FIRST), Sep(), Item("E&xit", ID_APP_EXIT)}),
        Sub("&Edit", {Item("&Undo\tCtrl+Z", ID_EDIT_UNDO), Sep(),
                      Item("&Copy Document content\tCtrl+C", ID_EDIT_COPY),
                      Item("&Paste as New Document\tCtrl+V", ID_EDIT_PASTE), Sep(),
                      Item("&Timebase...", ID_TIMEBASE), Item("&Filtration...\tF5", ID_FILTRATION),
                      // F6 is bound first to the next pane, so the item shows no key.
                      Item("&Quantizing...", ID_QUANTIZING), Item("&Modeling...\tF7", ID_MODELING),
                      Item("&Adjusting...\tF8", ID_ADJUSTING), Item("&Drums Adjusting...\tF9", ID_DRUMS_ADJUSTING),
                      Sep(), Item("&Select", ID_SELECT_MODE), Item("&Draw", ID_DRAW_MODE),
                      Item("&Erase", ID_ERASE_MODE)}),
        Sub("P&hrases", {Item("Go to Previous Phrase\tCtrl+Left", ID_PREV_PHRASE),
                         Item("Go to Next Phrase\tCtrl+Right", ID_NEXT_PHRASE),
                         Item("Go to Previous Note\tLeft", ID_PREV_NOTE), Item("Go to Next Note\tRight", ID_NEXT_NOTE),
                         Sep(), Item("Phrase Begin\tIns", ID_PHRASE_BEGIN), Item("Phrase End\t|", ID_PHRASE_END),
                         Item("Delete All Phrases", ID_DELETE_ALL_PHRASES),
                         Item("Mark Selection As Phrase", ID_MARK_SELECTION_PHRASE),
                         Item("Select Current Phrase", ID_SELECT_CURRENT_PHRASE)}),
        Sub("&Playback", {Item("&Rewind\t<", ID_REWIND), Item("&Play\tSpace", ID_PLAY), Item("&Stop\tSpace", ID_STOP),
                          Item("&FF\t>", ID_FAST_FORWARD), Item("&Loop\tCtrl+L", ID_LOOP),
                          Sub("Tempo", {Item("x 0.5", ID_TEMPO_05), Item("x 0.75", ID_TEMPO_075),
                                        Item("x 1.0", ID_TEMPO_10), Item("x 1.5", ID_TEMPO_15),
                                        Item("x 2.0", ID_TEMPO_20)}),
                          Sep(), Item("Device Reset", ID_DEVICE_RESET)}),
        Sub("&View",
            {Sub("Toolbars", {Item("Main", ID_VIEW_MAIN_BAR), Item("Playback", ID_VIEW_PLAYBACK_BAR),
                              Item("Phrases", ID_VIEW_PHRASES_BAR), Item("Edit", ID_VIEW_EDIT_BAR),
                              Item("Measures", ID_VIEW_MEASURES_BAR), Item("Controllers", ID_VIEW_CONTROLLERS_BAR)}),
             Item("&Status Bar", ID_VIEW_STATUS_BAR), Item("S&plit", ID_WINDOW_SPLIT), Sep(),
             Sub("Measures Pane", {Item("View &Notes Only", ID_VIEW_NOTES_MEASURES),
                                   Item("View &All", ID_VIEW_ALL_MEASURES),
                                   Item("View Se&lect...", ID_VIEW_SELECT_MEASURES),
                                   Item("Snap to &Grid...", ID_SNAP_GRID_MEASURES)}),
             Sub("Notes/Controllers Pane", {Item("View &All", ID_VIEW_ALL_CONTROLLERS),
                                            Item("View Se&lect...", ID_VIEW_SELECT_CONTROLLERS),
                                            Item("Snap to &Grid...", ID_SNAP_GRID_PANES)}),
             Sub("Zoom", {Item("Notes Zoom...", ID_NOTES_ZOOM), Item("Controllers Zoom...", ID_CONTROLLERS_ZOOM), Sep(),
                          Item("Horizontal Zoom +\tGray+", ID_HZOOM_IN), Item("Horizontal Zoom -\tGray-", ID_HZOOM_OUT),
                          Item("Notes Vertical Zoom +\tShift+Gray+", ID_NOTES_VZOOM_IN),
                          Item("Notes Vertical Zoom -\tShift+Gray-", ID_NOTES_VZOOM_OUT),
                          Item("Controllers Vertical Zoom +\tCtrl+Gray+", ID_CTRL_VZOOM_IN),
                          Item("Controllers Vertical Zoom -\tCtrl+Gray-", ID_CTRL_VZOOM_OUT)})}),
        Sub("&Options", {Item("&MIDI Device", ID_MIDI_DEVICE), Item("&Transformation...", ID_TRANSFORMATION),
                         Item("&Colors...", ID_COLORS)}),
        Sub("&Help", {Item("&Help Topics", ID_HELP_FINDER), Sep(), Item("&About RI3.0...", ID_APP_ABOUT)}),
    };
}

// Walks depth first in menu order; separators and other id-0 leaves are skipped, and a node that
// IsSubmenu reports adds only its children's ids.
void CollectIds(const std::vector<MenuNode>& nodes, std::vector<int>& out) {
    for (const MenuNode& n : nodes) {
        if (n.IsSubmenu())
            CollectIds(n.items, out);
        else if (n.id)
            out.push_back(n.id);
    }
}

// A string holds the prompt, then a newline and the tip: "Open a file\nOpen" gives the prompt
// "Open a file" and the tip "Open". A string with no newline is all prompt, with an empty tip.
std::string StringPart(int id, bool tip) {
    const std::string s = LoadString(id);
    const size_t nl = s.find('\n');
    if (nl == std::string::npos) return tip ? std::string() : s;
    return tip ? s.substr(nl + 1) : s.substr(0, nl);
}
}  // namespace

const std::vector<MenuNode>& MainMenu() {
    // Built once on the first call; later callers share the same tree.
    static const std::vector<MenuNode> menu = BuildMenu();
    return menu;
}

// The list includes the Recent File placeholder id, which is a plain item in this tree.
std::vector<int> MenuCommandIds() {
    std::vector<int> ids;
    CollectIds(MainMenu(), ids);
    return ids;
}

const std::vector<ToolbarSpec>& Toolbars() {
    // Each entry gives the bar's id, its title string, its buttons (0 entries carry no command), a
    // flag, its dock area, the id of another bar in the same area or 0, and its View > Toolbars
    // command. The bar references chain Main, Playback and Measures along the top, and Phrases,
    // Edit and Controllers along the bottom.
    static const std::vector<ToolbarSpec> bars = {
        {IDR_MAIN_BAR, IDS_TOOLBAR_MAIN,
         {ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_UNDO, 0, ID_FILTRATION, ID_QUANTIZING,
          ID_MODELING, ID_ADJUSTING, ID_DRUMS_ADJUSTING, 0, ID_HELP_FINDER},
         true, DockArea::Top, 0, ID_VIEW_MAIN_BAR},
        {IDR_PLAYBACK_BAR, IDS_TOOLBAR_PLAYBACK,
         {ID_REWIND, ID_PLAY, ID_STOP, ID_FAST_FORWARD, ID_LOOP, ID_DEVICE_RESET},
         false, DockArea::Top, IDR_MAIN_BAR, ID_VIEW_PLAYBACK_BAR},
        {IDR_PHRASES_BAR, IDS_TOOLBAR_PHRASES,
         {ID_PREV_PHRASE, ID_NEXT_PHRASE, ID_PREV_NOTE, ID_NEXT_NOTE, 0, ID_PHRASE_BEGIN, ID_PHRASE_END,
          ID_MARK_SELECTION_PHRASE, ID_SELECT_CURRENT_PHRASE, 0, ID_DELETE_ALL_PHRASES},
         true, DockArea::Bottom, 0, ID_VIEW_PHRASES_BAR},
        {IDR_CONTROLLERS_BAR, IDS_TOOLBAR_CONTROLLERS,
         {ID_VIEW_ALL_CONTROLLERS, ID_CTRL_NONE, ID_CTRL_VELOCITY, ID_CTRL_EXPRESSION, ID_CTRL_MODULATION,
          ID_CTRL_PANNING, ID_CTRL_PITCH_WHEEL, ID_CTRL_TEMPO},
         true, DockArea::Bottom, IDR_EDIT_BAR, ID_VIEW_CONTROLLERS_BAR},
        {IDR_MEASURES_BAR, IDS_TOOLBAR_MEASURES,
         {ID_VIEW_ALL_MEASURES, ID_VIEW_NOTES_MEASURES, ID_MEAS_VELOCITY, ID_MEAS_EXPRESSION, ID_MEAS_MODULATION,
          ID_MEAS_PANNING, ID_MEAS_PITCH_WHEEL},
         true, DockArea::Top, IDR_PLAYBACK_BAR, ID_VIEW_MEASURES_BAR},
        {IDR_EDIT_BAR, IDS_TOOLBAR_EDIT, {ID_SELECT_MODE, ID_DRAW_MODE, ID_ERASE_MODE}, true, DockArea::Bottom,
         IDR_PHRASES_BAR, ID_VIEW_EDIT_BAR},
    };
    return bars;
}

const std::vector<Accelerator>& AcceleratorTable() {
    // Keys may repeat: F6 names both the next pane and Quantizing, and ResolveAccelerators keeps
    // only the first. Several keys may name one command, as Ctrl+C and Ctrl+Ins both name copy.
    static const std::vector<Accelerator> table = {
        {"Ctrl+C", ID_EDIT_COPY},
        // The Loop item shows Ctrl+L; nothing else serves the key, so it plays the loop switch.
        {"Ctrl+L", ID_LOOP},
        {"Ctrl+N", ID_FILE_NEW},
        {"Ctrl+O", ID_FILE_OPEN},
        {"Ctrl+S", ID_FILE_SAVE},
        {"Ctrl+V", ID_EDIT_PASTE},
        {"Num++", ID_HZOOM_IN},
        {"Ctrl+Num++", ID_CTRL_VZOOM_IN},
        {"Shift+Num++", ID_NOTES_VZOOM_IN},
        {"Alt+Backspace", ID_EDIT_UNDO},
        {"Shift+Del", ID_EDIT_CUT},
        {"F1", ID_HELP},
        {"Shift+F1", ID_CONTEXT_HELP},
        {"F5", ID_FILTRATION},
        {"F6", ID_NEXT_PANE},
        {"F6", ID_QUANTIZING},
        {"Shift+F6", ID_PREV_PANE},
        {"F7", ID_MODELING},
        {"F8", ID_ADJUSTING},
        {"F9", ID_DRUMS_ADJUSTING},
        {"Ctrl+Ins", ID_EDIT_COPY},
        {"Shift+Ins", ID_EDIT_PASTE},
        {"Num+-", ID_HZOOM_OUT},
        {"Ctrl+Num+-", ID_CTRL_VZOOM_OUT},
        {"Shift+Num+-", ID_NOTES_VZOOM_OUT},
        {"Ctrl+X", ID_EDIT_CUT},
        {"Ctrl+Z", ID_EDIT_UNDO},
    };
    return table;
}

// Keeps the first binding of each key text and drops later ones, preserving table order; keys are
// compared as exact strings, so "Ctrl+C" and "ctrl+c" would both stay.
std::vector<Accelerator> ResolveAccelerators(const std::vector<Accelerator>& table) {
    std::vector<Accelerator> out;
    std::set<std::string> seen;
    for (const Accelerator& a : table)
        if (seen.insert(a.key).second) out.push_back(a);
    return out;
}

// The checkable commands: toolbar and status bar visibility, play, stop and loop, the tempo
// factors, the lane switches of both panes and the edit modes.
bool IsCheckableCommand(int id) {
    static const std::set<int> ids = {
        ID_VIEW_MAIN_BAR, ID_VIEW_PLAYBACK_BAR, ID_VIEW_PHRASES_BAR, ID_VIEW_CONTROLLERS_BAR, ID_VIEW_MEASURES_BAR,
        ID_VIEW_EDIT_BAR, ID_VIEW_STATUS_BAR, ID_PLAY, ID_STOP, ID_LOOP, ID_TEMPO_05, ID_TEMPO_075, ID_TEMPO_10,
        ID_TEMPO_15, ID_TEMPO_20, ID_CTRL_VELOCITY, ID_CTRL_EXPRESSION, ID_CTRL_MODULATION, ID_CTRL_PANNING,
        ID_CTRL_PITCH_WHEEL, ID_CTRL_TEMPO, ID_MEAS_VELOCITY, ID_MEAS_EXPRESSION, ID_MEAS_MODULATION,
        ID_MEAS_PANNING, ID_MEAS_PITCH_WHEEL, ID_SELECT_MODE, ID_DRAW_MODE, ID_ERASE_MODE,
    };
    return ids.count(id) != 0;
}

// The command id doubles as the string table id for both the prompt and the tip.
std::string CommandPrompt(int id) { return StringPart(id, false); }
std::string CommandTip(int id) { return StringPart(id, true); }

}  // namespace qv
