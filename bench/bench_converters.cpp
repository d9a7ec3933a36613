// Records per second through each converter's core on tracks of 1k, 10k and 100k records. The
// complexity fit over the three sizes shows a quadratic path at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "conv40/blob.h"
#include "conv40/conv40.h"
#include "conv46/blob.h"
#include "conv46/conv46.h"
#include "conv51/blob.h"
#include "conv51/conv51.h"
#include "conv59/blob.h"
#include "conv59/conv59.h"
#include "convkit/call.h"
#include "convkit/pitch_bend.h"
#include "songmodel/event_record.h"

namespace {

using qv::EventRecord;

// A busy track: phrases of two measures, a note every 60 ticks over four keys, the chosen
// controller jumping every 120 ticks, and a bend every 240.
std::vector<EventRecord> Track(size_t records) {
    std::vector<EventRecord> r;
    r.reserve(records);
    r.push_back(EventRecord::Tempo(0, 120));
    uint32_t t = 0;
    while (r.size() + 1 < records) {
        if (t % 960 == 0) r.push_back(EventRecord::Special(t, qv::kSpecialMarker, 0));
        if (t % 120 == 0) r.push_back(EventRecord::ChannelMessage(t, 0xB0, 11, uint8_t((t / 120) % 2 ? 40 : 110)));
        if (t % 240 == 0) {
            EventRecord b = EventRecord::ChannelMessage(t, 0xE0, 0, 0);
            qv::conv::WriteBend(b, int(t / 240 % 64) - 32);
            r.push_back(b);
        }
        r.push_back(EventRecord::Note(t, uint8_t(36 + (t / 60) % 4), 80, 50, 0));
        t += 60;
    }
    r.resize(records - 1);
    r.push_back(EventRecord::End(t + 60));
    return r;
}

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

std::vector<uint8_t> Blob46() {
    qv::conv46::Conv46Blob b{};
    b.level = 1;
    b.startMeasure = 1;
    b.endMeasure = 32767;
    b.points = 32;
    b.gridStep = 15;
    b.overrideSelector = -1;
    for (int i = 0; i < 128; ++i) {
        b.tempo[i] = int16_t(90 + i % 20);
        b.duration[i] = 120;
        b.velocity[i] = int16_t(80 + i % 40);
        b.controller[i] = int16_t(70 + i);
        b.bend[i] = int16_t(200 + i);
        b.reserved[i] = 0;
    }
    return Bytes(&b, sizeof b);
}

std::vector<uint8_t> Blob51() {
    qv::conv51::Conv51Blob b{};
    b.level = 1;
    b.minLength = 1;
    b.maxLength = 32767;
    b.gridStep = 15;
    b.overrideSelector = -1;
    for (int i = 0; i < 128; ++i) {
        b.tempo[i] = int16_t(90 + i % 20);
        b.duration[i] = 120;
        b.velocity[i] = int16_t(80 + i % 40);
        b.controller[i] = int16_t(70 + i);
        b.bend[i] = int16_t(200 + i);
        b.modulation[i] = int16_t(i / 4);
    }
    return Bytes(&b, sizeof b);
}

std::vector<uint8_t> Blob59() {
    qv::conv59::Conv59Blob b{};
    b.largestJump = 8;
    b.spacing = 5;
    return Bytes(&b, sizeof b);
}

std::vector<uint8_t> Blob40() {
    qv::conv40::Conv40Blob b{};
    b.level = 1;
    b.overrideSelector = -1;
    for (int k = 0; k < 128; ++k) {
        b.keyMap[k] = uint8_t(k == 36 ? 35 : k);
        b.velocity[k] = 120;
        b.duration[k] = 90;
    }
    return Bytes(&b, sizeof b);
}

void RunConverter(benchmark::State& state, qv::conv::ConvCore core, const std::vector<uint8_t>& blob) {
    const std::vector<EventRecord> track = Track(size_t(state.range(0)));
    const int32_t used = int32_t(track.size() * 8);
    // Room for every record the curves add, so that no size ends early in an overflow.
    const int32_t capacity = used + std::max(qv::conv::kHostHeadroom, used * 8);
    ConvParams global{};
    DepthPair step[kPairCount];
    for (int p = 0; p < kPairCount; ++p) global.pairs[p] = step[p] = DepthPair{100, 10};
    QvHandle handle = qv::mem::Alloc(size_t(capacity));
    for (auto _ : state) {
        state.PauseTiming();
        if (!handle) handle = qv::mem::Alloc(size_t(capacity));
        std::memcpy(handle->data, track.data(), size_t(used));
        int32_t u = used;
        qv::conv::ConvCall call{blob.data(), blob.size(), &handle, &capacity, &u, &global, step, 0x0204, 120, 11};
        state.ResumeTiming();
        if (core(call, 1) != 1) {
            state.SkipWithError("the converter failed");
            break;
        }
    }
    qv::mem::Free(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_Conv46(benchmark::State& s) { RunConverter(s, qv::conv46::RunConv46, Blob46()); }
void BM_Conv51(benchmark::State& s) { RunConverter(s, qv::conv51::RunConv51, Blob51()); }
void BM_Conv59(benchmark::State& s) { RunConverter(s, qv::conv59::RunConv59, Blob59()); }
void BM_Conv40(benchmark::State& s) { RunConverter(s, qv::conv40::RunConv40, Blob40()); }

#define QV_CONVERTER_BENCH(fn) \
    BENCHMARK(fn)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity()

QV_CONVERTER_BENCH(BM_Conv46);
QV_CONVERTER_BENCH(BM_Conv51);
QV_CONVERTER_BENCH(BM_Conv59);
QV_CONVERTER_BENCH(BM_Conv40);

}  // namespace

BENCHMARK_MAIN();
