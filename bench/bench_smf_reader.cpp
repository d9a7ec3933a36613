// Reading a large generated file through CSong::LoadSmf: MB/s and events/s.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/doc.h"
#include "smf_generator.h"
#include "songmodel/smf_writer.h"
#include "songmodel/song.h"

namespace {

constexpr uint64_t kEvents = 2'000'000;

// Arguments: tracks, and the threads the read may use (0: the reader's own choice, 1: one).
void BM_LoadSmf(benchmark::State& state) {
    int tracks = int(state.range(0));
    qvbench::GeneratedSmf file = qvbench::GenerateSmf(tracks, kEvents);
    const qv::SmfLoadOptions options{.threads = unsigned(state.range(1))};
    for (auto _ : state) {
        qv::CSong song;
        if (!song.LoadSmf(file.bytes.data(), file.bytes.size(), options)) {
            state.SkipWithError("the generated file was refused");
            return;
        }
        benchmark::DoNotOptimize(song.m_Tracks.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
    state.counters["events/s"] =
        benchmark::Counter(double(file.events) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(file.bytes.size()) / 1e6;
    // In 10^6 bytes, where bytes_per_second counts 2^20.
    state.counters["MB/s"] =
        benchmark::Counter(double(file.bytes.size()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadSmf)->ArgsProduct({{16, 64}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A yardstick, not the reader: the least a one-pass read must do (chunks, deltas, running
// status, every event's kind and length) with nothing stored. Taken beside the reader on the
// same core, it shows how fast the shared host is running in those minutes.
struct Tokens {
    uint64_t events = 0;
    uint64_t sum = 0;  // of times and last data bytes, so that nothing is left undone
};

Tokens Tokenize(const uint8_t* p, size_t size) {
    const uint8_t* end = p + size;
    Tokens t;
    auto vlq = [](const uint8_t*& q, const uint8_t* e) {
        uint32_t v = 0;
        for (int i = 0; i < 4 && q < e; ++i) {
            uint8_t b = *q++;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    };
    while (end - p >= 8) {
        uint32_t len = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
        p += 8;
        if (len > size_t(end - p)) len = uint32_t(end - p);
        const uint8_t* q = p;
        const uint8_t* e = p + len;
        p = e;
        if (q[-8] != 'M' || q[-7] != 'T' || q[-6] != 'r' || q[-5] != 'k') continue;
        uint64_t time = 0;
        uint8_t status = 0;
        while (q < e) {
            time += vlq(q, e);
            if (q >= e) break;
            if (*q & 0x80) status = *q++;
            if (status == 0xFF) {
                if (q >= e) break;
                ++q;
                uint32_t n = vlq(q, e);
                q += std::min<size_t>(n, size_t(e - q));
                status = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t n = vlq(q, e);
                q += std::min<size_t>(n, size_t(e - q));
                status = 0;
            } else {
                size_t n = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (n > size_t(e - q)) break;
                t.sum += q[n - 1];
                q += n;
            }
            t.sum += time;
            ++t.events;
        }
    }
    return t;
}

void BM_TokenizeSmf(benchmark::State& state) {
    qvbench::GeneratedSmf file = qvbench::GenerateSmf(int(state.range(0)), kEvents);
    for (auto _ : state) {
        Tokens t = Tokenize(file.bytes.data(), file.bytes.size());
        if (t.events != file.events) {
            state.SkipWithError("the tokenizer missed events");
            break;
        }
        benchmark::DoNotOptimize(t.sum);
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(file.bytes.size()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeSmf)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Linearity: the time per byte should stay flat as the file grows.
void BM_LoadSmfBySize(benchmark::State& state) {
    qvbench::GeneratedSmf file = qvbench::GenerateSmf(16, uint64_t(state.range(0)));
    for (auto _ : state) {
        qv::CSong song;
        benchmark::DoNotOptimize(song.LoadSmf(file.bytes.data(), file.bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}
BENCHMARK(BM_LoadSmfBySize)->RangeMultiplier(4)->Range(1 << 15, 1 << 22)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread as the file grows sixteenfold: the 6.7 MB and 107 MB files of `make_smf 64 EVENTS
// DENSE` (arguments: events, dense, fresh), both short enough for the editor to open (the 107 MB
// one spreads its events over 64 tracks, 990 measures). MB/s should not fall. Left alone, the
// allocator keeps the small file's records between loads but gives the large file's back to the
// system, so only the large one pays for fresh pages; fresh 1 hands the memory back after every
// load, so that each load starts as a first open in a new process does (the song's freeing and
// that are not timed).
void BM_LoadSmfOneThread(benchmark::State& state) {
    qvbench::GeneratedSmf file = qvbench::GenerateSmf(64, uint64_t(state.range(0)), uint32_t(state.range(1)));
    const bool fresh = state.range(2) != 0;
    for (auto _ : state) {
        {
            qv::CSong song;
            if (!song.LoadSmf(file.bytes.data(), file.bytes.size(), {.threads = 1})) {
                state.SkipWithError("the generated file was refused");
                break;
            }
            benchmark::DoNotOptimize(song.m_Tracks.data());
            if (fresh) state.PauseTiming();
        }
        if (fresh) {
            malloc_trim(0);
            state.ResumeTiming();
        }
    }
    state.counters["MB"] = double(file.bytes.size()) / 1e6;
    state.counters["MB/s"] =
        benchmark::Counter(double(file.bytes.size()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadSmfOneThread)
    ->ArgsProduct({{1'900'000}, {10}, {0, 1}})
    ->ArgsProduct({{30'400'000}, {15}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The editor's own open of the same files from disk (CQV130Doc::OnOpenDocument: the file's read,
// the song and the rows), on the threads the reader chooses; each open
// starts from memory handed back to the system, as a first open does. Arguments: events, dense.
void BM_OpenDocument(benchmark::State& state) {
    const qvbench::GeneratedSmf file = qvbench::GenerateSmf(64, uint64_t(state.range(0)), uint32_t(state.range(1)));
    const std::string path = "/tmp/qv_bench_open_" + std::to_string(getpid()) + ".mid";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) == file.bytes.size();
        if (std::fclose(f) != 0 || !written) state.SkipWithError("the file was not written");
    }
    for (auto _ : state) {
        {
            qv::CQV130Doc doc;
            if (!doc.OnOpenDocument(path)) {
                state.SkipWithError("the editor refused the file");
                break;
            }
            benchmark::DoNotOptimize(doc.m_TrackTable.data());
            state.PauseTiming();
        }
        malloc_trim(0);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.counters["MB"] = double(file.bytes.size()) / 1e6;
    state.counters["MB/s"] =
        benchmark::Counter(double(file.bytes.size()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenDocument)
    ->Args({1'900'000, 10})
    ->Args({30'400'000, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Saving: the generated song back into a file image, in a fresh buffer each time as Save does.
void BM_BuildSmfImage(benchmark::State& state) {
    qvbench::GeneratedSmf file = qvbench::GenerateSmf(16, kEvents);
    qv::CSong song;
    if (!song.LoadSmf(file.bytes.data(), file.bytes.size())) {
        state.SkipWithError("the generated file was refused");
        return;
    }
    size_t written = 0;
    for (auto _ : state) {
        std::vector<uint8_t> image;
        if (!qv::BuildSmfImage(song, &image)) {
            state.SkipWithError("no image");
            return;
        }
        written = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(written));
}
BENCHMARK(BM_BuildSmfImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many tracks: every track a named chunk with one note. Opening reads a track record per row and
// saving finds each row's track and texts, so the time must grow with the track count, not its
// square.
std::vector<uint8_t> ManyTracksFile(int tracks) {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, uint8_t((tracks + 1) >> 8),
                              uint8_t(tracks + 1), 0, 120};
    auto chunk = [&f](std::vector<uint8_t> body) {
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        uint32_t n = uint32_t(body.size());
        f.insert(f.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        f.insert(f.end(), body.begin(), body.end());
    };
    chunk({});
    for (int t = 0; t < tracks; ++t) chunk({0, 0xFF, 0x03, 2, 'T', uint8_t('a' + t % 26), 0, 0x90, 60, 100, 10, 0x80, 60, 0});
    return f;
}

void BM_ManyTracks(benchmark::State& state) {
    std::vector<uint8_t> file = ManyTracksFile(int(state.range(0)));
    for (auto _ : state) {
        qv::CSong song;
        if (!song.LoadSmf(file.data(), file.size())) {
            state.SkipWithError("refused");
            return;
        }
        qv::TrackRecord rec{};
        for (long r = 0; r < song.GetInfo(qv::kInfoRows); ++r) song.GetInfo(qv::kInfoTrackRecord, int(r), &rec);
        std::vector<uint8_t> image;
        benchmark::DoNotOptimize(qv::BuildSmfImage(song, &image));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyTracks)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Arg(65534)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
