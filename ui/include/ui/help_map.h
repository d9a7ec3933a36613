#pragma once
// Context help: the ids that menus, bars and dialogs raise (command id + 0x10000, dialog or bar
// resource id + 0x20000, toolbar + 0x50000, message prompt + 0x30000), the fixed remapping of a
// few of them, and the page of the user manual that each id opens.
#include <string>
#include <vector>

namespace qv {

inline constexpr int kHelpCommandBase = 0x10000;
inline constexpr int kHelpResourceBase = 0x20000;
inline constexpr int kHelpPromptBase = 0x30000;
inline constexpr int kHelpBarBase = 0x50000;

// The dialogs' template ids, for their Help buttons.
enum HelpDialog : int {
    kDlgAbout = 100,
    kDlgSelectParams = 132,
    kDlgZoom = 134,
    kDlgSnapToGrid = 136,
    kDlgMidiDevice = 137,
    kDlgModeler = 141,
    kDlgTransformation = 145,
    kDlgColors = 146,
    kDlgTimebase = 147,
    kDlgFilter = 148,
    kDlgEditValue = 150,
    kDlgAddController = 151,
    kDlgAdjuster = 152,
    kDlgNoteProperties = 160,
    kDlgQuantizer = 161,
    kDlgDrumsAdjuster = 178,
};

// The tempo control's window id in the Playback toolbar, which its command help carries.
inline constexpr int kTempoControlChildId = 4000;
// The panes fill the main window: their help is that of the main window's resource.
inline constexpr int kMainFrameResource = 128;
inline constexpr int kHelpPanes = kHelpResourceBase + kMainFrameResource;

int RemapHelpId(int contextId);

// The manual's folder under the program folder, and its contents page.
inline constexpr const char* kManualFolder = "help";
inline constexpr const char* kManualContents = "index.html";

// The page (file name, optionally "#anchor") for a context id after remapping; the contents page
// for an id the manual does not describe.
std::string HelpPageFor(int contextId);

// Every context id the menus, toolbars and dialogs can raise, for checking the manual.
std::vector<int> KnownHelpIds();

}  // namespace qv
