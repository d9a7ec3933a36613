#pragma once
// The document's edit commands that the panes do not handle: the edit tools, the phrase markers
// and Timebase.
#include <functional>

class QWidget;

namespace qv {

class CommandMap;
class CQV130Doc;

// parent gives the window that owns the Timebase dialog and its message.
void RegisterEditCommands(CommandMap& commands, CQV130Doc& doc, std::function<QWidget*()> parent);

// Runs the Timebase dialog on the song and applies its choice.
void RunTimebase(CQV130Doc& doc, QWidget* parent);

}  // namespace qv
