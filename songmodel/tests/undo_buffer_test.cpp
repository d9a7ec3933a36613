/*
 * Tests CUndoBuffer's ring and its single pending level. The ring keeps the newest eight levels
 * and pops newest first. A pending push replaces any earlier pending level, and a commit either
 * moves it into the ring or discards it.
 */
#include "songmodel/undo_buffer.h"

#include <gtest/gtest.h>

namespace {

// A level whose first byte tells which push it was.
QvHandle Level(uint8_t tag) {
    // Level writes the tag through Lock and Unlock. The returned handle passes to the buffer on
    // Push.
    QvHandle h = qv::mem::Alloc(4);
    static_cast<uint8_t*>(qv::mem::Lock(h))[0] = tag;
    qv::mem::Unlock(h);
    return h;
}

uint8_t Tag(QvHandle h) { return static_cast<uint8_t*>(h->data)[0]; }

TEST(UndoBuffer, NinePushesKeepTheNewestEight) {
    qv::CUndoBuffer undo;
    EXPECT_FALSE(undo.CanUndo());
    // The first of nine pushes falls out, so pops return 9 down to 2. Each popped handle is freed
    // by the caller.
    for (uint8_t i = 1; i <= 9; ++i) undo.Push(i, Level(i), false);
    for (uint8_t want = 9; want >= 2; --want) {
        ASSERT_TRUE(undo.CanUndo());
        int count = 0;
        QvHandle h = nullptr;
        ASSERT_TRUE(undo.Pop(&count, &h, false));
        EXPECT_EQ(count, want);
        EXPECT_EQ(Tag(h), want);
        qv::mem::Free(h);
    }
    EXPECT_FALSE(undo.CanUndo());
    int count = 0;
    QvHandle h = nullptr;
    // Popping an empty ring fails and leaves h null.
    EXPECT_FALSE(undo.Pop(&count, &h, false));
    EXPECT_EQ(h, nullptr);
}

TEST(UndoBuffer, PendingLevelCommitReplaceAndDiscard) {
    qv::CUndoBuffer undo;
    undo.Push(1, Level(1), true);
    undo.Push(2, Level(2), true);  // replaces (and frees) the first pending level
    EXPECT_FALSE(undo.CanUndo());
    // Committing with true moves the pending level into the ring.
    undo.CommitPending(true);
    EXPECT_FALSE(undo.HasPending());
    ASSERT_TRUE(undo.CanUndo());
    int count = 0;
    QvHandle h = nullptr;
    ASSERT_TRUE(undo.Pop(&count, &h, false));
    EXPECT_EQ(Tag(h), 2);
    qv::mem::Free(h);

    undo.Push(3, Level(3), true);
    // Committing with false discards the pending level.
    undo.CommitPending(false);
    EXPECT_FALSE(undo.HasPending());
    EXPECT_FALSE(undo.CanUndo());
    undo.CommitPending(true);  // nothing pending: nothing enters the ring
    EXPECT_FALSE(undo.CanUndo());

    undo.Push(4, Level(4), true);
    // Popping with true takes the pending level itself, so a second such pop fails.
    ASSERT_TRUE(undo.Pop(&count, &h, true));
    EXPECT_EQ(count, 4);
    qv::mem::Free(h);
    EXPECT_FALSE(undo.Pop(&count, &h, true));
}

TEST(UndoBuffer, NullBlockIsIgnoredAndClearEmptiesAll) {
    qv::CUndoBuffer undo;
    // A null block is not stored, and Current stays 0.
    undo.Push(0, nullptr, false);
    EXPECT_EQ(undo.Current(), 0);
    undo.Push(1, Level(1), false);
    undo.Push(1, Level(2), true);
    // Clear empties the ring and the pending slot and resets Current.
    undo.Clear();
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.HasPending());
    EXPECT_EQ(undo.Current(), 0);
}

}  // namespace
