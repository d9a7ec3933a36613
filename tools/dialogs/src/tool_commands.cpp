/*
 * Registers the four tool commands on a command map. Each one runs its dialog type modally through
 * CToolDialog::Launch after handing it the transform settings, and all four share one enable check
 * on the document.
 */
#include "tools/dialogs/tool_commands.h"

#include "document/doc.h"
#include "tools/dialogs/adjuster_dlg.h"
#include "tools/dialogs/drums_adjuster_dlg.h"
#include "tools/dialogs/filter_dlg.h"
#include "tools/dialogs/quantizer_dlg.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"

namespace qv {

namespace {

template <class Dialog>
void Launch(CQV130Doc& doc, const TransformSettings& settings) {
    // Each launch builds a fresh dialog on the stack, which lives only for that run.
    Dialog dlg;
    dlg.SetTransformSettings(settings);
    CToolDialog::Launch(doc, dlg);
}

}  // namespace

void RegisterToolCommands(CommandMap& commands, CQV130Doc& doc, const TransformSettings& settings) {
    auto enabled = [&doc](CmdUI& ui) { ui.enabled = ToolCommandEnabled(doc); };
    // The handlers hold the settings and the document by pointer and reference, so both must
    // outlive the command map.
    const TransformSettings* s = &settings;
    commands.On(ID_FILTRATION, [&doc, s](int) { Launch<CFilterDlg>(doc, *s); }, enabled);
    commands.On(ID_QUANTIZING, [&doc, s](int) { Launch<CQuantizerDlg>(doc, *s); }, enabled);
    commands.On(ID_ADJUSTING, [&doc, s](int) { Launch<CAdjusterDlg>(doc, *s); }, enabled);
    commands.On(ID_DRUMS_ADJUSTING, [&doc, s](int) { Launch<CDrumsAdjusterDlg>(doc, *s); }, enabled);
}

}  // namespace qv
