#include <filesystem>
#include <fstream>

#include "doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

class DocFile : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("docfile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DocFixture::TearDown();
    }
    std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(DocFile, SaveWritesTheImageAndClearsModified) {
    LoadThree();
    doc.SetModifiedFlag();
    auto path = dir / "out.mid";
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.PathName(), path.string());
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    EXPECT_EQ(ReadFile(path), image);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DocFile, FailedSaveSaysSoAndStaysModified) {
    LoadThree();
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.OnSaveDocument((dir / "no" / "such.mid").string()));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CANT_WRITE_FILE);
    EXPECT_EQ(messages.shown[0].text.rfind("Can't write file", 0), 0u);
}

TEST_F(DocFile, CopyPutsTheFileImageOnTheClipboard) {
    EXPECT_FALSE(doc.OnUpdateEditCopy());  // no song
    LoadThree();
    ASSERT_TRUE(doc.OnUpdateEditCopy());
    doc.OnEditCopy();
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    EXPECT_EQ(clipboard.data, image);
    EXPECT_FALSE(doc.IsModified());

    clipboard.openFails = true;
    doc.OnEditCopy();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CLIPBOARD_ERROR);
    clipboard.registered = false;
    EXPECT_FALSE(doc.OnUpdateEditCopy());
}

}  // namespace
}  // namespace qv::testing
