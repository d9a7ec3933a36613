/*
 * Checks conversion between ticks and measure:beat:tick text, one-based or zero-based, on a song
 * of 480-tick measures and 120-tick beats, and the status texts for pointer and selection.
 */
#include "document/testing/doc_fixture.h"

namespace qv::testing {
namespace {

using DocTime = DocFixture;

// 1000 = 2 × 480 + 40, so one-based text is "3:1:40" and zero-based "2:0:40".
TEST_F(DocTime, FormatsMeasureBeatTick) {
    LoadThree();
    EXPECT_EQ(doc.FormatTime(1000, true), "3:1:40");
    EXPECT_EQ(doc.FormatTime(1000, false), "2:0:40");
    EXPECT_EQ(doc.FormatTime(0, true), "1:1:0");
}

// "01:02:09" gives 0 × 480 + 1 × 120 + 9 = 129; "0x2:1:0x10" gives 480 + 16 = 496. Missing fields,
// letters, empty text, a zero one-based field and results past 16777215 give -1.
TEST_F(DocTime, ParsesTexts) {
    LoadThree();  // 10 measures of 480 ticks, 120 a beat
    struct Case {
        const char* text;
        bool oneBased;
        long ticks;
    } cases[] = {
        {"1:1:0", true, 0},
        {"0:1:0", true, -1},
        {"11:1:0", true, 4800},  // the very end of the song
        {"12:1:0", true, -1},
        {"1:9:999", true, 1959},  // beat and tick are not bounded by the measure
        {"3:1:40", true, 1000},
        {"2:0:40", false, 1000},
        {"1:1:08", true, 8},  // a leading zero is not octal
        {"01:02:09", true, 129},
        {"0x2:1:0x10", true, 496},
        {" 2: 1: 5", true, 485},
        {"1:0:0", true, -1},
        {"1:1:-1", true, -1},
        {"1:1", true, -1},
        {"a:b:c", true, -1},
        {"", true, -1},
        {"1:1:16777216", true, -1},               // beyond 24 bits
        {"1:99999999999999999999999:0", true, -1},  // would overflow
        {"1:1:16777215", true, 16777215},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.ParseTime(c.text, c.oneBased), c.ticks) << c.text;
    EXPECT_EQ(doc.ParseTime(nullptr, true), -1);
}

// With no song the texts are placeholders; after loading, the pointer reads "1:1:0" and the
// full-song selection " All".
TEST_F(DocTime, StatusTexts) {
    doc.DeleteContents();
    EXPECT_EQ(g_szSongPtrText, " Song Ptr");
    EXPECT_EQ(g_szSelectionText, " Selection");
    LoadThree();
    EXPECT_EQ(g_szSongPtrText, "1:1:0");
    EXPECT_EQ(g_szSelectionText, " All");
    doc.SetSelection(480, 1000);
    EXPECT_EQ(g_szSelectionText, "2:1:0-3:1:40");
    doc.SetSongPointer(1000, 1, 1);
    EXPECT_EQ(g_szSongPtrText, "3:1:40");
}

}  // namespace
}  // namespace qv::testing
