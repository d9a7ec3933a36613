/*
 * Checks that WaitCursorScope raises the recording cursor's depth while it lives, that nested
 * scopes stack and unwind in order, and that a null cursor is accepted.
 */
#include "document/testing/doc_fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(WaitCursorScope, ShowsForTheScopeAndNests) {
    qv::testing::RecordingCursor cursor;
    {
        qv::WaitCursorScope outer(&cursor);
        {
            qv::WaitCursorScope inner(&cursor);
            EXPECT_EQ(cursor.depth, 2);
        }
        EXPECT_EQ(cursor.depth, 1);
    }
    EXPECT_EQ(cursor.depth, 0);
    qv::WaitCursorScope none(nullptr);  // no cursor wired: nothing to show
}

}  // namespace
