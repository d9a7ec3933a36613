// The working set's ties to the document: which rows and which range, and the repaints.
#include "songmodel/working_set.h"

#include <algorithm>

#if __has_include("songmodel/doc.h")
#include "songmodel/doc.h"
#define QV_WORKING_SET_HAS_DOC 1
#endif

namespace qv {

void CWorkingSet::Attach(CQV130Doc* doc) {
    m_pDoc = doc;
#ifdef QV_WORKING_SET_HAS_DOC
    if (!doc || !doc->m_bSongPresent) {
        AttachSong(doc ? &doc->m_song : nullptr, {}, 0, 0);
        return;
    }
    std::vector<int> rows;
    for (size_t r = 0; r < doc->m_TrackTable.size(); ++r)
        if (doc->m_TrackTable[r].selected) rows.push_back(int(r));
    uint32_t from = 0, to = uint32_t(doc->SongEnd());
    if (doc->HasSelection()) {
        from = uint32_t(std::max(0L, std::min(doc->m_nSelStart, doc->m_nSelEnd)));
        to = uint32_t(std::max(0L, std::max(doc->m_nSelStart, doc->m_nSelEnd)));
    }
    AttachSong(&doc->m_song, std::move(rows), from, to);
#endif
}

void CWorkingSet::NotifyTrackChanged([[maybe_unused]] int trackIndex) {
#ifdef QV_WORKING_SET_HAS_DOC
    if (m_pDoc) m_pDoc->RefreshTrackViews(trackIndex);
#endif
}

void CWorkingSet::NotifyAllChanged() {
#ifdef QV_WORKING_SET_HAS_DOC
    if (m_pDoc) m_pDoc->RedrawAllViews();
#endif
}

}  // namespace qv
