/*
 * Checks the whole-file reader against a byte limit, and the writer against a bad path. A read
 * appends to what the output already holds, refuses a file longer than the limit, and leaves the
 * output unchanged on failure.
 */
#include "platform/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string WriteTemp(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + "/" + name;
    EXPECT_TRUE(qv::platform::WriteFileBytes(path, bytes.data(), bytes.size()));
    return path;
}

}  // namespace

// Sizes around the reader's 8 KiB pieces, each against a limit of its own size and one below.
TEST(FileBytes, ReadsUpToTheLimitAndRefusesMore) {
    for (size_t size : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(20000)}) {
        std::string bytes(size, '\0');
        // A varied byte pattern makes a dropped, repeated or misplaced piece show up; size 0
        // writes an empty file.
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
        const std::string path = WriteTemp("file_bytes.bin", bytes);

        // The leading 9 shows the read appends after existing contents: a 1-byte file gives size
        // 2.
        std::vector<uint8_t> got{9};
        EXPECT_TRUE(qv::platform::ReadFileBytes(path, &got, size)) << size;
        EXPECT_EQ(got.size(), size + 1) << size;
        EXPECT_EQ(std::string(got.begin() + 1, got.end()), bytes) << size;

        if (size > 0) {
            std::string kept = "kept";
            // One byte under the file's size is refused, and the string output keeps its earlier
            // contents.
            EXPECT_FALSE(qv::platform::ReadFileBytes(path, &kept, size - 1)) << size;
            EXPECT_EQ(kept, "kept") << size;
        }
        std::remove(path.c_str());
    }
}

TEST(FileBytes, MissingFilesAndFoldersAreNotRead) {
    std::string kept = "kept";
    EXPECT_FALSE(qv::platform::ReadFileBytes("/nonexistent/dir/none.bin", &kept));
    // A folder is refused like a missing file.
    EXPECT_FALSE(qv::platform::ReadFileBytes(::testing::TempDir(), &kept));
    EXPECT_EQ(kept, "kept");
    EXPECT_FALSE(qv::platform::WriteFileBytes("/nonexistent/dir/none.bin", "x", 1));
}
