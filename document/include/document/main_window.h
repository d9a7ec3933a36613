#pragma once
// Commands the document routes through the main window, as a menu choice would be.
namespace qv {

enum DocCommandId : int {
    kCmdTempo05 = 32785,
    kCmdTempo10 = 32787,
    kCmdFileNew = 57600,  // closes the song (may ask to save first)
    kCmdEditCopy = 57634,
    kCmdEditPaste = 57637,
    kCmdEditUndo = 57643,
};

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // Runs the command before returning.
    virtual void SendCommand(int id) = 0;
    // Queues the command; it runs once the current operation has returned to the event loop.
    virtual void PostCommand(int id) = 0;
};

}  // namespace qv
