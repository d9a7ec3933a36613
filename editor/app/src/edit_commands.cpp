/*
 * Wires the document's editing commands into a command map. Each id gets an action that calls the
 * document and an update handler that sets the item's enabled and, for the mode commands, checked
 * state from the document. The timebase command runs a dialog and converts the song, reporting
 * when the converted song would be too long.
 */
#include "editor/app/edit_commands.h"

#include "document/doc.h"
#include "resources/strings.h"
#include "tools/dialogs/timebase_dlg.h"
#include "tools/timebase.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"

namespace qv {

// Refuses to run unless a song is loaded, nothing plays and no edit gesture is under way, the same
// test that enables the menu item, so a queued or direct call made after the state changed is also
// refused. The dialog opens on the song's current division.
void RunTimebase(CQV130Doc& doc, QWidget* parent) {
    if (!doc.m_bSongPresent || doc.m_bPlaying || doc.InEditGesture()) return;
    CTimebaseDlg dlg(doc.m_song.m_nDivision, parent);
    if (dlg.exec() != QDialog::Accepted) return;
    if (ChangeTimebase(doc, dlg.m_nTimebase) == TimebaseResult::TooLong) doc.Report(IDS_TIMEBASE_TOO_LONG);
}

void RegisterEditCommands(CommandMap& commands, CQV130Doc& doc, std::function<QWidget*()> parent) {
    // The parent function is called when the command runs, so the dialog gets whatever window it
    // returns then; an empty function gives a dialog without a parent.
    commands.On(ID_TIMEBASE, [&doc, parent](int) { RunTimebase(doc, parent ? parent() : nullptr); },
                [&doc](CmdUI& ui) { ui.enabled = doc.m_bSongPresent && !doc.m_bPlaying && !doc.InEditGesture(); });
    commands.On(ID_SELECT_MODE, [&doc](int) { doc.OnSelectMode(); },
                [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateSelectMode(&ui.checked); });
    commands.On(ID_DRAW_MODE, [&doc](int) { doc.OnDrawMode(); },
                [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateDrawMode(&ui.checked); });
    commands.On(ID_ERASE_MODE, [&doc](int) { doc.OnEraseMode(); },
                [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateEraseMode(&ui.checked); });
    // One update handler shared by the four phrase commands below, so they are always enabled and
    // disabled together.
    auto phrase = [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdatePhraseEdit(); };
    commands.On(ID_PHRASE_BEGIN, [&doc](int) { doc.OnPhraseBegin(); }, phrase);
    commands.On(ID_PHRASE_END, [&doc](int) { doc.OnPhraseEnd(); }, phrase);
    commands.On(ID_DELETE_ALL_PHRASES, [&doc](int) { doc.OnDeleteAllPhrases(); }, phrase);
    commands.On(ID_SELECT_CURRENT_PHRASE, [&doc](int) { doc.OnSelectCurrentPhrase(); }, phrase);
    commands.On(ID_MARK_SELECTION_PHRASE, [&doc](int) { doc.OnMarkSelectionAsPhrase(); },
                [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateMarkSelectionAsPhrase(); });
}

}  // namespace qv
