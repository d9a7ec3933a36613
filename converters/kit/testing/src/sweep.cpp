/*
 * Runs a converter many times on random inputs drawn from one seeded mt19937, so the same seed and
 * spec give the same cases in the same order. Each case draws a controller, division, time
 * signature, core seed, blob (or none), depth pairs and a block with one of a few headrooms. It
 * then runs through RunChecked while a Watchdog thread aborts the process if a call outlives its
 * bound. QV_SWEEP_CASES and QV_SWEEP_SEED in the environment override the options. The sweep stops
 * at the first failure, and at the end it requires that one case in fifty changed or freed the
 * block.
 */
#include "convkit/testing/sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "convkit/event_order.h"

namespace qv::convtest {

namespace {

using Rng = std::mt19937;

// Draws from the closed range [lo, hi]. Chance(rng, 10) is true for 10 of the 100 values 0 to 99.
int Pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(Rng& rng, int percent) { return Pick(rng, 0, 99) < percent; }
template <class T, size_t N>
T OneOf(Rng& rng, const T (&values)[N]) { return values[Pick(rng, 0, int(N) - 1)]; }

// Aborts the process when one call runs past its bound: a hang must not pass silently.
class Watchdog {
public:
    // thread_ is declared last, so members initialise in declaration order and the thread starts
    // only after the mutex, flags and condition variable exist.
    explicit Watchdog(int seconds) : seconds_(seconds), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // stop_ is set under the lock and then notified, so Watch wakes at once instead of
            // after its poll, and the join finishes before the members it reads are destroyed.
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Arm(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        // The deadline is taken when the watchdog is armed, so each call gets the full bound.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
        armed_ = true;
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }

private:
    // The lock is released only while waiting, so Arm and Disarm change state between checks. A
    // check runs at least every 200 ms, so an abort can come up to about 200 ms past the deadline.
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (armed_ && std::chrono::steady_clock::now() > deadline_) {
                std::fprintf(stderr, "converter call still running after %d s: %s\n", seconds_, what_.c_str());
                // The process aborts because the running call is on the main thread and cannot be
                // stopped from here.
                std::abort();
            }
        }
    }
    int seconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false, armed_ = false;
    std::string what_;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// The range is closed, so a span of 0 always gives tick 0.
uint32_t RandomTick(Rng& rng, uint32_t span) { return uint32_t(std::uniform_int_distribution<uint32_t>(0, span)(rng)); }

std::vector<EventRecord> RandomBlock(Rng& rng, uint8_t controller) {
    // Span 0 puts every record at one tick, and a count of 0 leaves a block holding only the end
    // record.
    static const uint32_t kSpans[] = {0, 480, 4000, 100000, qv::kMaxTick};
    static const int kCounts[] = {0, 1, 3, 20, 60, 200, 800};
    const uint32_t span = OneOf(rng, kSpans);
    const int count = OneOf(rng, kCounts);
    std::vector<EventRecord> r;
    for (int i = 0; i < count; ++i) {
        // About one record in ten sits at tick 0 or at the span's edge, to hit the boundaries.
        uint32_t t = Chance(rng, 10) ? (Chance(rng, 50) ? 0 : span) : RandomTick(rng, span);
        uint8_t ch = uint8_t(Pick(rng, 0, 15));
        switch (Pick(rng, 0, 9)) {
            case 0: case 1: case 2: {
                static const int kDurations[] = {1, 2, 15, 120, 480, 32767, 65535};
                int dur = Chance(rng, 70) ? Pick(rng, 1, 960) : OneOf(rng, kDurations);
                int level = Chance(rng, 70) ? 0 : Pick(rng, 0, 15);
                // Three keys in ten fall in 58 to 62, so same-key notes meet often.
                int key = Chance(rng, 30) ? Pick(rng, 58, 62) : Pick(rng, 0, 127);
                r.push_back(Note(t, uint8_t(key), uint8_t(Pick(rng, 0, 127)), uint32_t(dur), ch, uint8_t(level)));
                break;
            }
            // One branch in ten uses the call's own controller number, cut to 7 bits. Case 4
            // favours controller 1.
            case 3: r.push_back(Ctrl(t, uint8_t(controller & 0x7F), uint8_t(Pick(rng, 0, 127)), ch)); break;
            case 4: r.push_back(Ctrl(t, Chance(rng, 50) ? 1 : uint8_t(Pick(rng, 0, 127)), uint8_t(Pick(rng, 0, 127)), ch)); break;
            case 5: r.push_back(Bend14(t, Pick(rng, 0, 0x3FFF), ch)); break;
            case 6: r.push_back(Tempo(t, uint8_t(Pick(rng, 0, 255)))); break;
            case 7: r.push_back(Marker(t, Chance(rng, 40))); break;
            case 8: r.push_back(Program(t, uint8_t(Pick(rng, 0, 127)), ch)); break;
            // Only branch 9 reaches here and adds a sysex reference with a value from 0 to 1 <<
            // 20.
            default: r.push_back(EventRecord::SysexRef(t, uint32_t(Pick(rng, 0, 1 << 20)))); break;
        }
    }
    std::stable_sort(r.begin(), r.end(), qv::conv::EventLess);
    uint32_t last = r.empty() ? 0 : r.back().Time();
    uint32_t end = last;
    // The end goes at the last tick, up to 5000 ticks later (capped at kMaxTick), or at kMaxTick
    // itself. With last 4000 and a draw of 1500 the end is 5500. The 64-bit sum avoids wrap near
    // kMaxTick.
    if (Chance(rng, 30)) end = uint32_t(std::min<uint64_t>(qv::kMaxTick, uint64_t(last) + RandomTick(rng, 5000)));
    else if (Chance(rng, 10)) end = qv::kMaxTick;
    r.push_back(End(end));
    return r;
}

// U8 fields stay neutral 60% of the time and otherwise take 0 to 127 or 128 to 255 equally. Wider
// fields stay neutral 35% of the time, land within ±60 of neutral 30%, take a listed extreme 20%
// and take any 16-bit value 15%. Out-of-range values are stored truncated by the builder.
int FieldValue(Rng& rng, const qv::conv::BlobField& f, int index) {
    static const int kExtremes[] = {0, 1, -1, 2, 127, 128, 129, 255, 256, 32767, -32768, -100, 1000};
    const int neutral = f.neutral == kNeutralIdentity ? index : f.neutral;
    if (f.type == qv::conv::FieldType::U8) {
        if (Chance(rng, 60)) return neutral;
        return Chance(rng, 50) ? Pick(rng, 0, 127) : Pick(rng, 128, 255);
    }
    const int roll = Pick(rng, 0, 99);
    if (roll < 35) return neutral;
    if (roll < 65) return neutral + Pick(rng, -60, 60);
    if (roll < 85) return OneOf(rng, kExtremes);
    return Pick(rng, -32768, 32767);
}

std::vector<uint8_t> RandomBlob(Rng& rng, const ConverterSpec& spec) {
    BlobBuilder b(spec.fields, spec.blobSize);
    for (const qv::conv::BlobField& f : spec.fields) {
        // Each field draws its own mode, so one blob mixes neutral, flat and point-by-point
        // fields.
        const int mode = Pick(rng, 0, 2);  // 0 neutral, 1 one value everywhere, 2 point by point
        if (mode == 0) continue;
        if (mode == 1) {
            b.Fill(f.name, FieldValue(rng, f, 0));
            continue;
        }
        for (int i = 0; i < f.count; ++i) b.Set(f.name, i, FieldValue(rng, f, i));
    }
    std::vector<uint8_t> bytes = b.Bytes();
    // One blob in ten is cut to a random length from 0 to its full size, to exercise short blobs.
    if (Chance(rng, 10)) bytes.resize(size_t(Pick(rng, 0, int(bytes.size()))));
    return bytes;
}

DepthPair RandomPair(Rng& rng) {
    static const DepthPair kPairs[] = {{0, 0}, {100, 0}, {200, 30}, {400, 0}, {-100, 5}, {32767, 32767},
                                       {-32768, -32768}, {100, -32768}, {0, 1}, {1, 32767}};
    if (Chance(rng, 60)) return OneOf(rng, kPairs);
    // 60% of pairs come from the fixed list, which includes the 16-bit extremes. The rest take 0
    // to 200 with 0 to 30.
    return DepthPair{int16_t(Pick(rng, 0, 200)), int16_t(Pick(rng, 0, 30))};
}

uint32_t RandomDivision(Rng& rng) {
    static const uint32_t kDivisions[] = {0, 1, 7, 8, 15, 16, 24, 96, 120, 120, 192, 480, 960, 32767,
                                          0x8000, 0xFFFF, 0x12340078};
    // 120 appears twice in the list, so it is drawn twice as often as the other listed values.
    return Chance(rng, 80) ? OneOf(rng, kDivisions) : uint32_t(Pick(rng, 0, 32767));
}

uint32_t RandomTimeSignature(Rng& rng) {
    const int numerator = Chance(rng, 20) ? 0 : (Chance(rng, 60) ? Pick(rng, 1, 12) : Pick(rng, 0, 255));
    const int power = Chance(rng, 70) ? Pick(rng, 0, 4) : Pick(rng, 0, 31);
    // The numerator goes in the low byte and the power above it: numerator 4 with power 2 gives
    // 0x0204, the CallSetup default.
    return uint32_t(numerator | (power << 8));
}

}  // namespace

void RunSweep(const ConverterSpec& spec, const SweepOptions& requested) {
    SweepOptions options = requested;
    // atoi gives 0 for a non-number, which is raised to 1 case.
    if (const char* n = std::getenv("QV_SWEEP_CASES")) options.cases = std::max(1, std::atoi(n));
    if (const char* s = std::getenv("QV_SWEEP_SEED")) options.seed = uint32_t(std::strtoul(s, nullptr, 10));
    Rng rng(options.seed);
    Watchdog watchdog(options.secondsPerCall);
    static const uint32_t kControllers[] = {7, 11, 11, 2, 74, 1, 0, 127, 255, 0x10B};
    // Headrooms of 0 and 8 leave room for at most one appended record, so appends must reallocate
    // or fail.
    static const int32_t kHeadrooms[] = {0, 8, 16, 64 * 8, qv::conv::kHostHeadroom};
    int worked = 0;  // cases where the converter changed or freed the block
    for (int c = 0; c < options.cases; ++c) {
        CallSetup setup;
        // The list includes 255 and 0x10B, which do not fit in 7 bits, and lists 11 twice.
        setup.controller = Chance(rng, 95) ? OneOf(rng, kControllers) : uint32_t(Pick(rng, 0, 0xFFFF));
        setup.division = RandomDivision(rng);
        setup.timeSignature = RandomTimeSignature(rng);
        // The core's seed comes from the same stream, so it differs between cases yet replays with
        // the sweep's seed.
        setup.seed = uint32_t(rng());
        setup.blobAbsent = Chance(rng, 3);
        if (!setup.blobAbsent) setup.blob = RandomBlob(rng, spec);
        for (int p = 0; p < kPairCount; ++p) {
            setup.global.pairs[p] = RandomPair(rng);
            setup.step[p] = RandomPair(rng);
        }
        TestBlock block(RandomBlock(rng, uint8_t(setup.controller)), OneOf(rng, kHeadrooms));
        std::ostringstream what;
        what << spec.name << " sweep case " << c << " (seed " << options.seed << "): division 0x" << std::hex
             << setup.division << ", time signature 0x" << setup.timeSignature << std::dec << ", controller "
             << setup.controller << ", blob " << (setup.blobAbsent ? -1 : int(setup.blob.size())) << " bytes, "
             << block.used / 8 << " records, capacity " << block.capacity;
        SCOPED_TRACE(what.str());
        // This copy is kept only to count worked cases; RunChecked takes its own copy for the
        // invariants.
        const std::vector<EventRecord> before = block.Records();
        // The watchdog is armed around RunChecked, so the invariant check also falls under the
        // bound.
        watchdog.Arm(what.str());
        const int32_t result = RunChecked(spec, block, setup);
        watchdog.Disarm();
        // A case counts when it failed and freed the block, or succeeded with different records.
        if (result == 0 ? block.Freed() : block.Records() != before) ++worked;
        // HasFailure also sees failures recorded earlier in the same test, before the sweep began.
        if (::testing::Test::HasFailure()) return;  // the first broken case is the one to read
    }
    // A sweep whose cases all bounce off the early checks proves nothing about the work itself.
    EXPECT_GE(worked, options.cases / 50) << spec.name << ": too few sweep cases reached the converter's work";
}

}  // namespace qv::convtest
