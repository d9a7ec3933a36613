// The working set's ties to the document: which rows and which range, and the repaints.
#include "songmodel/working_set.h"

#include <algorithm>

#include "songmodel/doc.h"

namespace qv {

void CWorkingSet::Attach(CQV130Doc* doc, uint8_t exprCtrl) {
    m_pDoc = doc;
    if (!doc || !doc->m_bSongPresent) {
        AttachSong(doc ? &doc->m_song : nullptr, {}, 0, 0, exprCtrl);
        return;
    }
    std::vector<int> rows;
    for (size_t r = 0; r < doc->m_TrackTable.size(); ++r)
        if (doc->m_TrackTable[r].selected) rows.push_back(int(r));
    uint32_t from = 0, to = uint32_t(doc->SongEnd());
    if (doc->HasSelection()) {
        // The selection ends are ordered and clamped at 0: start 900 and end 300 give 300..900.
        from = uint32_t(std::max(0L, std::min(doc->m_nSelStart, doc->m_nSelEnd)));
        to = uint32_t(std::max(0L, std::max(doc->m_nSelStart, doc->m_nSelEnd)));
    }
    AttachSong(&doc->m_song, std::move(rows), from, to, exprCtrl);
}

// Does nothing until Attach has been given a document; NotifyAllChanged below does the same.
void CWorkingSet::NotifyTrackChanged(int trackIndex) {
    if (m_pDoc) m_pDoc->RefreshTrackViews(trackIndex);
}

void CWorkingSet::NotifyAllChanged() {
    if (m_pDoc) m_pDoc->RedrawAllViews();
}

}  // namespace qv
