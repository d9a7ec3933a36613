/*
 * Registers the view commands on a CommandMap: lane toggles for the measures and controllers
 * panes, zoom steps for the notes and controllers panes, and note and phrase navigation. Each
 * command pairs an action with an update handler that sets enabled or checked from the same
 * globals or document state the action writes. Horizontal zoom keeps both time panes at one level.
 * Navigation hands the document a look-back taken from the notes grid.
 */
#include "workspace/view_commands.h"

#include "songmodel/doc.h"
#include "workspace/app_settings.h"
#include "workspace/command_ids.h"

namespace qv {

namespace {

// One snap step in ticks: a measure for index 0 and for an index past the table.
long GridStep(int grid, int division, int ticksPerMeasure) {
    static constexpr int kNum[kMaxGridIndex + 1] = {4, 4, 2, 4, 1, 2, 1, 1, 1, 1, 1};
    static constexpr int kDen[kMaxGridIndex + 1] = {1, 1, 1, 3, 1, 3, 2, 3, 4, 6, 8};
    if (grid <= 0 || grid > kMaxGridIndex) return ticksPerMeasure;
    // For example, index 6 at division 120 gives 120 x 1 / 2 = 60 and index 10 gives 15. Negative
    // indexes also fall back to a measure.
    const long step = long(division) * kNum[grid] / kDen[grid];
    // Integer division can reach 0 at small divisions, for example 4 x 1 / 8. The step is then
    // raised to 1 tick.
    return step > 0 ? step : 1;
}

void Repaint(CQV130Doc& doc, int view) {
    if (IDocView* v = doc.GetView(view)) v->InvalidateAll();
}

// Lane bits by command: the measures toolbar's five and the controllers toolbar's six.
constexpr int kMeasLaneFirst = ID_MEAS_VELOCITY;
// Ids from ID_MEAS_VELOCITY onward map to 4, 8, 16 and so on, so pitch wheel is 64.
int MeasuresLaneBit(int id) { return 4 << (id - kMeasLaneFirst); }
// Velocity is 4 by itself, and the lanes from expression onward start at 8, so tempo is 128.
int ControllersLaneBit(int id) { return id == ID_CTRL_VELOCITY ? 4 : 8 << (id - ID_CTRL_EXPRESSION); }

void RegisterLaneCommands(CommandMap& m, CQV130Doc& doc) {
    auto setMeasures = [&doc](int mask) {
        g_nCtrls1 = mask;
        Repaint(doc, kMeasuresView);
    };
    m.On(ID_VIEW_NOTES_MEASURES, [=](int) { setMeasures(0); }, [](CmdUI& ui) { ui.enabled = g_nCtrls1 != 0; });
    m.On(ID_VIEW_ALL_MEASURES, [=](int) { setMeasures(kMeasuresLaneMask); },
         [](CmdUI& ui) { ui.enabled = g_nCtrls1 != kMeasuresLaneMask; });
    // XOR flips one lane, and the check mark reads the same bit back.
    m.On(ID_MEAS_VELOCITY, ID_MEAS_PITCH_WHEEL, [=](int id) { setMeasures(g_nCtrls1 ^ MeasuresLaneBit(id)); },
         [](CmdUI& ui) { ui.checked = (g_nCtrls1 & MeasuresLaneBit(ui.id)) != 0; });

    // The edit tool of the controllers pane depends on how many lanes it shows.
    auto setControllers = [&doc](int mask) {
        g_nCtrls2 = mask;
        Repaint(doc, kControllersView);
        doc.ApplyEditMode();
    };
    // View All Controllers also repaints the notes pane, and the other controller commands do not.
    m.On(ID_VIEW_ALL_CONTROLLERS, [=, &doc](int) {
        Repaint(doc, kNotesView);
        setControllers(kControllersLaneMask);
    }, [](CmdUI& ui) { ui.enabled = g_nCtrls2 != kControllersLaneMask; });
    m.On(ID_CTRL_NONE, [=](int) { setControllers(0); }, [](CmdUI& ui) { ui.enabled = g_nCtrls2 != 0; });
    auto toggle = [=](int id) { setControllers(g_nCtrls2 ^ ControllersLaneBit(id)); };
    auto checked = [](CmdUI& ui) { ui.checked = (g_nCtrls2 & ControllersLaneBit(ui.id)) != 0; };
    m.On(ID_CTRL_VELOCITY, toggle, checked);
    m.On(ID_CTRL_EXPRESSION, ID_CTRL_TEMPO, toggle, checked);
}

bool CanZoom(const CQV130Doc& doc, int view, int axis, int delta) {
    const IDocView* v = doc.GetView(view);
    if (!doc.m_bSongPresent || !v) return false;
    // Zoom-in needs the level below the view's maximum, and zoom-out needs it above 1. Without a
    // song or a view both are disabled.
    return delta > 0 ? v->Zoom(axis) < v->MaxZoom(axis) : v->Zoom(axis) > 1;
}

// The two bottom panes share one time axis: the controllers pane always takes the notes pane's
// level, and the notes pane's centre is kept.
void ZoomHorizontal(CQV130Doc& doc, int delta) {
    if (!CanZoom(doc, kNotesView, kZoomHorizontal, delta)) return;
    IDocView* notes = doc.GetView(kNotesView);
    int tick = 0, row = 0;
    // The centre is read before the level changes and restored after it, so the zoom keeps the
    // same point in view.
    notes->GetCenter(&tick, &row);
    notes->SetZoom(kZoomHorizontal, notes->Zoom(kZoomHorizontal) + delta);
    // The controllers pane takes the notes pane's new level rather than stepping its own, so 7
    // becomes 4 when the notes pane goes from 3 to 4.
    if (IDocView* ctrls = doc.GetView(kControllersView)) ctrls->SetZoom(kZoomHorizontal, notes->Zoom(kZoomHorizontal));
    notes->CenterOn(tick, row);
    g_nHZoom = notes->Zoom(kZoomHorizontal);
}

void ZoomVertical(CQV130Doc& doc, int view, int delta, int* setting) {
    if (!CanZoom(doc, view, kZoomVertical, delta)) return;
    IDocView* v = doc.GetView(view);
    int tick = 0, y = 0;
    v->GetCenter(&tick, &y);
    v->SetZoom(kZoomVertical, v->Zoom(kZoomVertical) + delta);
    v->CenterOn(tick, y);
    *setting = v->Zoom(kZoomVertical);
}

void RegisterZoomCommands(CommandMap& m, CQV130Doc& doc) {
    struct Zoom {
        int id, view, axis, delta;
        int* setting;
    };
    const Zoom zooms[] = {
        {ID_HZOOM_IN, kNotesView, kZoomHorizontal, 1, &g_nHZoom},
        {ID_HZOOM_OUT, kNotesView, kZoomHorizontal, -1, &g_nHZoom},
        {ID_NOTES_VZOOM_IN, kNotesView, kZoomVertical, 1, &g_nVZoomPhr},
        {ID_NOTES_VZOOM_OUT, kNotesView, kZoomVertical, -1, &g_nVZoomPhr},
        {ID_CTRL_VZOOM_IN, kControllersView, kZoomVertical, 1, &g_nVZoomCtr},
        {ID_CTRL_VZOOM_OUT, kControllersView, kZoomVertical, -1, &g_nVZoomCtr},
    };
    for (const Zoom& z : zooms) {
        // z is copied into both lambdas because the zooms array ends with this function.
        m.On(z.id, [z, &doc](int) {
            if (z.axis == kZoomHorizontal) ZoomHorizontal(doc, z.delta);
            else ZoomVertical(doc, z.view, z.delta, z.setting);
        }, [z, &doc](CmdUI& ui) { ui.enabled = CanZoom(doc, z.view, z.axis, z.delta); });
    }
}

void RegisterNavigationCommands(CommandMap& m, CQV130Doc& doc) {
    // g_nGrid2 is read each time the command runs, so a grid change applies without registering
    // again.
    auto lookBack = [&doc] { return GridStep(g_nGrid2, doc.m_nDivision, doc.m_nTicksPerMeasure); };
    auto back = [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateGoBack(); };
    auto forward = [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateGoForward(); };
    m.On(ID_PREV_PHRASE, [&doc](int) { doc.OnPrevPhrase(); }, back);
    m.On(ID_NEXT_PHRASE, [&doc](int) { doc.OnNextPhrase(); }, forward);
    m.On(ID_PREV_NOTE, [&doc, lookBack](int) { doc.OnPrevNote(lookBack()); }, back);
    m.On(ID_NEXT_NOTE, [&doc, lookBack](int) { doc.OnNextNote(lookBack()); }, forward);
}

}  // namespace

void RegisterViewCommands(CommandMap& commands, CQV130Doc& doc) {
    RegisterLaneCommands(commands, doc);
    RegisterZoomCommands(commands, doc);
    RegisterNavigationCommands(commands, doc);
}

}  // namespace qv
