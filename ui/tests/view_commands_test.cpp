/*
 * Drives the view commands through a CommandRouter against a real document wired to recording
 * fakes for its views and sequencer. Each test checks the global settings a command changes and
 * the calls each view receives. The fixture resets the settings, attaches the fakes, registers the
 * commands and points the router's document target at them. Each test then executes or queries
 * command ids and inspects the lane masks, the zoom globals, m_nSongPtr and the recorded call
 * lists. Clear empties those lists so that a case sees only its own calls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "document/doc.h"
#include "document/testing/doc_fakes.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"
#include "ui/view_commands.h"

namespace qv {
namespace {

using testing::RecordingSequencer;
using testing::RecordingView;

class ViewCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsDefaults();
        // Every controller lane starts shown and the edit mode starts at 0, so earlier settings
        // never decide a case.
        g_nCtrls2 = kControllersLaneMask;
        g_nEditMode = 0;
        for (int i = 0; i < kDocViewCount; ++i) doc.SetView(i, &views[i]);
        doc.SetSequencer(&seq);
        RegisterViewCommands(commands, doc);
        router.SetTarget(CommandRouter::kDocument, &commands);
        doc.m_bSongPresent = true;
        doc.m_nMeasures = 10;
        // Both time panes start at horizontal zoom 8, so one zoom-in is expected to give 9.
        for (RecordingView* v : {&Notes(), &Ctrls()}) v->zoom[0] = 8;
    }
    // The command handlers write to global settings, so these are reset again so that nothing
    // leaks into the next test.
    void TearDown() override { ResetSettingsDefaults(); }

    RecordingView& Notes() { return views[kNotesView]; }
    RecordingView& Ctrls() { return views[kControllersView]; }
    RecordingView& Measures() { return views[kMeasuresView]; }
    void Clear() {
        for (auto& v : views) v.calls.clear();
        seq.calls.clear();
    }

    // A one-track song of 4/4 at division 120, 10 measures, with the track selected.
    void LoadTrack(std::vector<EventRecord> records) {
        auto t = std::make_unique<CMidiTrack>(0);
        // The buffer has one extra slot for the end record at tick 480. m_nEventCount counts only
        // the given records.
        t->Alloc(records.size() + 1);
        EventRecord* r = t->Lock();
        for (const auto& e : records) *r++ = e;
        *r = EventRecord::End(480);
        t->m_nEventCount = uint32_t(records.size());
        t->m_nChannelMask = 1;
        t->Unlock();
        // 4800 ticks is 10 measures of 480 ticks: 4/4 at division 120.
        doc.m_song.m_nLength = 4800;
        doc.m_song.m_pConductor = std::make_unique<CMidiTrack>(-1);
        doc.m_song.m_Tracks.push_back(std::move(t));
        doc.ReadSongInfo();
        doc.m_nMeasures = 10;
        // Selecting the track comes before Clear, so loading leaves no recorded calls behind.
        doc.SelectTrack(kSelectOnly, 0);
        Clear();
    }

    CQV130Doc doc;
    RecordingView views[kDocViewCount];
    RecordingSequencer seq;
    CommandMap commands;
    CommandRouter router;
};

// The measure lanes are the bits 4, 8, 16, 32 and 64, together 124. Toggling velocity on 124
// leaves 120, and toggling pitch wheel on 64 leaves 0. Only the measures pane is repainted.
TEST_F(ViewCommands, MeasuresLanesSetOrToggleTheMaskAndRepaintTheMeasuresPane) {
    struct Case {
        int before, command, after;
    } cases[] = {
        {124, ID_VIEW_NOTES_MEASURES, 0}, {0, ID_VIEW_ALL_MEASURES, 124}, {124, ID_MEAS_VELOCITY, 120},
        {0, ID_MEAS_EXPRESSION, 8},       {0, ID_MEAS_MODULATION, 16},     {0, ID_MEAS_PANNING, 32},
        {64, ID_MEAS_PITCH_WHEEL, 0},
    };
    for (const Case& c : cases) {
        g_nCtrls1 = c.before;
        Clear();
        EXPECT_TRUE(router.Execute(c.command)) << c.command;
        EXPECT_EQ(g_nCtrls1, c.after) << c.command;
        EXPECT_EQ(Measures().calls, std::vector<std::string>{"all"}) << c.command;
        EXPECT_TRUE(Ctrls().calls.empty());
    }
    // Notes-only is enabled only while some lane shows, and All only while some lane is hidden.
    // With mask 16 only modulation is checked.
    g_nCtrls1 = 0;
    EXPECT_FALSE(router.Query(ID_VIEW_NOTES_MEASURES).enabled);
    EXPECT_TRUE(router.Query(ID_VIEW_ALL_MEASURES).enabled);
    g_nCtrls1 = 124;
    EXPECT_TRUE(router.Query(ID_VIEW_NOTES_MEASURES).enabled);
    EXPECT_FALSE(router.Query(ID_VIEW_ALL_MEASURES).enabled);
    g_nCtrls1 = 16;
    for (int id = ID_MEAS_VELOCITY; id <= ID_MEAS_PITCH_WHEEL; ++id)
        EXPECT_EQ(router.Query(id).checked, id == ID_MEAS_MODULATION) << id;
}

// The controller lanes add tempo (128) to the same five bits, giving 252. From 132, which is
// velocity plus tempo, toggling tempo leaves 4. Only View All Controllers also repaints the notes
// pane.
TEST_F(ViewCommands, ControllersLanesRepaintAndBringTheEditToolInLine) {
    struct Case {
        int before, command, after;
    } cases[] = {
        {0, ID_VIEW_ALL_CONTROLLERS, 252}, {252, ID_CTRL_NONE, 0},      {0, ID_CTRL_VELOCITY, 4},
        {0, ID_CTRL_EXPRESSION, 8},        {0, ID_CTRL_MODULATION, 16}, {0, ID_CTRL_PANNING, 32},
        {0, ID_CTRL_PITCH_WHEEL, 64},      {0, ID_CTRL_TEMPO, 128},     {132, ID_CTRL_TEMPO, 4},
    };
    for (const Case& c : cases) {
        g_nCtrls2 = c.before;
        Clear();
        EXPECT_TRUE(router.Execute(c.command)) << c.command;
        EXPECT_EQ(g_nCtrls2, c.after) << c.command;
        EXPECT_TRUE(Ctrls().Has("all")) << c.command;
        EXPECT_EQ(Notes().Has("all"), c.command == ID_VIEW_ALL_CONTROLLERS) << c.command;
        EXPECT_TRUE(Measures().calls.empty());
    }
    // Draw with one lane left gives the controllers pane the draw tool; a second lane takes it back.
    doc.m_nSingleTrack = 0;
    g_nEditMode = 1;
    g_nCtrls2 = 0;
    // From mask 0, tempo alone gives 128, which is one lane. Velocity then makes 132, which is two
    // lanes.
    router.Execute(ID_CTRL_TEMPO);
    EXPECT_EQ(Ctrls().mode, 1);
    router.Execute(ID_CTRL_VELOCITY);
    EXPECT_EQ(Ctrls().mode, 0);

    // With 132, only velocity and tempo read as checked, and both All and None stay enabled.
    g_nCtrls2 = 132;
    EXPECT_TRUE(router.Query(ID_VIEW_ALL_CONTROLLERS).enabled);
    EXPECT_TRUE(router.Query(ID_CTRL_NONE).enabled);
    for (int id : {ID_CTRL_VELOCITY, ID_CTRL_EXPRESSION, ID_CTRL_MODULATION, ID_CTRL_PANNING, ID_CTRL_PITCH_WHEEL,
                   ID_CTRL_TEMPO})
        EXPECT_EQ(router.Query(id).checked, id == ID_CTRL_VELOCITY || id == ID_CTRL_TEMPO) << id;
    g_nCtrls2 = 0;
    EXPECT_FALSE(router.Query(ID_CTRL_NONE).enabled);
    g_nCtrls2 = 252;
    EXPECT_FALSE(router.Query(ID_VIEW_ALL_CONTROLLERS).enabled);
}

// Zoom-in takes the notes pane from 8 to 9 and then re-centres it on the tick and row read before
// the change. The controllers pane gets the same level, and g_nHZoom records it.
TEST_F(ViewCommands, HorizontalZoomMovesBothTimePanesAndKeepsTheNotesCentre) {
    Notes().centerTick = 960;
    Notes().centerY = 60;
    EXPECT_TRUE(router.Execute(ID_HZOOM_IN));
    EXPECT_EQ(Notes().calls, (std::vector<std::string>{"hzoom 9", "center 960 60"}));
    EXPECT_EQ(Ctrls().calls, (std::vector<std::string>{"hzoom 9"}));
    EXPECT_EQ(g_nHZoom, 9);
    Clear();
    EXPECT_TRUE(router.Execute(ID_HZOOM_OUT));
    EXPECT_EQ(Ctrls().zoom[0], 8);
    EXPECT_EQ(g_nHZoom, 8);

    // The limits: the notes pane's maximum for the song, and 1.
    Notes().maxZoom[0] = 8;
    EXPECT_FALSE(router.Query(ID_HZOOM_IN).enabled);
    EXPECT_TRUE(router.Query(ID_HZOOM_OUT).enabled);
    Notes().zoom[0] = 1;
    EXPECT_FALSE(router.Query(ID_HZOOM_OUT).enabled);
    Clear();
    // Executing the disabled command is expected to report false and leave the notes pane without
    // calls.
    EXPECT_FALSE(router.Execute(ID_HZOOM_OUT));
    EXPECT_TRUE(Notes().calls.empty());

    // A controllers pane left at another level is brought to the notes pane's.
    Notes().zoom[0] = 3;
    Ctrls().zoom[0] = 7;
    router.Execute(ID_HZOOM_IN);
    EXPECT_EQ(Ctrls().zoom[0], 4);

    doc.m_bSongPresent = false;
    EXPECT_FALSE(router.Query(ID_HZOOM_OUT).enabled);
}

// Each vertical zoom changes only its own pane and its own setting, and re-centres on that pane's
// centre. Two steps on the controllers pane reach 3 while g_nVZoomPhr stays 2.
TEST_F(ViewCommands, VerticalZoomsWorkOnTheirOwnPaneAndCentre) {
    Notes().centerTick = 100;
    Notes().centerY = 64;
    Ctrls().centerTick = 200;
    Ctrls().centerY = 32;
    router.Execute(ID_NOTES_VZOOM_IN);
    EXPECT_EQ(Notes().calls, (std::vector<std::string>{"vzoom 2", "center 100 64"}));
    EXPECT_TRUE(Ctrls().calls.empty());
    EXPECT_EQ(g_nVZoomPhr, 2);
    router.Execute(ID_CTRL_VZOOM_IN);
    router.Execute(ID_CTRL_VZOOM_IN);
    EXPECT_EQ(Ctrls().calls, (std::vector<std::string>{"vzoom 2", "center 200 32", "vzoom 3", "center 200 32"}));
    EXPECT_EQ(g_nVZoomCtr, 3);
    EXPECT_EQ(g_nVZoomPhr, 2);

    Ctrls().zoom[1] = 8;
    EXPECT_FALSE(router.Query(ID_CTRL_VZOOM_IN).enabled);
    EXPECT_TRUE(router.Query(ID_CTRL_VZOOM_OUT).enabled);
    Notes().zoom[1] = 1;
    EXPECT_FALSE(router.Query(ID_NOTES_VZOOM_OUT).enabled);
    EXPECT_TRUE(router.Query(ID_NOTES_VZOOM_IN).enabled);
}

// The look-back is division x num / den of the grid: 120/2 = 60 at index 6, 480 (a measure) at
// index 0, and 120/4 = 30 at index 8. From 199 the pointer moves to the note at 200. The expected
// previews are the notes starting within the look-back before 200: with 60 ticks those at 150 and
// 200.
TEST_F(ViewCommands, NextNotePreviewsWithTheNotesPaneSnapStep) {
    // With the eighth grid (index 6) at division 120 the look-back is 60 ticks.
    LoadTrack({EventRecord::Note(100, 50, 90, 300, 0), EventRecord::Note(150, 52, 90, 300, 0),
               EventRecord::Note(200, 55, 90, 100, 0)});
    struct Case {
        int grid;
        std::vector<std::string> sent;
    } cases[] = {
        {6, {"noteon 0 52 90", "noteon 0 55 90", "flush"}},
        {0, {"noteon 0 50 90", "noteon 0 52 90", "noteon 0 55 90", "flush"}},  // a measure back
        {8, {"noteon 0 55 90", "flush"}},                                      // 30 ticks back
    };
    for (const Case& c : cases) {
        g_nGrid2 = c.grid;
        doc.m_nSongPtr = 199;
        Clear();
        EXPECT_TRUE(router.Execute(ID_NEXT_NOTE));
        EXPECT_EQ(doc.m_nSongPtr, 200);
        EXPECT_EQ(seq.calls, c.sent) << "grid " << c.grid;
    }
    // Back and forth follow the document's rules.
    EXPECT_TRUE(router.Query(ID_PREV_NOTE).enabled);
    // From 200 the previous phrase is expected at 0, where both back commands become disabled. The
    // next phrase is expected at the song length, 4800, where forward becomes disabled.
    EXPECT_TRUE(router.Execute(ID_PREV_PHRASE));
    EXPECT_EQ(doc.m_nSongPtr, 0);
    EXPECT_FALSE(router.Query(ID_PREV_NOTE).enabled);
    EXPECT_FALSE(router.Query(ID_PREV_PHRASE).enabled);
    EXPECT_TRUE(router.Execute(ID_NEXT_PHRASE));
    EXPECT_EQ(doc.m_nSongPtr, 4800);
    EXPECT_FALSE(router.Query(ID_NEXT_NOTE).enabled);
}

}  // namespace
}  // namespace qv
