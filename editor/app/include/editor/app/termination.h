#pragma once
// A polite end on SIGTERM or SIGINT (logging out, a kill from a script): the main window is asked
// to close as if the user had closed it, so the settings are written as usual.
#include <functional>

namespace qv {

// Installs the handlers; onTerminate runs on the event loop, not in the signal handler.
void InstallTerminationHandler(std::function<void()> onTerminate);

}  // namespace qv
