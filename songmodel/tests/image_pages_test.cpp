#include "songmodel/image_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv {
namespace {

// An image of three and a half pages that starts 100 bytes into the first of five pages mapped for
// it: page 0 and page 3 hold bytes beside the image as well, pages 1 and 2 are the image's alone.
class ImagePages : public ::testing::Test {
protected:
    void SetUp() override {
        page = size_t(::sysconf(_SC_PAGESIZE));
        void* p = ::mmap(nullptr, 5 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<uint8_t*>(p);
        std::memset(base, 0xAB, 5 * page);
    }
    void TearDown() override {
        if (base) ::munmap(base, 5 * page);
    }
    const uint8_t* Image() const { return base + 100; }
    size_t ImageSize() const { return 3 * page + 50; }
    // Which of the five pages read as zeros, the sign of a page given back.
    std::vector<bool> Released() const {
        std::vector<bool> out;
        for (size_t k = 0; k < 5; ++k) out.push_back(base[k * page] == 0 && base[k * page + page - 1] == 0);
        return out;
    }

    size_t page = 0;
    uint8_t* base = nullptr;
};

TEST_F(ImagePages, GivesBackOnlyWholePagesTheLoadHasPassed) {
    struct Case {
        const char* what;
        std::vector<size_t> offsets;  // in page units of the image, or the whole image
        std::vector<bool> released;
    };
    const size_t kWhole = size_t(-1);
    const std::vector<Case> cases = {
        {"nothing passed yet", {0}, {false, false, false, false, false}},
        {"into page 1 only", {1}, {false, false, false, false, false}},
        {"past page 1", {2}, {false, true, false, false, false}},
        {"step by step to the end", {1, 2, 3, 4}, {false, true, true, false, false}},
        {"the whole image at once", {kWhole}, {false, true, true, false, false}},
        {"a later offset that goes back", {3, 1}, {false, true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(base, 0xAB, 5 * page);
        CImagePages pages(Image(), ImageSize());
        for (size_t o : c.offsets) pages.ReleaseBefore(o == kWhole ? kWhole : std::min(o * page, ImageSize()));
        EXPECT_EQ(Released(), c.released);
        // The image's first and last bytes share pages with memory that is not the image's.
        EXPECT_EQ(Image()[0], 0xAB);
        EXPECT_EQ(Image()[ImageSize() - 1], 0xAB);
    }
}

}  // namespace
}  // namespace qv
