// Timing error of every event against the tempo map, over a long song, on the recording path and
// on the JACK path (a private jackd on its dummy driver), each on the machine as it is and with one
// spinning process per core started beside it (/loaded:1). Reported as counters in microseconds:
// err_median_us and err_p99_us (targets: under 1000 and 2000).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/mididevices.h"
#include "sequencer/recording_output.h"
#include "sequencer/seq_link.h"
#include "sequencer/testing/image_builder.h"
#include "sequencer/testing/jack_server.h"
#include "sequencer/testing/link_support.h"

using namespace qv;
using namespace qv::seq;
using namespace qv::seq::testing;

namespace {

constexpr int kPpq = 120;

// One busy process per core at normal priority, as a build or a browser would keep the machine,
// for as long as it lives.
class BusyLoad {
public:
    explicit BusyLoad(bool on) {
        if (!on) return;
        long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < cores; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;) asm volatile("" ::: "memory");
            }
            if (pid > 0) m_pids.push_back(pid);
        }
        // Let the scheduler spread them before the song starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~BusyLoad() {
        for (pid_t pid : m_pids) kill(pid, SIGKILL);
        for (pid_t pid : m_pids) waitpid(pid, nullptr, 0);
    }
    size_t Processes() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

double LoadAverage() {
    double avg[1] = {-1};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

// One note-on as the song asks for it: its time by the tempo map, from the first, and its bytes.
struct ExpectedOn {
    double us;
    uint8_t status;
    uint8_t key;
};

// A long song: sixteenth notes on two channels over tempo changes, about 30 s at x2.0.
std::vector<uint8_t> LongSong(std::vector<ExpectedOn>* expect, double factor) {
    ImageBuilder b;
    const int bpms[] = {100, 140, 90, 180, 120};
    const uint32_t section = 16 * kPpq;  // four measures of 4/4
    double t = 0;
    uint32_t tick = 0;
    for (int s = 0; s < 10; ++s) {
        int bpm = bpms[s % 5];
        b.Tempo(tick, uint8_t(bpm));
        double usPerTick = 60e6 / (bpm * kPpq * factor);
        for (uint32_t k = 0; k < section; k += kPpq / 4) {
            uint8_t channel = uint8_t(k / 30 % 2), key = uint8_t(48 + k / 30 % 24);
            b.Note(tick + k, kPpq / 8, channel, key, 90);
            expect->push_back({t + k * usPerTick, uint8_t(0x90 | channel), key});
        }
        t += section * usPerTick;
        tick += section;
    }
    return b.End(tick).Build();
}

std::unique_ptr<CSeqLink> Start(std::vector<std::string> args, Notes* notes) {
    auto link = StartReporting(QV_SEQ_PROGRAM, std::move(args), notes, kPpq);
    if (link) link->SeqSetTempoFactor(4);  // x2.0
    return link;
}

bool PlayToEnd(CSeqLink& link, Notes& notes, const std::vector<uint8_t>& img) {
    if (!link.SeqUploadImage(img.data(), img.size(), 0)) return false;
    link.SeqSetPlayRange(0, 0x7FFFFFFF);
    link.SeqPlay(0, 0);
    return PumpUntil(link, [&] { return notes.ends > 0; }, 120'000);
}

struct ArrivedOn {
    double us;  // on the receiver's clock
    uint8_t status;
    uint8_t key;
};

// Pairs the arrived note-ons with the expected ones by their bytes, in order, so that a lost or
// extra event is counted as such instead of shifting every later pairing. Arrival times are taken
// from the start the player aimed at, or, where the receiver cannot know it, from the first pair.
size_t MatchByContent(const std::vector<ExpectedOn>& expect, const std::vector<ArrivedOn>& got,
                      bool fromFirstPair, std::vector<double>* errors) {
    size_t lost = 0, i = 0, j = 0;
    double origin = 0;
    bool first = fromFirstPair;
    while (i < expect.size() && j < got.size()) {
        if (got[j].status == expect[i].status && got[j].key == expect[i].key) {
            if (first) origin = got[j].us - expect[i].us, first = false;
            errors->push_back(got[j].us - origin - expect[i].us);
            ++i, ++j;
            continue;
        }
        // The next expected event is missing when the arrival matches a later one of the next few.
        size_t k = i + 1;
        while (k < expect.size() && k < i + 8 && !(got[j].status == expect[k].status && got[j].key == expect[k].key)) ++k;
        if (k < expect.size() && k < i + 8) {
            lost += k - i;
            i = k;
        } else {
            ++lost;  // an arrival that the song does not hold
            ++j;
        }
    }
    return lost + (expect.size() - i) + (got.size() - j);
}

void Report(benchmark::State& state, std::vector<double> errors, size_t lost, const BusyLoad& load,
            double loadBefore) {
    state.counters["lost"] = double(lost);
    state.counters["spinners"] = double(load.Processes());
    // The machine's own load before the spinners started, and with them at the end.
    state.counters["loadavg_before"] = loadBefore;
    state.counters["loadavg_after"] = LoadAverage();
    if (lost) {
        state.SkipWithError((std::to_string(lost) + " note-ons lost or out of place").c_str());
        return;
    }
    if (errors.empty()) {
        state.SkipWithError("no events arrived");
        return;
    }
    for (auto& e : errors) e = std::fabs(e);
    std::sort(errors.begin(), errors.end());
    state.counters["events"] = double(errors.size());
    state.counters["err_median_us"] = errors[errors.size() / 2];
    state.counters["err_p99_us"] = errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
    state.counters["err_max_us"] = errors.back();
}

void BM_RecordingPathTiming(benchmark::State& state) {
    std::vector<ExpectedOn> expect;
    auto img = LongSong(&expect, 2.0);
    std::string path = (std::filesystem::temp_directory_path() / "qv_bench_timing.rec").string();
    std::vector<double> errors;
    size_t lost = 0;
    const double loadBefore = LoadAverage();
    BusyLoad load(state.range(0) != 0);
    for (auto _ : state) {
        Notes notes;
        auto link = Start({"--record", path}, &notes);
        if (!link) {
            state.SkipWithError("qv21seq did not start");
            return;
        }
        link->SeqSetDevice(0, kMidiMapper);
        if (!PlayToEnd(*link, notes, img)) state.SkipWithError("playback did not end");
        link->Shutdown();
        // Measured from the start the player aimed at, so a late first event counts too.
        std::vector<ArrivedOn> ons;
        int64_t origin = -1;
        for (auto& e : ReadRecording(path))
            if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) {
                if (origin < 0) origin = e.due;
                ons.push_back({double(e.sent - origin), e.bytes[0], e.bytes[1]});
            }
        lost += MatchByContent(expect, ons, false, &errors);
    }
    std::remove(path.c_str());
    Report(state, errors, lost, load, loadBefore);
}

void BM_JackPathTiming(benchmark::State& state) {
    std::vector<ExpectedOn> expect;
    auto img = LongSong(&expect, 2.0);
    JackServer server;
    if (!server.Start()) {
        state.SkipWithError("jackd did not start");
        return;
    }
    auto receiver = std::make_unique<JackReceiver>();
    int device = JackDeviceIndex();
    if (!receiver->Open() || device < 0) {
        state.SkipWithError("no JACK client");
        return;
    }
    std::vector<double> errors;
    size_t lost = 0;
    const double loadBefore = LoadAverage();
    BusyLoad load(state.range(0) != 0);
    for (auto _ : state) {
        Notes notes;
        auto link = Start({}, &notes);
        if (!link) {
            state.SkipWithError("qv21seq did not start");
            return;
        }
        link->SeqSetDevice(0, device);
        if (!receiver->ConnectFrom("qv21seq:midi_out", 5000)) {
            state.SkipWithError("no qv21seq port");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        receiver->Clear();
        if (!PlayToEnd(*link, notes, img)) state.SkipWithError("playback did not end");
        std::vector<ArrivedOn> ons;
        // The last events reach the receiver a period or more after the end report.
        for (int t = 0; t < 2000; t += 20) {
            ons.clear();
            for (auto& e : receiver->Events())
                if ((e.bytes[0] & 0xF0) == 0x90 && e.size == 3 && e.bytes[2] > 0)
                    ons.push_back({double(e.us), e.bytes[0], e.bytes[1]});
            if (ons.size() >= expect.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        link->Shutdown();
        lost += MatchByContent(expect, ons, true, &errors);
    }
    Report(state, errors, lost, load, loadBefore);
    state.counters["jackd_realtime"] = server.Realtime() ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RecordingPathTiming)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_JackPathTiming)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
