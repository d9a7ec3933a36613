// The Modeler's own path: a song on disk opened by the document, every track selected, the dialog
// opened on it as the Modeling command does, Apply clicked, then OK or Cancel; the peak memory of
// each stage above what the program held before the song was read, as times the file.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "document/doc.h"
#include "modeling/chain_runner.h"
#include "modeling/dialogs/modeler_dlg.h"
#include "modeling/modeler_params.h"
#include "modeling/preset_list.h"
#include "modeling/style_catalog.h"
#include "platform/resident_memory.h"
#include "smf_generator.h"
#include "ui/app_settings.h"
#include "ui/controls/shared_drawing.h"

namespace {

constexpr const char* kChild = "--modeler-child";

// What a child reports: the high-water marks in KiB above the program's own memory after the song
// is open, once the dialog is open, after Apply and after OK or Cancel; whether the song after
// Cancel is the song as read.
struct Report {
    long song = -1, opened = -1, applied = -1, closed = -1;
    int cancelExact = -1;
};

// 16 tracks of 26 MB: the size of song whose Modeler was measured in the editor, dense enough
// that the editor opens it.
const std::string& SongPath() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("qv_bench_modeler_" + std::to_string(getpid()) + ".mid")).string();
        const qvbench::GeneratedSmf g = qvbench::GenerateSmf(16, 7400000, 10);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(g.bytes.data()), std::streamsize(g.bytes.size()));
        std::atexit([] { std::remove(SongPath().c_str()); });
        return p;
    }();
    return path;
}

bool RunChild(const std::string& in, int style, int threads, bool ok, Report* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]), st = std::to_string(style), th = std::to_string(threads);
        execl("/proc/self/exe", "bench_modeler", kChild, in.c_str(), fd.c_str(), st.c_str(), th.c_str(),
              ok ? "ok" : "cancel", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    const bool got = pid > 0 && read(fds[0], out, sizeof *out) == sizeof *out;
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 && out->closed >= 0;
}

// BM_ModelerMemory/style:S/threads:T/ok:K: S the style, T the threads a run may take (0 its own
// choice), K 1 for OK after Apply, 0 for Cancel.
void BM_ModelerMemory(benchmark::State& state) {
    const std::string& in = SongPath();
    const double file = double(std::filesystem::file_size(in));
    Report r;
    for (auto _ : state) {
        if (!RunChild(in, int(state.range(0)), int(state.range(1)), state.range(2) != 0, &r)) {
            state.SkipWithError("the Modeler's run failed");
            return;
        }
    }
    if (state.range(2) == 0 && r.cancelExact != 1) {
        state.SkipWithError("Cancel did not give the song back");
        return;
    }
    state.counters["file_MiB"] = file / (1024.0 * 1024.0);
    state.counters["song_x_file"] = double(r.song) * 1024 / file;
    state.counters["opened_x_file"] = double(r.opened) * 1024 / file;
    state.counters["applied_x_file"] = double(r.applied) * 1024 / file;
    state.counters["peak_x_file"] = double(r.closed) * 1024 / file;
}

// The child: a program as the editor has it before a song is read (settings, catalogue, presets,
// the drawing objects, and one Modeler shown and closed, so that what Qt keeps from its first
// dialog is not the song's), then the measured path.
int ChildMain(int argc, char** argv) {
    const std::string in = argv[2];
    const int fd = std::atoi(argv[3]), style = std::atoi(argv[4]), threads = std::atoi(argv[5]);
    const bool ok = std::strcmp(argv[6], "ok") == 0;
    setenv("QV_CONV_SEED", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qv::ResetSettingsDefaults();
    qv::g_nCurStyleId = style;
    qv::g_bResetOnLoad = true;
    qv::g_bModelerAuto = false;
    qv::TransformParams params = qv::TransformParams::Defaults();
    qv::g_pStyleCatalog = new qv::CStyleCatalog();
    qv::g_pPresetList = new qv::CPresetList();
    qv::CreateSharedDrawingObjects();
    Report rep;
    {
        qv::CQV130Doc empty;
        qv::CModelerDlg warm(params);
        warm.show();
        QApplication::processEvents();
    }
    const long base = qv::platform::ProcessStatusKiB("VmRSS:");
    if (!(std::ofstream("/proc/self/clear_refs") << "5")) return 1;
    {
        qv::CQV130Doc doc;
        if (!doc.OnOpenDocument(in)) return 1;
        const int rows = int(doc.m_TrackTable.size());
        for (auto& row : doc.m_TrackTable) row.selected = 1;
        rep.song = qv::platform::ProcessStatusKiB("VmHWM:") - base;
        qv::CModelerDlg dlg(params);
        dlg.SetRunThreads(unsigned(threads));
        QTimer::singleShot(0, &dlg, [&] {
            rep.opened = qv::platform::ProcessStatusKiB("VmHWM:") - base;
            QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
            rep.applied = qv::platform::ProcessStatusKiB("VmHWM:") - base;
            QTest::mouseClick(ok ? dlg.OkButton() : dlg.CancelButton(), Qt::LeftButton);
        });
        const int result = qv::CToolDialog::Launch(doc, dlg);
        rep.closed = qv::platform::ProcessStatusKiB("VmHWM:") - base;
        if (rows < 2 || result != (ok ? QDialog::Accepted : QDialog::Rejected) || rep.applied < 0) rep.closed = -1;
        if (!ok) {
            // Outside the measurement: the song after Cancel against a fresh read of the file.
            qv::CQV130Doc fresh;
            std::vector<uint8_t> a, b;
            rep.cancelExact = fresh.OnOpenDocument(in) && doc.BuildFileImage(&a) && fresh.BuildFileImage(&b) && a == b;
        }
    }
    qv::DestroySharedDrawingObjects();
    return write(fd, &rep, sizeof rep) == sizeof rep ? 0 : 1;
}

}  // namespace

// Styles 0 (the start style), 3 (the quantizer's lists) and 10 (two Conv48 steps, the largest
// output) at the run's own threads, one and six; and Cancel once.
BENCHMARK(BM_ModelerMemory)
    ->ArgsProduct({{0, 3, 10}, {0, 1, 6}, {1}})
    ->Args({0, 0, 0})
    ->ArgNames({"style", "threads", "ok"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], kChild) == 0) return ChildMain(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
