// The fixture corpus: one folder per outcome, each file carrying one fault (see data/make_corpus.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "songmodel/song.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so that nothing is translated on the way in.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder name decides the expected SmfLoadError. Every file must give exactly that error, a
// failed load must leave the song with no tracks, and Unrecognized files must also report the
// offset written in their name.
TEST(SmfCorpus, EachFolderGivesItsOutcome) {
    const std::map<std::string, SmfLoadError> outcomes = {
        {"good", SmfLoadError::None},          {"bad_header", SmfLoadError::BadHeader},
        {"bad_division", SmfLoadError::BadDivision}, {"bad_data", SmfLoadError::BadData},
        {"unrecognized", SmfLoadError::Unrecognized}, {"too_long", SmfLoadError::TooLong},
        {"format2", SmfLoadError::Format2},    {"truncated", SmfLoadError::Truncated},
    };
    int files = 0;
    for (const auto& [folder, want] : outcomes) {
        for (const auto& entry : fs::directory_iterator(fs::path(QV_SMF_CORPUS) / folder)) {
            auto image = ReadAll(entry.path());
            // Exactly the file's bytes, so a sanitizer sees any read past the end.
            std::vector<uint8_t> exact(image);
            CSong song;
            const SmfLoadResult result = song.LoadSmf(exact.data(), exact.size());
            std::string name = folder + "/" + entry.path().filename().string();
            EXPECT_EQ(result.Ok(), want == SmfLoadError::None) << name;
            EXPECT_EQ(result.error, want) << name;
            // This uses the result's own test for success, alongside Ok() above, so both forms are
            // checked.
            if (!result) {
                EXPECT_EQ(song.TrackCount(), 0) << name;
            }
            if (want == SmfLoadError::Unrecognized) {
                // The file name carries the offset: NAME_at_HEX.mid.
                std::string stem = entry.path().stem().string();
                // The hex digits follow the last underscore; for example, the stem "x_at_1a" gives
                // "1a", which is offset 26.
                unsigned long offset = std::strtoul(stem.substr(stem.rfind('_') + 1).c_str(), nullptr, 16);
                EXPECT_EQ(result.offset, offset) << name;
            }
            ++files;
        }
    }
    // Files are counted so that an empty or missing corpus folder fails the test instead of
    // passing with nothing checked.
    EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace qv
