#include "tools/dialogs/tool_commands.h"

#include <QApplication>
#include <QDialog>

#include "tool_dialog_fixture.h"
#include "workspace/command_ids.h"
#include "workspace/command_router.h"

namespace qv::testing {
namespace {

class ToolCommands : public ToolDialogFixture {};

TEST_F(ToolCommands, EachToolOpensFromItsCommandOnlyWithASong) {
    CommandMap map;
    RegisterToolCommands(map, doc);
    for (int id : {ID_FILTRATION, ID_QUANTIZING, ID_ADJUSTING, ID_DRUMS_ADJUSTING}) {
        CmdUI ui;
        ui.id = id;
        ASSERT_TRUE(map.OnUpdateCommand(ui)) << id;
        EXPECT_FALSE(ui.enabled) << "no song loaded";
    }
    LoadThree();
    doc.SelectTrack(kSelectOnly, 1);
    for (int id : {ID_FILTRATION, ID_QUANTIZING, ID_ADJUSTING, ID_DRUMS_ADJUSTING}) {
        CmdUI ui;
        ui.id = id;
        map.OnUpdateCommand(ui);
        EXPECT_TRUE(ui.enabled) << id;
        QString title;
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                d->reject();
            }
        });
        EXPECT_TRUE(map.OnCommand(id));
        EXPECT_FALSE(title.isEmpty()) << id;
    }
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace qv::testing
