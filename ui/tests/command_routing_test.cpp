/*
 * Tests how commands are routed to the pane, document, frame and app targets, tried in that order.
 * Enable and check state comes from the first target that knows a command, and a disabled command
 * does not run. The static tables are also checked: accelerators with duplicate keys, toolbar
 * order and tips, and the menu's toolbar toggles.
 */
#include <gtest/gtest.h>

#include <set>

#include "ui/command_ids.h"
#include "ui/command_router.h"
#include "ui/command_table.h"

namespace qv {
namespace {

TEST(CommandRouter, FirstKnowingTargetHandlesInPaneDocumentFrameAppOrder) {
    std::vector<std::string> ran;
    CommandMap pane, doc, frame, app;
    // Copy is known to doc and app, and Play to pane and doc, so the expected trace shows which
    // target wins each command.
    doc.On(ID_EDIT_COPY, [&](int) { ran.push_back("doc copy"); });
    app.On(ID_EDIT_COPY, [&](int) { ran.push_back("app copy"); });
    pane.On(ID_PLAY, [&](int) { ran.push_back("pane play"); });
    doc.On(ID_PLAY, [&](int) { ran.push_back("doc play"); });
    frame.On(ID_VIEW_MAIN_BAR, [&](int) { ran.push_back("frame bar"); });
    app.On(ID_APP_ABOUT, [&](int) { ran.push_back("app about"); });
    CommandRouter r;
    r.SetTarget(CommandRouter::kPane, &pane);
    r.SetTarget(CommandRouter::kDocument, &doc);
    r.SetTarget(CommandRouter::kFrame, &frame);
    r.SetTarget(CommandRouter::kApp, &app);
    int refreshes = 0;
    // afterCommand runs once per handled command; the unhandled Cut adds nothing, so the count is
    // 4.
    r.afterCommand = [&] { ++refreshes; };

    EXPECT_TRUE(r.Execute(ID_EDIT_COPY));
    EXPECT_TRUE(r.Execute(ID_PLAY));
    EXPECT_TRUE(r.Execute(ID_VIEW_MAIN_BAR));
    EXPECT_TRUE(r.Execute(ID_APP_ABOUT));
    EXPECT_FALSE(r.Execute(ID_EDIT_CUT)) << "nobody handles Cut";
    EXPECT_EQ(ran, (std::vector<std::string>{"doc copy", "pane play", "frame bar", "app about"}));
    EXPECT_EQ(refreshes, 4);

    // Without an active pane the document gets the command.
    r.SetTarget(CommandRouter::kPane, nullptr);
    // With the pane target cleared, Play falls through to the document.
    r.Execute(ID_PLAY);
    EXPECT_EQ(ran.back(), "doc play");
}

TEST(CommandRouter, EnableAndCheckComeFromTheFirstTargetThatKnowsTheCommand) {
    bool playing = false;
    int stops = 0;
    CommandMap doc, app;
    // The update handler ties enabled and checked to playing, and Execute consults it before it
    // runs the handler.
    doc.On(ID_STOP, [&](int) { ++stops; }, [&](CmdUI& ui) {
        ui.enabled = playing;
        ui.checked = !playing;
    });
    app.On(ID_STOP, [&](int) { ++stops; });  // never reached: the document decides
    // One handler pair covers the whole range ID_TEMPO_05 to ID_TEMPO_20. Because only ID_TEMPO_10
    // reports checked, ui.id must carry the id that was queried.
    doc.On(ID_TEMPO_05, ID_TEMPO_20, [](int) {}, [](CmdUI& ui) { ui.checked = ui.id == ID_TEMPO_10; });
    CommandRouter r;
    r.SetTarget(CommandRouter::kDocument, &doc);
    r.SetTarget(CommandRouter::kApp, &app);

    CmdUI ui = r.Query(ID_STOP);
    EXPECT_FALSE(ui.enabled);
    EXPECT_TRUE(ui.checked);
    EXPECT_FALSE(r.Execute(ID_STOP)) << "a disabled command does not run";
    EXPECT_EQ(stops, 0);
    playing = true;
    EXPECT_TRUE(r.Query(ID_STOP).enabled);
    EXPECT_TRUE(r.Execute(ID_STOP));
    EXPECT_EQ(stops, 1);

    EXPECT_TRUE(r.Query(ID_TEMPO_10).checked);
    EXPECT_FALSE(r.Query(ID_TEMPO_075).checked);
    EXPECT_TRUE(r.Query(ID_TEMPO_20).enabled);
    EXPECT_FALSE(r.Query(ID_TEMPO_20 + 1).enabled) << "just past the range nobody knows it";
    EXPECT_FALSE(r.Query(ID_HELP).enabled);
}

TEST(CommandTable, AcceleratorsFirstBindingWins) {
    // Resolving keeps the first binding of each key. The table holds one duplicate binding, so the
    // result is one entry shorter, and F6 must stay bound to ID_NEXT_PANE.
    const auto resolved = ResolveAccelerators(AcceleratorTable());
    std::set<std::string> keys;
    int f6 = 0;
    for (const auto& a : resolved) {
        EXPECT_TRUE(keys.insert(a.key).second) << a.key << " bound twice";
        if (a.key == "F6") f6 = a.command;
    }
    EXPECT_EQ(f6, ID_NEXT_PANE);
    EXPECT_EQ(resolved.size(), AcceleratorTable().size() - 1);
    // In the small case the second F2 is dropped, and the first, with command 1, stays first.
    const auto dup = ResolveAccelerators({{"F2", 1}, {"F3", 2}, {"F2", 3}});
    ASSERT_EQ(dup.size(), 2u);
    EXPECT_EQ(dup[0].command, 1);
}

TEST(CommandTable, ToolbarsInCreationOrderAndEveryButtonHasATip) {
    const auto& bars = Toolbars();
    std::vector<int> ids;
    for (const auto& b : bars) ids.push_back(b.id);
    // Toolbar ids are listed in the order the bars are created.
    EXPECT_EQ(ids, (std::vector<int>{128, 133, 139, 153, 156, 158}));
    EXPECT_FALSE(bars[1].anySide) << "Playback docks only top or bottom";
    EXPECT_EQ(bars[4].rightOf, 133);  // Measures right of Playback
    for (const auto& b : bars)
        for (int id : b.buttons) {
            // Zero ids in a button list are skipped by the tip check.
            if (id) {
                EXPECT_FALSE(CommandTip(id).empty()) << id;
            }
        }
    EXPECT_EQ(CommandPrompt(ID_PLAY), "Play Song or Selection");
    EXPECT_EQ(CommandPrompt(ID_TRANSFORMATION), "Change Transformation specific options");
    EXPECT_EQ(CommandTip(ID_PLAY), "Play");
    EXPECT_EQ(CommandTip(ID_DRAW_MODE), "Draw");
}

TEST(CommandTable, MenuHoldsTheToolbarToggles) {
    const std::vector<int> ids = MenuCommandIds();
    for (const auto& b : Toolbars())
        EXPECT_NE(std::find(ids.begin(), ids.end(), b.viewCommand), ids.end()) << b.viewCommand;
    EXPECT_EQ(MainMenu().size(), 7u);
    EXPECT_EQ(MainMenu()[0].items[0].text, "&Open...\tCtrl+O");
}

}  // namespace
}  // namespace qv
