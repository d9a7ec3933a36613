#pragma once
// The editor window's part of the string table: command prompts and tooltips ("prompt\ntip"),
// toolbar titles, status-bar sizing texts and the tempo captions. LoadString reads these too.
namespace qv {

enum UiStringId : int {
    IDS_DOC_TEMPLATE = 128,
    IDS_TEMPO_TIP = 32795,  // "Tempo xX.XX"
    IDS_INDICATOR_PROGRESS = 59394,
    IDS_INDICATOR_POSITION = 59395,
    IDS_INDICATOR_SELECTION = 59396,
    IDS_INDICATOR_CURSOR = 59397,
};

// The text of a window string id, or "" when there is none.
const char* LoadUiString(int id);

}  // namespace qv
