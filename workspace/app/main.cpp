// qv30: the editor's entry point.
#include <QApplication>

#include "main_frame.h"
#include "qv130_app.h"
#include "termination.h"
#include "workspace/command_line.h"

// Starts the editor: it builds the Qt application, parses every argument after the program name,
// and exits with 0 if initialisation fails. Otherwise it installs a termination handler that
// closes the main frame, runs the event loop, then calls ExitInstance and returns the loop's code.
int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("BALIMT");
    QApplication::setApplicationName("QV30");
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const qv::CommandLine cl = qv::ParseCommandLine(args);
    qv::CQV130App app;
    if (!app.InitInstance(cl)) return 0;
    qv::InstallTerminationHandler([&app] { app.Frame()->close(); });
    const int rc = QApplication::exec();
    app.ExitInstance();
    return rc;
}
