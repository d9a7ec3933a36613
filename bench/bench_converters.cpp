// Records per second through each converter's core on tracks of 1k, 10k and 100k records. The
// complexity fit over the three sizes shows a quadratic path at once. Each row of Cases() is one
// converter with a step that keeps its main work busy; a "_worst_" row gives a converter the step
// and track on which a scan that restarted from each note would cost the track's length squared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "conv38/blob.h"
#include "conv38/conv38.h"
#include "conv40/blob.h"
#include "conv40/conv40.h"
#include "conv42/blob.h"
#include "conv42/conv42.h"
#include "conv44/blob.h"
#include "conv44/conv44.h"
#include "conv46/blob.h"
#include "conv46/conv46.h"
#include "conv48/blob.h"
#include "conv48/conv48.h"
#include "conv49/blob.h"
#include "conv49/conv49.h"
#include "conv51/blob.h"
#include "conv51/conv51.h"
#include "conv53/blob.h"
#include "conv53/conv53.h"
#include "conv54/blob.h"
#include "conv54/conv54.h"
#include "conv55/blob.h"
#include "conv55/conv55.h"
#include "conv56/blob.h"
#include "conv56/conv56.h"
#include "conv57/blob.h"
#include "conv57/conv57.h"
#include "conv58/blob.h"
#include "conv58/conv58.h"
#include "conv59/blob.h"
#include "conv59/conv59.h"
#include "conv60/blob.h"
#include "conv60/conv60.h"
#include "convkit/call.h"
#include "convkit/pitch_bend.h"
#include "songmodel/event_record.h"

namespace {

using qv::EventRecord;

// What a converter needs on the busy track besides its notes, controllers and bends.
struct TrackShape {
    bool markers = true;     // a phrase begin every two measures
    bool chords = false;     // a three-note chord on every eighth step, overlapping the melody
    bool drums = false;      // channel 9: hi-hat every step, kick every fourth, snare with a flam
    bool breakLast = false;  // the last note leaps out of the melody's keys
};

// A busy track: phrases of two measures, a note every 60 ticks over four keys, the chosen
// controller jumping every 120 ticks, and a bend every 240; then whatever the shape adds.
std::vector<EventRecord> Track(size_t records, const TrackShape& shape = {}) {
    std::vector<EventRecord> r;
    r.reserve(records + 8);
    uint32_t t = 0;
    while (r.size() + 1 < records) {
        const uint32_t step = t / 60;
        if (shape.markers && t % 960 == 0) r.push_back(EventRecord::Special(t, qv::kSpecialMarker, 0));
        if (t == 0) r.push_back(EventRecord::Tempo(0, 120));  // behind the marker, as the order wants
        if (t % 120 == 0) r.push_back(EventRecord::ChannelMessage(t, 0xB0, 11, uint8_t(step / 2 % 2 ? 40 : 110)));
        if (t % 240 == 0) {
            EventRecord b = EventRecord::ChannelMessage(t, 0xE0, 0, 0);
            qv::conv::WriteBend(b, int(t / 240 % 64) - 32);
            r.push_back(b);
        }
        if (shape.chords && step % 8 == 0)
            for (uint8_t k : {60, 64, 67}) r.push_back(EventRecord::Note(t, k, 70, 200, 0));
        r.push_back(EventRecord::Note(t, uint8_t(36 + step % 4), 80, 50, 0));
        if (shape.drums) {
            r.push_back(EventRecord::Note(t, 42, 60, 20, 9));
            if (step % 4 == 0) r.push_back(EventRecord::Note(t, 36, 100, 30, 9));
            if (step % 8 == 2 || step % 8 == 6) r.push_back(EventRecord::Note(t, 38, 90, 30, 9));
            if (step % 16 == 6) r.push_back(EventRecord::Note(t + 4, 38, 70, 30, 9));  // flam, sorts after
        }
        t += 60;
    }
    r.resize(records - 1);
    if (shape.breakLast)
        for (size_t i = r.size(); i-- > 0;)
            if (r[i].IsNote()) {
                r[i].b[3] = 100;
                break;
            }
    r.push_back(EventRecord::End(t + 60));
    return r;
}

template <class Blob>
std::vector<uint8_t> Bytes(const Blob& b) {
    auto* p = reinterpret_cast<const uint8_t*>(&b);
    return {p, p + sizeof b};
}

// The three curves of a per-note step: a rising controller factor, a bend arch and a swell of
// modulation; every point away from neutral.
template <class Blob>
void PerNoteCurves(Blob& b) {
    for (int i = 0; i < 128; ++i) {
        b.controllerCurve[i] = int16_t(70 + i / 2);
        b.bendCurve[i] = int16_t(256 + 64 - std::abs(i - 64));
        b.modulationCurve[i] = int16_t(1 + i / 4);
    }
    b.tempoFactor = 110;
    b.durationFactor = 90;
    b.velocityFactor = 120;
    b.grid = 15;
    b.overrideSelector = -1;
}

// Pitch steps of the melody (+1, -3), the next-marker rule within a whole note, any duration.
template <class Blob>
void StepAndDistance(Blob& b) {
    b.level = 1;
    b.pitchMin = -3;
    b.pitchMax = 3;
    b.pitchMode = 1;
    b.distanceRule = 5;
    b.distanceMin = -64;
    b.distanceMax = -1;
    b.durationTest = 1;
    b.durationMin = 0;
    b.durationMax = 64;
}

std::vector<uint8_t> Blob38(bool unreachableMinimum) {
    qv::conv38::Conv38Blob b{};
    b.level = 1;
    b.figureNotes = 4;  // the rising four-note figure of the melody, an eighth apart
    b.minOccurrences = unreachableMinimum ? 32767 : 2;
    b.maxOccurrences = unreachableMinimum ? 32767 : 4;
    b.lowestKey = b.highestKey = 36;
    const int16_t tempo[] = {110, 100, 95, 100}, dur[] = {90, 110, 100, 80}, vel[] = {120, 90, 100, 110},
                  bend[] = {64, 0, -32, 0};
    for (int j = 0; j < 4; ++j) {
        b.intervalMin[j] = b.intervalMax[j] = 1;
        b.gapMin[j] = b.gapMax[j] = 8;
        b.tempoFactor[j] = tempo[j];
        b.durationFactor[j] = dur[j];
        b.velocityFactor[j] = vel[j];
        b.bendOffset[j] = bend[j];
    }
    for (int j = 4; j < qv::conv38::kMaxFigure; ++j) b.tempoFactor[j] = b.durationFactor[j] = b.velocityFactor[j] = 100;
    b.overrideSelector = -1;
    return Bytes(b);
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
    return Bytes(b);
}

std::vector<uint8_t> Blob42() {
    qv::conv42::Conv42Blob b{};
    b.level = 1;
    b.minPhrase = 8;
    b.maxPhrase = 256;
    for (int i = 0; i < 128; ++i) b.onsetCurve[i] = int16_t(64 + (i % 16) - 8);
    return Bytes(b);
}

// groupsForm = false: the hi-hat alone may start a group, and no group can ever reach its
// minimum, so every hat opens a search over the widest window.
std::vector<uint8_t> Blob44(bool groupsForm) {
    qv::conv44::Conv44Blob b{};
    b.level = 1;
    b.minNotes = groupsForm ? 3 : 32767;
    b.maxNotes = groupsForm ? 5 : 32767;
    b.minSpan = 2;
    b.maxDistance = groupsForm ? 8 : 32767;
    b.earliestPosition = 0;
    b.latestPosition = 31;
    for (int i = 0; i < 128; ++i) {
        b.onsetCurve[i] = int16_t(64 + (i < 64 ? -4 : 4));
        b.durationCurve[i] = int16_t(80 + i / 4);
        b.velocityCurve[i] = int16_t(120 - i / 4);
    }
    b.keyMask[42] = 1;
    if (groupsForm) b.keyMask[38] = 1;
    b.overrideSelector = -1;
    return Bytes(b);
}

// The curves the span converters share, every one of them away from neutral.
template <class Blob>
void SpanCurves(Blob& b) {
    for (int i = 0; i < 128; ++i) {
        b.tempo[i] = int16_t(90 + i % 20);
        b.duration[i] = 120;
        b.velocity[i] = int16_t(80 + i % 40);
        b.controller[i] = int16_t(70 + i);
        b.bend[i] = int16_t(200 + i);
    }
}

std::vector<uint8_t> Blob46() {
    qv::conv46::Conv46Blob b{};
    b.level = 1;
    b.startMeasure = 1;
    b.endMeasure = 32767;
    b.points = 32;
    b.gridStep = 15;
    b.overrideSelector = -1;
    SpanCurves(b);
    return Bytes(b);
}

std::vector<uint8_t> Blob48() {
    qv::conv48::Conv48Blob b{};
    StepAndDistance(b);
    PerNoteCurves(b);
    return Bytes(b);
}

// Every key, the next-marker rule, overlapping chord notes picked too (their curves replace).
std::vector<uint8_t> Blob49() {
    qv::conv49::Conv49Blob b{};
    b.level = 1;
    b.lowKey = 0;
    b.highKey = 127;
    b.distanceRule = 3;
    b.distanceMin = -64;
    b.distanceMax = -1;
    PerNoteCurves(b);
    return Bytes(b);
}

std::vector<uint8_t> Blob51() {
    qv::conv51::Conv51Blob b{};
    b.level = 1;
    b.minLength = 1;
    b.maxLength = 32767;
    b.gridStep = 15;
    b.overrideSelector = -1;
    SpanCurves(b);
    for (int i = 0; i < 128; ++i) b.modulation[i] = int16_t(i / 4);
    return Bytes(b);
}

// Onsets to the eighth triplet or the eighth, durations to the eighth less 5 ticks; the drum
// flams give doubled notes to remove.
std::vector<uint8_t> Blob53() {
    qv::conv53::Conv53Blob b{};
    b.level = 1;
    b.onsetGrid = 6;
    b.durationGrid = 5;
    b.durationOffset = -5;
    return Bytes(b);
}

// The first note of each phrase, within a 16th of the marker, made legato.
std::vector<uint8_t> Blob54() {
    qv::conv54::Conv54Blob b{};
    b.level = 1;
    b.pitchMin = 0;
    b.pitchMax = 127;
    b.phrasePosition = 0;
    b.distanceMin = 0;
    b.distanceMax = 4;
    b.durationTest = 1;
    b.durationMin = 0;
    b.durationMax = 64;
    PerNoteCurves(b);
    b.legato = 1;
    b.overrideOn = 1;
    return Bytes(b);
}

// Snare rolls in 32nds to the next snare, hi-hat strokes fading to the next hat.
std::vector<uint8_t> Blob55() {
    qv::conv55::Conv55Blob b{};
    b.level = 1;
    b.keys[0][0] = 38;
    b.keys[1][0] = 42;
    const double fade[] = {0.9, 0.95, 1.0, 1.0};
    for (int g = 0; g < qv::conv55::kGroups; ++g) {
        b.minDistance[g] = 1;
        b.step[g] = 1;
        b.offset[g] = 1;
        std::memcpy(b.velocityFactor + 8 * g, &fade[g], 8);
    }
    b.minVelocity = 10;
    return Bytes(b);
}

// An octave doubling a 32nd late, an eighth long, clipped to the picked note and softer.
std::vector<uint8_t> Blob56() {
    qv::conv56::Conv56Blob b{};
    StepAndDistance(b);
    b.transposition = 12;
    b.timeShift = 2;
    b.setDuration = 8;
    b.clip = 1;
    const double factor = 0.8;
    std::memcpy(b.velocityFactor, &factor, 8);
    return Bytes(b);
}

// The top of the rising line completes the figure of the three keys below it. With shortNotes
// every earlier note is too short to join a chain, so a walk back would pass over all of them.
std::vector<uint8_t> Blob57(bool shortNotes) {
    qv::conv57::Conv57Blob b{};
    b.level = 1;
    b.positionMin = 0;
    b.positionMax = 64;
    b.gapMin = 0;
    b.gapMax = 8;
    b.durationMin = 0;
    b.durationMax = 64;
    b.chainMinDuration = shortNotes ? 7 : 0;
    b.intervalMask = (1 << 9) | (1 << 10) | (1 << 11);
    b.classCount = 3;
    PerNoteCurves(b);
    return Bytes(b);
}

// wholeSong: a window wider than the track.
std::vector<uint8_t> Blob58(bool wholeSong) {
    qv::conv58::Conv58Blob b{};
    b.snap = 2;
    b.window = wholeSong ? 32767 : 4;
    b.minimumSilence = 5;
    return Bytes(b);
}

std::vector<uint8_t> Blob59() {
    qv::conv59::Conv59Blob b{};
    b.largestJump = 8;
    b.spacing = 5;
    return Bytes(b);
}

// A swing groove over each 4/4 measure: the off-beat eighths late, the 16ths a little early.
std::vector<uint8_t> Blob60() {
    qv::conv60::Conv60Blob b{};
    b.level = 1;
    b.startMeasure = 1;
    b.endMeasure = 32767;
    b.windowLength = 32;
    for (int i = 0; i < 128; ++i) b.groove[i] = int16_t(64 + (i % 8 == 4 ? 6 : i % 4 == 2 ? -3 : 0));
    return Bytes(b);
}

struct Case {
    const char* name;
    qv::conv::ConvCore core;
    std::vector<uint8_t> blob;
    TrackShape shape;
};

std::vector<Case> Cases() {
    using namespace qv;
    const TrackShape plain, chords{.chords = true}, drums{.drums = true}, noMarkers{.markers = false},
        broken{.breakLast = true};
    return {
        {"Conv38", conv38::RunConv38, Blob38(false), plain},
        {"Conv40", conv40::RunConv40, Blob40(), plain},
        {"Conv42", conv42::RunConv42, Blob42(), plain},
        {"Conv44", conv44::RunConv44, Blob44(true), drums},
        {"Conv46", conv46::RunConv46, Blob46(), plain},
        {"Conv48", conv48::RunConv48, Blob48(), plain},
        {"Conv49", conv49::RunConv49, Blob49(), chords},
        {"Conv51", conv51::RunConv51, Blob51(), plain},
        {"Conv53", conv53::RunConv53, Blob53(), drums},
        {"Conv54", conv54::RunConv54, Blob54(), plain},
        {"Conv55", conv55::RunConv55, Blob55(), drums},
        {"Conv56", conv56::RunConv56, Blob56(), plain},
        {"Conv57", conv57::RunConv57, Blob57(false), plain},
        {"Conv58", conv58::RunConv58, Blob58(false), plain},
        {"Conv59", conv59::RunConv59, Blob59(), plain},
        {"Conv60", conv60::RunConv60, Blob60(), plain},
        // The worst cases: each must still fit N or N log N.
        {"Conv38_worst_run_below_minimum", conv38::RunConv38, Blob38(true), broken},
        {"Conv44_worst_groups_never_form", conv44::RunConv44, Blob44(false), drums},
        {"Conv48_worst_no_markers", conv48::RunConv48, Blob48(), noMarkers},
        {"Conv49_worst_no_markers", conv49::RunConv49, Blob49(), TrackShape{.markers = false, .chords = true}},
        {"Conv56_worst_no_markers", conv56::RunConv56, Blob56(), noMarkers},
        {"Conv57_worst_chain_of_short_notes", conv57::RunConv57, Blob57(true), plain},
        {"Conv58_worst_window_wider_than_song", conv58::RunConv58, Blob58(true), plain},
    };
}

// Records of the output that the input does not hold (new or rewritten), per input record.
double Rewritten(std::vector<EventRecord> in, std::vector<EventRecord> out) {
    auto less = [](const EventRecord& a, const EventRecord& b) { return std::memcmp(a.b, b.b, 8) < 0; };
    std::sort(in.begin(), in.end(), less);
    std::sort(out.begin(), out.end(), less);
    std::vector<EventRecord> fresh;
    std::set_difference(out.begin(), out.end(), in.begin(), in.end(), std::back_inserter(fresh), less);
    return double(fresh.size()) / double(in.size());
}

void RunConverter(benchmark::State& state, const Case& c) {
    const std::vector<EventRecord> track = Track(size_t(state.range(0)), c.shape);
    const int32_t used = int32_t(track.size() * 8);
    // Room for every record the curves add, so that no size ends early in an overflow.
    const int32_t capacity = used + std::max(qv::conv::kHostHeadroom, used * 8);
    ConvParams global{};
    DepthPair step[kPairCount];
    for (int p = 0; p < kPairCount; ++p) global.pairs[p] = step[p] = DepthPair{100, 10};
    QvHandle handle = qv::mem::Alloc(size_t(capacity));
    int32_t u = used;
    auto prepare = [&] {
        if (!handle) handle = qv::mem::Alloc(size_t(capacity));
        std::memcpy(handle->data, track.data(), size_t(used));
        u = used;
        return qv::conv::ConvCall{c.blob.data(), c.blob.size(), &handle, &capacity, &u, &global, step, 0x0204, 120, 11};
    };
    // Once, untimed: a row whose step changed nothing would measure nothing.
    if (c.core(prepare(), 1) != 1) {
        state.SkipWithError("the converter failed");
        qv::mem::Free(handle);
        return;
    }
    const auto* out = static_cast<const EventRecord*>(handle->data);
    state.counters["rewritten"] = Rewritten(track, std::vector<EventRecord>(out, out + u / 8));
    for (auto _ : state) {
        state.PauseTiming();
        const qv::conv::ConvCall call = prepare();
        state.ResumeTiming();
        if (c.core(call, 1) != 1) {
            state.SkipWithError("the converter failed");
            break;
        }
    }
    qv::mem::Free(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<Case> cases = Cases();
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { RunConverter(s, c); })
            ->Arg(1000)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond)
            ->Complexity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
