/*
 * Opens a document and selects rows of its track table: every row when tracks is null, otherwise
 * only the listed indices.
 */
#include "song_rows.h"

#include <cstdlib>

namespace qvsmf {

OpenRows OpenWithRows(qv::CQV130Doc& doc, const char* path, const char* tracks) {
    if (!doc.OnOpenDocument(path)) return OpenRows::CantOpen;
    for (auto& row : doc.m_TrackTable) row.selected = tracks ? 0 : 1;
    for (const char* p = tracks; p && *p;) {
        char* end = nullptr;
        const long r = std::strtol(p, &end, 10);
        // "1,3" selects rows 1 and 3; "1,,3", "1x" or an index past the table gives BadRows.
        if (end == p || r < 0 || r >= long(doc.m_TrackTable.size()) || (*end && *end != ',')) return OpenRows::BadRows;
        doc.m_TrackTable[size_t(r)].selected = 1;
        p = *end ? end + 1 : end;
    }
    return OpenRows::Ok;
}

}  // namespace qvsmf
