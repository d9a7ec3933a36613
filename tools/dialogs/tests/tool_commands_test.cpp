#include "tools/dialogs/tool_commands.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <map>

#include "dialogs/help_viewer.h"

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
    // Each tool's Help button opens its own page of the manual.
    std::vector<QUrl> opened;
    SetHelpOpener([&](const QUrl& u) { opened.push_back(u); });
    const std::map<int, QString> pages = {{ID_FILTRATION, "filter"}, {ID_QUANTIZING, "quantizer"},
                                          {ID_ADJUSTING, "adjuster"}, {ID_DRUMS_ADJUSTING, "drums"}};
    for (int id : {ID_FILTRATION, ID_QUANTIZING, ID_ADJUSTING, ID_DRUMS_ADJUSTING}) {
        CmdUI ui;
        ui.id = id;
        map.OnUpdateCommand(ui);
        EXPECT_TRUE(ui.enabled) << id;
        QString title;
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == "Help") b->click();
                d->reject();
            }
        });
        EXPECT_TRUE(map.OnCommand(id));
        EXPECT_FALSE(title.isEmpty()) << id;
        ASSERT_FALSE(opened.empty()) << id;
        EXPECT_TRUE(opened.back().path().endsWith("help/tools.html")) << id;
        EXPECT_EQ(opened.back().fragment(), pages.at(id)) << id;
    }
    SetHelpOpener(nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace qv::testing
