// Reading a large generated file through CSong::LoadSmf: MB/s and events/s.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "smf_generator.h"
#include "songmodel/song.h"

namespace {

constexpr uint64_t kEvents = 2'000'000;

void BM_LoadSmf(benchmark::State& state) {
    int tracks = int(state.range(0));
    qvbench::GeneratedSmf file = qvbench::GenerateSmf(tracks, kEvents);
    for (auto _ : state) {
        qv::CSong song;
        if (!song.LoadSmf(file.bytes.data(), file.bytes.size())) {
            state.SkipWithError("the generated file was refused");
            return;
        }
        benchmark::DoNotOptimize(song.m_Tracks.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
    state.counters["events/s"] =
        benchmark::Counter(double(file.events) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(file.bytes.size()) / 1e6;
}
BENCHMARK(BM_LoadSmf)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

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

}  // namespace

BENCHMARK_MAIN();
