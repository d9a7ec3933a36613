/*
 * Maps help context ids to pages of the manual. An id is first passed through a fixed remap table
 * and then classified by range: command ids are matched against inclusive command ranges, resource
 * ids are looked up by resource number, and anything else gets the contents page. KnownHelpIds
 * lists the ids the interface can raise, built from the menu commands, toolbar buttons, remap
 * sources, dialogs and the panes id.
 */
#include "ui/help_map.h"

#include <map>
#include <utility>

#include "ui/command_ids.h"
#include "ui/command_table.h"

namespace qv {

namespace {
// Pairs of incoming id and the id whose page it shares; ids not listed pass through RemapHelpId
// unchanged.
const std::map<int, int>& Remaps() {
    static const std::map<int, int> m = {
        {0x10FA0, 0x20084}, {0x2008D, 0x200AB}, {0x50080, 0x200AA}, {0x50084, 0x20084},
        {0x5008B, 0x2008B}, {0x50099, 0x20099}, {0x5009C, 0x2009C}, {0x5009E, 0x2009E},
    };
    return m;
}

// Command ranges and the page that describes them.
struct CommandPage {
    // Both ends of the range are included.
    int first, last;
    const char* page;
};
// Searched in order with the first match winning, so if two ranges overlap the earlier entry
// decides the page.
const CommandPage kCommandPages[] = {
    {ID_FILE_NEW, ID_FILE_MRU_LAST, "files.html"},
    {ID_EDIT_COPY, ID_EDIT_PASTE, "files.html#clipboard"},
    {ID_EDIT_UNDO, ID_EDIT_UNDO, "editing.html#undo"},
    {ID_TIMEBASE, ID_TIMEBASE, "tools.html#timebase"},
    {ID_FILTRATION, ID_FILTRATION, "tools.html#filter"},
    {ID_QUANTIZING, ID_QUANTIZING, "tools.html#quantizer"},
    {ID_ADJUSTING, ID_ADJUSTING, "tools.html#adjuster"},
    {ID_DRUMS_ADJUSTING, ID_DRUMS_ADJUSTING, "tools.html#drums"},
    {ID_MODELING, ID_MODELING, "styles.html"},
    {ID_SELECT_MODE, ID_ERASE_MODE, "editing.html#modes"},
    {ID_PREV_PHRASE, ID_NEXT_NOTE, "panes.html#navigation"},
    {ID_PHRASE_BEGIN, ID_MARK_SELECTION_PHRASE, "editing.html#phrases"},
    {ID_REWIND, ID_FAST_FORWARD, "playback.html"},
    {ID_TEMPO_05, ID_TEMPO_20, "playback.html#tempo"},
    {ID_DEVICE_RESET, ID_DEVICE_RESET, "playback.html#reset"},
    {ID_MIDI_DEVICE, ID_MIDI_DEVICE, "settings.html#device"},
    {ID_TRANSFORMATION, ID_TRANSFORMATION, "settings.html#transformation"},
    {ID_COLORS, ID_COLORS, "settings.html#colors"},
    {ID_VIEW_NOTES_MEASURES, ID_VIEW_SELECT_CONTROLLERS, "panes.html#lanes"},
    {ID_CTRL_VELOCITY, ID_CTRL_NONE, "panes.html#lanes"},
    {ID_MEAS_VELOCITY, ID_MEAS_PITCH_WHEEL, "panes.html#lanes"},
    {ID_SNAP_GRID_MEASURES, ID_SNAP_GRID_PANES, "panes.html#grid"},
    {ID_HZOOM_IN, ID_NOTES_ZOOM, "panes.html#zoom"},
    {ID_CTRL_VZOOM_IN, ID_CTRL_VZOOM_OUT, "panes.html#zoom"},
    {ID_CONTROLLERS_ZOOM, ID_ZOOM, "panes.html#zoom"},
    {ID_VIEW_MAIN_BAR, ID_VIEW_PHRASES_BAR, "window.html#toolbars"},
    {ID_VIEW_CONTROLLERS_BAR, ID_VIEW_CONTROLLERS_BAR, "window.html#toolbars"},
    {ID_VIEW_MEASURES_BAR, ID_VIEW_MEASURES_BAR, "window.html#toolbars"},
    {ID_VIEW_EDIT_BAR, ID_VIEW_EDIT_BAR, "window.html#toolbars"},
    {ID_VIEW_STATUS_BAR, ID_VIEW_STATUS_BAR, "window.html#statusbar"},
    {ID_WINDOW_SPLIT, ID_WINDOW_SPLIT, "window.html"},
    {ID_APP_ABOUT, ID_APP_EXIT, "index.html"},
    {ID_HELP_FINDER, ID_HELP_INDEX, "index.html"},
};

// Dialogs and bars by resource id.
const std::map<int, const char*>& ResourcePages() {
    // Keyed by the resource number with kHelpResourceBase already removed.
    static const std::map<int, const char*> m = {
        {kDlgAbout, "index.html"},
        {kDlgSelectParams, "panes.html#lanes"},
        {kDlgZoom, "panes.html#zoom"},
        {kDlgSnapToGrid, "panes.html#grid"},
        {kDlgMidiDevice, "settings.html#device"},
        {kDlgModeler, "styles.html"},
        {kDlgTransformation, "settings.html#transformation"},
        {kDlgColors, "settings.html#colors"},
        {kDlgTimebase, "tools.html#timebase"},
        {kDlgFilter, "tools.html#filter"},
        {kDlgEditValue, "tools.html#filter"},
        {kDlgAddController, "tools.html#filter"},
        {kDlgAdjuster, "tools.html#adjuster"},
        {kDlgNoteProperties, "editing.html#notes"},
        {kDlgQuantizer, "tools.html#quantizer"},
        {kDlgDrumsAdjuster, "tools.html#drums"},
        {kMainFrameResource, "panes.html"},
        // Toolbars, as the remapping passes them.
        {0x8B, "window.html#toolbars"},
        {0x99, "window.html#toolbars"},
        {0x9C, "window.html#toolbars"},
        {0x9E, "window.html#toolbars"},
        {0xAA, "window.html#toolbars"},
        {0xAB, "styles.html"},
    };
    return m;
}
}  // namespace

// Returns the remapped id, or contextId itself when the table has no entry.
int RemapHelpId(int contextId) {
    auto it = Remaps().find(contextId);
    return it == Remaps().end() ? contextId : it->second;
}

std::string HelpPageFor(int contextId) {
    // The tempo control's help is remapped onto resource 132, which the Select Parameters dialog
    // shares: its page is told by the id it came with.
    if (contextId == kHelpCommandBase + kTempoControlChildId || contextId == kHelpBarBase + 132)
        return "playback.html#tempo";
    // The special tempo case above is checked first because the remap would lose which control the
    // id came from.
    const int id = RemapHelpId(contextId);
    // Command ids lie in [kHelpCommandBase, kHelpResourceBase); subtracting the base gives the
    // command id compared with the table.
    if (id >= kHelpCommandBase && id < kHelpResourceBase) {
        const int cmd = id - kHelpCommandBase;
        for (const CommandPage& p : kCommandPages)
            if (cmd >= p.first && cmd <= p.last) return p.page;
    } else if (id >= kHelpResourceBase && id < kHelpPromptBase) {
        // Resource ids lie in [kHelpResourceBase, kHelpPromptBase); a resource without an entry
        // falls through to the contents page.
        auto it = ResourcePages().find(id - kHelpResourceBase);
        if (it != ResourcePages().end()) return it->second;
    }
    // Reached for unmatched commands, unknown resources, and ids in the prompt range or above.
    return kManualContents;
}

// No duplicates are removed, so a command present both in a menu and on a toolbar is listed twice.
std::vector<int> KnownHelpIds() {
    std::vector<int> ids;
    for (int cmd : MenuCommandIds()) ids.push_back(kHelpCommandBase + cmd);
    for (const ToolbarSpec& bar : Toolbars())
        for (int cmd : bar.buttons)
            if (cmd) ids.push_back(kHelpCommandBase + cmd);
    // Only the remap sources are listed, since those are the ids actually raised; their targets
    // are reached through HelpPageFor.
    for (const auto& [from, to] : Remaps()) ids.push_back(from);
    for (int dlg : {kDlgAbout, kDlgSelectParams, kDlgZoom, kDlgSnapToGrid, kDlgMidiDevice, kDlgModeler,
                    kDlgTransformation, kDlgColors, kDlgTimebase, kDlgFilter, kDlgEditValue, kDlgAddController,
                    kDlgAdjuster, kDlgNoteProperties, kDlgQuantizer, kDlgDrumsAdjuster})
        ids.push_back(kHelpResourceBase + dlg);
    // The panes id is added last, outside the dialog loop.
    ids.push_back(kHelpPanes);
    return ids;
}

}  // namespace qv
