// A whole-song transformation: 16 tracks, about a million events, through the start style's
// chain (phrase finder, phrase drift, rolled chords) with thinning, as qvsmf transform runs it, on
// the threads the run chooses and on one.
// Reported as events per second and as a ratio to the time the same file takes to read; beside
// the times, the peak memory of a read, a round trip and a transformation of the same file.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "document/doc.h"
#include "document/working_set_doc.h"
#include "modeling/chain_runner.h"
#include "modeling/conv_recipe.h"
#include "platform/resident_memory.h"
#include "smf_generator.h"
#include "songmodel/smf_writer.h"
#include "songmodel/working_set.h"

namespace {

constexpr int kTracks = 16;
constexpr uint32_t kSongTicks = 1400 * 480;

void Vlq(std::vector<uint8_t>& out, uint32_t n) {
    uint8_t tmp[5];
    int k = 0;
    tmp[k++] = n & 0x7F;
    while (n >>= 7) tmp[k++] = uint8_t(0x80 | (n & 0x7F));
    while (k) out.push_back(tmp[--k]);
}

// Per track: a note every 14 ticks (chords of three every 8th step) and an expression change
// every 56 ticks: about 60,000 records a track.
std::vector<uint8_t> BuildSongImage(long* records) {
    std::vector<uint8_t> img = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks + 1, 0, 120};
    auto chunk = [&](const std::vector<uint8_t>& body) {
        const uint8_t head[8] = {'M', 'T', 'r', 'k', uint8_t(body.size() >> 24), uint8_t(body.size() >> 16),
                                 uint8_t(body.size() >> 8), uint8_t(body.size())};
        img.insert(img.end(), head, head + 8);
        img.insert(img.end(), body.begin(), body.end());
    };
    chunk({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0});
    *records = 0;
    for (int t = 0; t < kTracks; ++t) {
        const uint8_t ch = uint8_t(t == 9 ? 9 : t % 16);
        std::vector<uint8_t> body;
        uint32_t now = 0;
        auto at = [&](uint32_t tick) {
            Vlq(body, tick - now);
            now = tick;
        };
        for (uint32_t tick = 0, step = 0; tick + 14 < kSongTicks; tick += 14, ++step) {
            const int voices = step % 8 == 0 ? 3 : 1;
            for (int v = 0; v < voices; ++v) {
                at(tick);
                body.insert(body.end(), {uint8_t(0x90 | ch), uint8_t(48 + (step * 5 + v * 4) % 36), uint8_t(60 + step % 50)});
                ++*records;
            }
            for (int v = 0; v < voices; ++v) {
                at(tick + 12);
                body.insert(body.end(), {uint8_t(0x80 | ch), uint8_t(48 + (step * 5 + v * 4) % 36), 0});
            }
            if (step % 4 == 0) {
                at(tick + 12);
                body.insert(body.end(), {uint8_t(0xB0 | ch), 11, uint8_t(64 + step % 60)});
                ++*records;
            }
        }
        at(kSongTicks);
        body.insert(body.end(), {0xFF, 0x2F, 0});
        chunk(body);
    }
    return img;
}

const std::vector<uint8_t>& SongImage(long* records) {
    static long count = 0;
    static const std::vector<uint8_t> img = BuildSongImage(&count);
    *records = count;
    return img;
}

// Argument: the threads the read may use (0: the reader's own choice, 1: one).
void BM_ReadSong(benchmark::State& state) {
    long records;
    const auto& img = SongImage(&records);
    const qv::SmfLoadOptions options{.threads = unsigned(state.range(0))};
    for (auto _ : state) {
        qv::CSong song;
        benchmark::DoNotOptimize(song.LoadSmf(img.data(), img.size(), options).error);
    }
    state.counters["events_per_s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}

// The plug-ins and STYLES are beside this executable in the program folder.
bool LoadStyle(benchmark::State& state, qv::ConversionRecipe& recipe, int style = 0) {
    if (qv::LoadConversionFile(style, recipe) != qv::kRecipeOk) {
        state.SkipWithError("the style was not found beside the benchmark");
        return false;
    }
    setenv("QV_CONV_SEED", "1", 1);
    return true;
}

// A loaded document with every track selected, its working set extracted, ready to run.
struct PreparedRun {
    std::unique_ptr<qv::CQV130Doc> doc = std::make_unique<qv::CQV130Doc>();
    qv::CWorkingSet ws;
    qv::TransformRequest req;
    // readSeconds, when given, receives the time of the document load alone.
    bool Load(const std::vector<uint8_t>& img, const qv::ConversionRecipe& recipe, double* readSeconds = nullptr) {
        const auto r0 = std::chrono::steady_clock::now();
        if (!doc->LoadSongImage(img.data(), img.size())) return false;
        if (readSeconds) *readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
        for (auto& row : doc->m_TrackTable) row.selected = 1;
        AttachToDocument(ws, doc.get(), qv::kDefaultExprCtrl);
        ws.Extract();
        req.workingSet = &ws;
        req.recipe = &recipe;
        qv::TakeStyleDefaults(recipe, &req.params);
        return true;
    }
};

// Argument: the threads the run may spread the tracks over (0: the run's own choice, 1: one).
void BM_TransformSong(benchmark::State& state) {
    long records;
    const auto& img = SongImage(&records);
    qv::ConversionRecipe recipe;
    if (!LoadStyle(state, recipe)) return;
    double readSeconds = 0, oneThreadReadSeconds = 0, runSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The same load on one thread, for the ratio to reading work rather than wall time.
            PreparedRun once;
            once.doc->SetLoadOptions({.threads = 1});
            double seconds = 0;
            const bool loaded = once.Load(img, recipe, &seconds);
            if (!loaded) {
                state.SkipWithError("the song did not load");
                return;
            }
            oneThreadReadSeconds += seconds;
        }
        PreparedRun run;
        double loadSeconds = 0;
        if (!run.Load(img, recipe, &loadSeconds)) {
            state.SkipWithError("the song did not load");
            return;
        }
        readSeconds += loadSeconds;
        run.req.threads = unsigned(state.range(0));
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        const bool ran = qv::RunTransformation(run.req);
        runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ran) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.counters["events_per_s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio_to_read"] = readSeconds > 0 ? runSeconds / readSeconds : 0;
    state.counters["ratio_to_one_thread_read"] = oneThreadReadSeconds > 0 ? runSeconds / oneThreadReadSeconds : 0;
}

// The 26 MB song of the memory tables in bench/README.md (make_smf 16 7400000 10): 16 tracks of
// 320,000 records.
const std::vector<uint8_t>& LargeSongImage() {
    static const std::vector<uint8_t> img = qvbench::GenerateSmf(16, 7400000, 10).bytes;
    return img;
}

constexpr const char* kPeakChild = "--peak-child";
constexpr const char* kTimeChild = "--time-child";

// Runs this program again with args and the write end of a pipe as its last argument, and reads
// what it reports there into out; false when it reports nothing whole.
template <class T>
bool ReportOfChild(const std::vector<std::string>& args, T& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Made before the fork: the child only closes, execs or exits.
    std::vector<std::string> all = args;
    all.push_back(std::to_string(fds[1]));
    std::vector<char*> argv = {const_cast<char*>("bench_transform")};
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    const bool read = pid >= 0 && ::read(fds[0], &out, sizeof out) == sizeof out;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return read;
}

// What one timed run in a new process reports.
struct TimedRun {
    double readSeconds = -1, runSeconds = -1;
    unsigned threads = 0;
};

// The process a timed run starts: argv[2..4] the style, the song (0 or 1) and the pipe to report
// on. Its song image is made before the clock starts; what that freed is given back, so that the
// load takes new pages as qvsmf's does and the allowance counts the song in full.
int TimeChildMain(char** argv) {
    const int style = std::atoi(argv[2]), fd = std::atoi(argv[4]);
    TimedRun result;
    setenv("QV_CONV_SEED", "1", 1);
    long records = 0;
    const auto& img = std::atoi(argv[3]) ? LargeSongImage() : SongImage(&records);
    qv::ConversionRecipe recipe;
    if (qv::LoadConversionFile(style, recipe) == qv::kRecipeOk) {
        malloc_trim(0);
        const size_t before = qv::platform::ResidentBytes();
        qv::CQV130Doc doc;
        const auto r0 = std::chrono::steady_clock::now();
        if (doc.LoadSongImage(img.data(), img.size())) {
            const auto r1 = std::chrono::steady_clock::now();
            for (auto& row : doc.m_TrackTable) row.selected = 1;
            qv::CWorkingSet ws;
            AttachToDocument(ws, &doc, qv::kDefaultExprCtrl);
            ws.SetSingleRun(true);
            bool ran = ws.Extract();
            if (ran) {
                qv::TransformRequest req;
                req.workingSet = &ws;
                req.recipe = &recipe;
                qv::TakeStyleDefaults(recipe, &req.params);
                req.memoryAllowance = qv::MemoryAllowanceFor(img.size(), before);
                result.threads = qv::TransformThreads(ws, req.threads, req.memoryAllowance, &recipe);
                ran = qv::RunTransformation(req);
            }
            const auto r2 = std::chrono::steady_clock::now();
            if (ran) {
                result.readSeconds = std::chrono::duration<double>(r1 - r0).count();
                result.runSeconds = std::chrono::duration<double>(r2 - r1).count();
            }
        }
    }
    return write(fd, &result, sizeof result) == sizeof result ? 0 : 1;
}

TimedRun TimedRunOf(int style, int song) {
    TimedRun result;
    if (!ReportOfChild({kTimeChild, std::to_string(style), std::to_string(song)}, result)) result = TimedRun{};
    return result;
}

// A run as qvsmf transform makes it, in a new process each time: the records counted, then the run
// on its own choice of threads within four times the file (counted from what the process held
// before the load). In one process, pages an earlier run freed would serve the next load unseen, and the
// allowance would admit threads that qvsmf does not take. Arguments: the style, and the song (0 the
// song above, 1 the 26 MB one). The time is that of the count and the run; ratio_to_read is it over
// the load's (on the reader's own threads); threads, how many the run took.
void BM_TransformWithinMemory(benchmark::State& state) {
    double readSeconds = 0, runSeconds = 0;
    unsigned threads = 0;
    for (auto _ : state) {
        const TimedRun run = TimedRunOf(int(state.range(0)), int(state.range(1)));
        if (run.runSeconds < 0) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(run.runSeconds);
        readSeconds += run.readSeconds;
        runSeconds += run.runSeconds;
        threads = run.threads;
    }
    state.counters["ratio_to_read"] = readSeconds > 0 ? runSeconds / readSeconds : 0;
    state.counters["threads"] = threads;
}

// Bytes of memory the work took at its peak beyond what the process held before it, measured in a
// new process of this program (as a user's editor starts fresh, and so that neither an earlier
// benchmark's freed heap nor one measurement hides the next); -1 on failure. mode: "read",
// "roundtrip" or "transform" (see PeakChildMain), the transformation with the style and threads.
double PeakBytesOf(const char* mode, const std::string& in, const std::string& out, int style, int threads) {
    long peak = -1;
    if (!ReportOfChild({kPeakChild, mode, in, out, std::to_string(style), std::to_string(threads)}, peak)) peak = -1;
    return peak < 0 ? -1 : double(peak) * 1024;
}

// A file of the song on disk, written once, removed at exit.
struct SongFile {
    std::string path;
    explicit SongFile(const std::vector<uint8_t>& img) {
        path = (std::filesystem::temp_directory_path() / ("qv_bench_peak_" + std::to_string(getpid()) + ".mid")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    }
    ~SongFile() { std::remove(path.c_str()); }
};

// Open, optionally transform with the recipe given as qvsmf transform does (working set, run
// within four times the file) plus the undo level that the Modeler's Apply keeps, optionally save:
// the document's own paths from and to files on disk.
bool OpenRunSave(const std::string& in, const qv::ConversionRecipe* transform, unsigned threads,
                 const std::string* out) {
    qv::CQV130Doc doc;
    if (!doc.OnOpenDocument(in)) return false;
    if (transform) {
        for (auto& row : doc.m_TrackTable) row.selected = 1;
        if (!doc.SaveUndo(qv::kUndoSelectedAndConductor, true)) return false;
        qv::CWorkingSet ws;
        AttachToDocument(ws, &doc, qv::kDefaultExprCtrl);
        if (!ws.Extract()) return false;
        qv::TransformRequest req;
        req.workingSet = &ws;
        qv::TakeStyleDefaults(*transform, &req.params);
        req.recipe = transform;
        req.memoryAllowance = qv::MemoryAllowanceFor(std::filesystem::file_size(in));
        req.threads = threads;
        if (!qv::RunTransformation(req)) return false;
        doc.MarkForResend();
        doc.SetModifiedFlag(true);
    }
    return !out || doc.OnSaveDocument(*out);
}

// Peak memory of an open, an open and save (round trip), and an open, transformation and save of
// the song as a user does them, from and to files on disk, each the whole high-water mark above
// what the process held before; in MiB and as times the file. Arguments: the style, and the
// threads the transformation may use (0: the run's own choice).
void BM_PeakMemory(benchmark::State& state) {
    long records;
    const auto& img = SongImage(&records);
    qv::ConversionRecipe recipe;
    if (!LoadStyle(state, recipe)) return;
    const int style = int(state.range(0)), threads = int(state.range(1));
    const SongFile in(img);
    const std::string out = in.path + ".out.mid";
    const double file = double(img.size());
    double read = 0, roundTrip = 0, transform = 0;
    for (auto _ : state) {
        read = PeakBytesOf("read", in.path, out, style, threads);
        roundTrip = PeakBytesOf("roundtrip", in.path, out, style, threads);
        transform = PeakBytesOf("transform", in.path, out, style, threads);
    }
    std::remove(out.c_str());
    if (read < 0 || roundTrip < 0 || transform < 0) {
        state.SkipWithError("a measurement failed");
        return;
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["file_MiB"] = file / mib;
    state.counters["read_MiB"] = read / mib;
    state.counters["read_x_file"] = read / file;
    state.counters["roundtrip_MiB"] = roundTrip / mib;
    state.counters["roundtrip_x_file"] = roundTrip / file;
    state.counters["transform_MiB"] = transform / mib;
    state.counters["transform_x_file"] = transform / file;
}

// The process PeakBytesOf starts: argv[2..7] the mode, the song's file, the output file, the style,
// the threads and the pipe to report on. The style is loaded before the measurement starts, as
// the editor has it.
int PeakChildMain(char** argv) {
    const std::string mode = argv[2], in = argv[3], out = argv[4];
    const int fd = std::atoi(argv[7]);
    const auto threads = unsigned(std::atoi(argv[6]));
    long peak = -1;
    setenv("QV_CONV_SEED", "1", 1);
    // The high-water mark starts again from the memory in use now (Linux).
    qv::ConversionRecipe recipe;
    if (qv::LoadConversionFile(std::atoi(argv[5]), recipe) == qv::kRecipeOk &&
        (std::ofstream("/proc/self/clear_refs") << "5")) {
        const long before = qv::platform::ProcessStatusKiB("VmRSS:");
        const bool done = mode == "read"        ? OpenRunSave(in, nullptr, threads, nullptr)
                          : mode == "roundtrip" ? OpenRunSave(in, nullptr, threads, &out)
                                                : OpenRunSave(in, &recipe, threads, &out);
        if (done) peak = qv::platform::ProcessStatusKiB("VmHWM:") - before;
    }
    return write(fd, &peak, sizeof peak) == sizeof peak ? 0 : 1;
}

}  // namespace

BENCHMARK(BM_ReadSong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformSong)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TransformWithinMemory)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 13, 1), {0, 1}})
    ->ArgNames({"style", "song"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Every shipped style at the run's own choice of threads, on one and on six.
BENCHMARK(BM_PeakMemory)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 13, 1), {0, 1, 6}})
    ->ArgNames({"style", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], kPeakChild) == 0) return PeakChildMain(argv);
    if (argc == 5 && std::strcmp(argv[1], kTimeChild) == 0) return TimeChildMain(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
