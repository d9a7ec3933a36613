/*
 * Keeps a ring of kUndoLevels undo blocks with their counts; m_nCurrent marks the latest. Push
 * advances the ring and frees the block it overwrites, and Pop hands the latest back, which the
 * caller then owns, and steps back. A separate pending slot holds one block until CommitPending
 * pushes or frees it.
 */
#include "songmodel/undo_buffer.h"

namespace qv {

CUndoBuffer::~CUndoBuffer() { Clear(); }

void CUndoBuffer::Clear() {
    for (int i = 0; i < kUndoLevels; ++i) {
        qv::mem::Free(m_hBlocks[i]);
        m_hBlocks[i] = nullptr;
        m_nCounts[i] = 0;
    }
    qv::mem::Free(m_hPending);
    m_hPending = nullptr;
    m_nPendingCount = 0;
    m_nCurrent = 0;
}

void CUndoBuffer::Push(int count, QvHandle block, bool pending) {
    if (pending) {
        qv::mem::Free(m_hPending);
        m_hPending = block;
        // A null block stores a count of 0.
        m_nPendingCount = block ? count : 0;
        return;
    }
    // A null block leaves the ring unchanged.
    if (!block) return;
    m_nCurrent = (m_nCurrent + 1) % kUndoLevels;
    qv::mem::Free(m_hBlocks[m_nCurrent]);
    m_hBlocks[m_nCurrent] = block;
    m_nCounts[m_nCurrent] = count;
}

bool CUndoBuffer::Pop(int* count, QvHandle* block, bool pending) {
    if (pending) {
        *block = m_hPending;
        *count = m_nPendingCount;
        m_hPending = nullptr;
        m_nPendingCount = 0;
        return *block != nullptr;
    }
    *block = m_hBlocks[m_nCurrent];
    *count = m_nCounts[m_nCurrent];
    // An empty slot stays current, so repeated pops keep failing there.
    if (!*block) return false;
    m_hBlocks[m_nCurrent] = nullptr;
    m_nCounts[m_nCurrent] = 0;
    // Adding kUndoLevels keeps the index from going negative: with 8 levels, 0 steps back to 7.
    m_nCurrent = (m_nCurrent + kUndoLevels - 1) % kUndoLevels;
    return true;
}

void CUndoBuffer::CommitPending(bool keep) {
    QvHandle block = m_hPending;
    int count = m_nPendingCount;
    m_hPending = nullptr;
    m_nPendingCount = 0;
    // Kept blocks enter the ring as the newest level.
    if (keep)
        Push(count, block, false);
    else
        qv::mem::Free(block);
}

}  // namespace qv
