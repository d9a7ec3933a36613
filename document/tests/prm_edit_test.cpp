#include "document/prm_edit.h"
#include "document/testing/doc_fixture.h"

namespace qv::testing {
namespace {

using PrmEdit = DocFixture;

TEST_F(PrmEdit, AValueMayBeAddedOnlyOnAChannelThatHasNone) {
    LoadThree();  // rows 0..2 on channels 0..2; row 0 has program 5, none has volume
    doc.m_TrackTable[1].volume = 90;
    doc.m_TrackTable[2].channel = 1;  // shares channel 1 with row 1
    EXPECT_EQ(PrmEditStartValue(doc, kParamProgram, 0), 5);
    EXPECT_EQ(PrmEditStartValue(doc, kParamProgram, 1), 0);
    EXPECT_EQ(PrmEditStartValue(doc, kParamVolume, 0), 100);
    EXPECT_EQ(PrmEditStartValue(doc, kParamVolume, 2), -1);  // row 1 on its channel has a volume
    EXPECT_EQ(PrmEditStartValue(doc, kParamPan, 2), 64);
    doc.m_TrackTable[0].channel = -1;  // several channels: only existing values
    EXPECT_EQ(PrmEditStartValue(doc, kParamPan, 0), -1);
    EXPECT_EQ(PrmEditStartValue(doc, kParamProgram, 0), 5);
    EXPECT_EQ(PrmEditStartValue(doc, kParamPan, 7), -1);
}

TEST(PrmEditText, OnlyNumbersFrom0To127) {
    for (auto [text, value] : std::vector<std::pair<std::string, int>>{
             {"0", 0}, {"127", 127}, {"+5", 5}, {"128", -1}, {"-1", -1}, {"", -1}, {"12a", -1}, {"x", -1}})
        EXPECT_EQ(PrmEditValue(text), value) << text;
}

}  // namespace
}  // namespace qv::testing
