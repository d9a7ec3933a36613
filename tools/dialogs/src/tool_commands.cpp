#include "tools/dialogs/tool_commands.h"

#include "songmodel/doc.h"
#include "tools/dialogs/adjuster_dlg.h"
#include "tools/dialogs/drums_adjuster_dlg.h"
#include "tools/dialogs/filter_dlg.h"
#include "tools/dialogs/quantizer_dlg.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"

namespace qv {

namespace {

template <class Dialog>
void Launch(CQV130Doc& doc) {
    Dialog dlg;
    CToolDialog::Launch(doc, dlg);
}

}  // namespace

void RegisterToolCommands(CommandMap& commands, CQV130Doc& doc) {
    auto enabled = [&doc](CmdUI& ui) { ui.enabled = ToolCommandEnabled(doc); };
    commands.On(ID_FILTRATION, [&doc](int) { Launch<CFilterDlg>(doc); }, enabled);
    commands.On(ID_QUANTIZING, [&doc](int) { Launch<CQuantizerDlg>(doc); }, enabled);
    commands.On(ID_ADJUSTING, [&doc](int) { Launch<CAdjusterDlg>(doc); }, enabled);
    commands.On(ID_DRUMS_ADJUSTING, [&doc](int) { Launch<CDrumsAdjusterDlg>(doc); }, enabled);
}

}  // namespace qv
