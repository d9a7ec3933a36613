/*
 * Checks that FormatRange joins two bounds with three dots and prints a single value when the
 * bounds match.
 */
#include "tools/range_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(RangeText, BoundsOrOneValue) {
    EXPECT_EQ(FormatRange(40, 120), "40...120");
    EXPECT_EQ(FormatRange(40, 40), "40");
}

}  // namespace
}  // namespace qv
