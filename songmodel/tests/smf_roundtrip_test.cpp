// Read, write, read again: the song must come back the same, and a second save must add nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "song_canon.h"
#include "songmodel/smf_writer.h"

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
        ASSERT_EQ(a.LoadSmf(image.data(), image.size()), 1) << path << ": load error " << int(a.m_LoadError);
        std::vector<uint8_t> first, second;
        ASSERT_TRUE(BuildSmfImage(a, &first)) << path;
        CSong b;
        ASSERT_EQ(b.LoadSmf(first.data(), first.size()), 1) << path << ": load error " << int(b.m_LoadError);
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
