// The working set's ties to the document: which rows and which range, and the repaints.
#include "document/working_set_doc.h"

#include <algorithm>

#include "document/doc.h"
#include "songmodel/working_set.h"

namespace qv {

void AttachToDocument(CWorkingSet& set, CQV130Doc* doc, uint8_t exprCtrl) {
    set.SetViews(doc);
    if (!doc || !doc->m_bSongPresent) {
        set.AttachSong(doc ? &doc->m_song : nullptr, {}, 0, 0, exprCtrl);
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
    set.AttachSong(&doc->m_song, std::move(rows), from, to, exprCtrl);
}

}  // namespace qv
