// qv30: the editor's entry point.
#include <QApplication>
#include <cstdlib>

#include "editor/app/main_frame.h"
#include "editor/app/qv130_app.h"
#include "editor/app/termination.h"
#include "ui/command_line.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("BALIMT");
    QApplication::setApplicationName("QV30");
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const qv::CommandLine cl = qv::ParseCommandLine(args);
    qv::CQV130App::Options options;
    // For tests on machines without a sound device: the sequencer records what it plays to this
    // file instead of opening a device.
    if (const char* record = std::getenv("QV30_SEQ_RECORD"); record && *record)
        options.seqArgs = {"--record", record};
    qv::CQV130App app(options);
    if (!app.InitInstance(cl)) return 0;
    // The program ends with its main window, also while the help window or another top-level
    // window is still open.
    QApplication::setQuitOnLastWindowClosed(false);
    app.Frame()->closed = [] { QCoreApplication::exit(0); };
    qv::InstallTerminationHandler([&app] { app.Frame()->close(); });
    const int rc = QApplication::exec();
    app.ExitInstance();
    return rc;
}
