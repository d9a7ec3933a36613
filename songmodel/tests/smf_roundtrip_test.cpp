// Read, write, read again: the song must come back the same, and a second save must add nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "smf_events.h"
#include "songmodel/smf_writer.h"
#include "songmodel/testing/smf_builder.h"
#include "songmodel/testing/song_canon.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The project's fixtures, the demo song, and files from the wild where their packages are installed.
std::vector<fs::path> RoundTripFiles() {
    std::vector<fs::path> files;
    auto add = [&files](const fs::path& dir, const std::string& ext) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().extension() == ext) files.push_back(e.path());
    };
    add(fs::path(QV_SMF_CORPUS) / "good", ".mid");
    files.push_back(fs::path(QV_SOURCE_DIR) / "resources/songs/demo.mid");
    add("/usr/share/games/openttd/baseset/openmsx", ".mid");
    add("/usr/share/doc/mma/examples", ".mid");
    return files;
}

TEST(SmfRoundTrip, ReadWriteReadGivesTheSameSong) {
    int checked = 0;
    for (const auto& path : RoundTripFiles()) {
        auto image = ReadAll(path);
        CSong a;
        // Every file here is valid: a refusal is a fault of the reader.
        const SmfLoadResult aRead = a.LoadSmf(image.data(), image.size());
        ASSERT_TRUE(aRead) << path << ": load error " << int(aRead.error) << " " << aRead.reason;
        std::vector<uint8_t> first, second;
        ASSERT_TRUE(BuildSmfImage(a, &first)) << path;
        CSong b;
        const SmfLoadResult bRead = b.LoadSmf(first.data(), first.size());
        ASSERT_TRUE(bRead) << path << ": load error " << int(bRead.error) << " " << bRead.reason;
        EXPECT_EQ(FirstDifference(CanonSong(a), CanonSong(b)), "") << path;
        ASSERT_TRUE(BuildSmfImage(b, &second)) << path;
        EXPECT_TRUE(first == second) << path << ": a second save differs";
        ++checked;
    }
    EXPECT_GE(checked, 9);  // the fixtures and the demo song at least
    ::testing::Test::RecordProperty("files", checked);
}

}  // namespace
}  // namespace qv::testing

namespace qv::testing {
namespace {

// The meta events of a file the song keeps as they came, (chunk, tick, bytes) with repeats: all
// but tempo changes, ends of track and the song's meter, which each fixture puts first in chunk 0.
std::multiset<std::tuple<int, uint32_t, Bytes>> KeptMetas(const Bytes& file) {
    SmfFile f = DecodeSmf(file);
    EXPECT_EQ(f.error, "");
    std::multiset<std::tuple<int, uint32_t, Bytes>> metas;
    bool meter = false;
    for (const auto& e : f.events) {
        if (e.bytes[0] != 0xFF || e.bytes[1] == 0x2F || e.bytes[1] == 0x51) continue;
        if (e.bytes[1] == 0x58 && e.chunk == 0 && !meter) {
            meter = true;
            continue;
        }
        metas.insert({e.chunk, e.tick, e.bytes});
    }
    return metas;
}

Bytes Opened(const Bytes& file) {
    CSong song;
    EXPECT_TRUE(song.LoadSmf(file.data(), file.size()));
    Bytes saved;
    EXPECT_TRUE(BuildSmfImage(song, &saved));
    return saved;
}

TEST(SmfRoundTrip, OpenAndSaveKeepEveryMetaEventInItsTrackAtItsTick) {
    const Bytes kC = {0, 0}, kG = {1, 0};
    auto conductor = [] { return TrackBytes().Tempo(0, 500000).TimeSig(0, 4, 2); };
    auto notes = [](TrackBytes t) { return t.On(0, 60).Off(96, 60); };
    struct Case {
        const char* kind;
        Bytes file;
    } cases[] = {
        {"key signature", Smf(1, 96, {conductor().Meta(0, 0x59, kC).Meta(384, 0x59, kG).End(),
                                      notes(TrackBytes().Meta(0, 0x59, {0xFD, 1})).End()})},
        {"SMPTE offset", Smf(1, 96, {conductor().Meta(0, 0x54, {0x60, 0, 3, 0, 0}).End(), notes(TrackBytes()).End()})},
        {"MIDI port", Smf(1, 96, {conductor().End(), notes(TrackBytes().Meta(0, 0x21, {0})).End(),
                                  notes(TrackBytes().Meta(0, 0x21, {1})).End()})},
        {"sequencer-specific", Smf(1, 96, {conductor().Meta(0, 0x7F, {0, 0, 0x41, 0, 7}).End(),
                                           notes(TrackBytes()).Meta(10, 0x7F, {0x43, 0x7B, 0}).End()})},
        // A change at measure 2 and one at measure 3 that repeats the first meter.
        {"later time signatures", Smf(1, 96, {conductor().TimeSig(384, 3, 2).TimeSig(288, 4, 2).End(),
                                              notes(TrackBytes()).End()})},
        // Two meters on one tick: the song takes the first, the second is kept behind it.
        {"second meter on the first tick", Smf(1, 96, {conductor().TimeSig(0, 6, 3).End(), notes(TrackBytes()).End()})},
        {"time signature in a track", Smf(1, 96, {conductor().End(), notes(TrackBytes().TimeSig(0, 7, 3)).End()})},
        {"channel prefix", Smf(1, 96, {conductor().End(), notes(TrackBytes().Meta(0, 0x20, {9})).End()})},
        {"sequence number and unknown types", Smf(1, 96, {conductor().Meta(0, 0x00, {0, 5}).Meta(0, 0x4B, {}).End(),
                                                          notes(TrackBytes().Meta(0, 0x09, {'d', 'e', 'v'})).End()})},
        {"texts with 0 bytes", Smf(1, 96, {conductor().Meta(0, 0x06, {0}).End(),
                                           notes(TrackBytes().Text(0, 0x03, std::string("Vo\0x", 4)))
                                               .Text(0, 0x05, std::string("la\0\0", 4))
                                               .Text(0, 0x01, std::string("\0", 1))
                                               .End()})},
        {"format 0", Smf(0, 96, {conductor().Meta(0, 0x21, {2}).Meta(0, 0x20, {3}).Meta(0, 0x59, kG)
                                     .On(0, 60, 100, 3).Off(96, 60, 3).TimeSig(288, 3, 2).Meta(0, 0x7F, {1, 2})
                                     .Meta(0, 0x05, {'a', 0, 'b'}).End()})},
        // What a sequencer writes: the song comes back with every one of these.
        {"several kinds", Smf(1, 96, {conductor().Meta(0, 0x54, {0x41, 0, 0, 0, 0}).Meta(0, 0x59, kC)
                                          .TimeSig(384, 3, 2).Meta(0, 0x59, kG).End(),
                                      notes(TrackBytes().Text(0, 0x03, "Piano").Meta(0, 0x21, {1}).Meta(0, 0x20, {0}))
                                          .Meta(0, 0x7F, {0, 0, 0x41, 1})
                                          .End()})},
    };
    for (const Case& c : cases) {
        Bytes saved = Opened(c.file);
        EXPECT_EQ(KeptMetas(saved), KeptMetas(c.file)) << c.kind;
        EXPECT_FALSE(KeptMetas(c.file).empty()) << c.kind;
        // The song's meter and tempo are kept as before.
        SmfFile f = DecodeSmf(saved);
        ASSERT_FALSE(f.Matching(0, {0xFF, 0x58}).empty()) << c.kind;
        EXPECT_EQ(f.Matching(0, {0xFF, 0x58})[0].bytes, (Bytes{0xFF, 0x58, 4, 2, 24, 8})) << c.kind;
        EXPECT_EQ(f.Matching(0, {0xFF, 0x58})[0].tick, 0u) << c.kind;
        EXPECT_EQ(f.Matching(0, {0xFF, 0x51}).size(), 1u) << c.kind;
        // Saved again, nothing moves.
        EXPECT_TRUE(Opened(saved) == saved) << c.kind;
    }
}

}  // namespace
}  // namespace qv::testing
