#pragma once
// The commands that open the option and view dialogs (Colors, MIDI Device, Transformation, About,
// Select Parameters, Snap to Grid, Zoom) and the help commands, with their enable rules.
#include <functional>
#include <string>
#include <vector>

namespace qv {

class CMainFrame;
class CQV130Doc;
class CommandMap;
class ISequencerLink;
class ISettingsStore;
struct SystemColors;
struct TransformSettings;

struct OptionCommandContext {
    CMainFrame* frame = nullptr;
    CQV130Doc* doc = nullptr;
    ISettingsStore* settings = nullptr;
    TransformSettings* transform = nullptr;  // the application's, changed by the Transformation dialog
    ISequencerLink* seq = nullptr;
    std::function<SystemColors()> systemColors;
    // The names of the output devices after the built-in synthesizer.
    std::function<std::vector<std::string>()> devices;
    // The sequencer was lost, and a new one is started (false when it did not come up).
    std::function<bool()> seqLost;
    std::function<bool()> restartSeq;
};

void RegisterOptionCommands(CommandMap& docCommands, CommandMap& appCommands, CommandMap& frameCommands,
                            const OptionCommandContext& ctx);

// Makes the pens, brushes and font again from the current settings and repaints the panes.
void RebuildDrawingObjects(CMainFrame* frame, bool font);

// Which pane the Zoom picker's vertical axis belongs to: 1 the notes pane, 0 the controllers pane.
extern int g_bZoomNotesPane;

}  // namespace qv
