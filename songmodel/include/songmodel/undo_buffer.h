#pragma once
// The undo ring: eight levels of track snapshots plus one pending level for tool dialogs.
//
// A level is one movable block of undo records back to back: track index, program, volume, pan
// (signed 32-bit each), event count n and packed size (unsigned 32-bit each), then the track's n
// records and its end record packed (packed_records.h), or no bytes for a track without a block.
// The ring owns the blocks it holds.
#include <cstdint>

#include "platform/memblock.h"

namespace qv {

constexpr int kUndoLevels = 8;
constexpr size_t kUndoRecordHeader = 24;

class CUndoBuffer {
public:
    CUndoBuffer() = default;
    virtual ~CUndoBuffer();
    CUndoBuffer(const CUndoBuffer&) = delete;
    CUndoBuffer& operator=(const CUndoBuffer&) = delete;

    // Frees every level, the pending one included.
    void Clear();
    // Takes ownership of block (count records). pending: replaces the pending level. Otherwise the
    // block becomes the newest ring level, freeing the oldest once the ring is full; a null block
    // is ignored.
    void Push(int count, QvHandle block, bool pending);
    // Hands the newest ring level (or the pending level) to the caller, who then owns the block.
    // False when there is none.
    bool Pop(int* count, QvHandle* block, bool pending);
    // keep: the pending level becomes the newest ring level; otherwise it is freed.
    void CommitPending(bool keep);

    // The newest ring slot holds a level (the Undo command's enable rule).
    bool CanUndo() const { return m_hBlocks[m_nCurrent] != nullptr; }
    bool HasPending() const { return m_hPending != nullptr; }
    int Current() const { return m_nCurrent; }

private:
    int m_nCurrent = 0;
    int m_nCounts[kUndoLevels] = {};
    QvHandle m_hBlocks[kUndoLevels] = {};
    int m_nPendingCount = 0;
    QvHandle m_hPending = nullptr;
};

}  // namespace qv
