#include "songmodel/run_sort.h"

#include <random>

#include <gtest/gtest.h>

#include "songmodel/event_record.h"

namespace qv {
namespace {

// Blocks built as a step leaves them: sorted runs one after another (kept records, then appended
// ones, or runs moved in place), keys with many ties, each record told apart by its payload so
// that any change in the order of equal records shows.
std::vector<EventRecord> Runs(std::mt19937& rng, int runs, int length, int keys) {
    std::vector<EventRecord> v;
    for (int run = 0; run < runs; ++run) {
        std::vector<EventRecord> part;
        const int n = int(rng() % unsigned(length + 1));
        for (int k = 0; k < n; ++k)
            part.push_back(EventRecord::ChannelMessage(uint32_t(rng() % unsigned(keys)), 0xB0, uint8_t(v.size() % 128),
                                                       uint8_t(v.size() / 128 % 128)));
        std::stable_sort(part.begin(), part.end(), [](auto& a, auto& b) { return a.Time() < b.Time(); });
        v.insert(v.end(), part.begin(), part.end());
    }
    return v;
}

TEST(RunSort, GivesExactlyTheStableSortWhateverTheRuns) {
    std::mt19937 rng(7);
    auto byTick = [](const EventRecord& a, const EventRecord& b) { return a.Time() < b.Time(); };
    std::vector<EventRecord> buffer;
    // One run, two (kept then appended), a few, past the run limit, and unsorted noise.
    const struct {
        int runs, length, keys;
    } cases[] = {{1, 200, 50}, {2, 300, 20}, {2, 5, 3}, {5, 100, 40}, {40, 20, 10}, {300, 1, 1000}, {3, 0, 1}};
    for (const auto& c : cases) {
        for (int trial = 0; trial < 50; ++trial) {
            auto v = Runs(rng, c.runs, c.length, c.keys);
            auto expect = v;
            std::stable_sort(expect.begin(), expect.end(), byTick);
            StableSortRuns(v.data(), v.size(), byTick, buffer);
            ASSERT_EQ(v, expect) << c.runs << " runs of up to " << c.length;
        }
    }
}

// Two runs merged where they meet give the stable sort, whichever is shorter and wherever they
// overlap: the later run's record goes behind on a tie.
TEST(RunSort, TwoRunsMergeIntoTheStableSort) {
    std::mt19937 rng(3);
    auto byTick = [](const EventRecord& a, const EventRecord& b) { return a.Time() < b.Time(); };
    std::vector<EventRecord> buffer;
    const struct {
        int first, second, keys;
    } cases[] = {{0, 20, 10}, {20, 0, 10}, {3, 300, 20}, {300, 3, 20}, {100, 100, 4}, {50, 60, 1000}};
    for (const auto& c : cases) {
        for (int trial = 0; trial < 30; ++trial) {
            auto v = Runs(rng, 1, c.first, c.keys);
            const size_t mid = v.size();
            auto later = Runs(rng, 1, c.second, c.keys);
            for (auto& r : later) r.SetData2(uint8_t(r.Data2() | 0x40));  // told apart from the first run
            v.insert(v.end(), later.begin(), later.end());
            auto expect = v;
            std::stable_sort(expect.begin(), expect.end(), byTick);
            MergeRuns(v.data(), mid, v.size(), byTick, buffer);
            ASSERT_EQ(v, expect) << mid << " then " << later.size();
        }
    }
}

// The keyed sort stands in for the plain one past the run limit: the same order on ties, whatever
// the key's width (one digit, several, a digit shared by every record).
TEST(RunSort, KeyedSortGivesTheStableSort) {
    std::mt19937 rng(11);
    std::vector<EventRecord> buffer;
    const struct {
        int runs, length, keys;
        uint32_t base;
    } cases[] = {{40, 20, 10, 0}, {300, 1, 1000, 0}, {50, 40, 1 << 20, 0}, {50, 40, 4000, 0xFF0000}, {1, 1, 1, 0}};
    for (const auto& c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            auto v = Runs(rng, c.runs, c.length, c.keys);
            for (auto& r : v) r.SetTime(r.Time() + c.base);
            // The class in the key's low bits: a controller's number ranks records of one tick.
            auto key = [](const EventRecord& r) { return uint64_t(r.Time()) << 3 | (r.Data1() & 7); };
            auto less = [&](const EventRecord& a, const EventRecord& b) { return key(a) < key(b); };
            auto expect = v;
            std::stable_sort(expect.begin(), expect.end(), less);
            std::vector<EventRecord> scratch(v.size());
            auto w = v;
            StableSortRuns(v.data(), v.size(), less, buffer, [&](EventRecord* first, EventRecord* last) {
                StableSortByKey(first, size_t(last - first), key, scratch.data());
            });
            ASSERT_EQ(v, expect) << c.runs << " runs over " << c.keys << " ticks";
            // Moving records back one by one gives the same, whether the budget holds or runs out
            // halfway and the keyed sort finishes.
            for (size_t budget : {w.size() * w.size(), w.size() / 2}) {
                auto x = w;
                if (!InsertionSortWithin(x.data(), x.size(), less, budget))
                    StableSortByKey(x.data(), x.size(), key, scratch.data());
                ASSERT_EQ(x, expect) << c.runs << " runs, a budget of " << budget;
            }
        }
    }
}

}  // namespace
}  // namespace qv
