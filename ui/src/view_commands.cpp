/*
 * Registers the view menu commands on a CommandMap, each with a handler and an update callback
 * that sets the enabled or checked state. Lane commands change the lane masks of the measures pane
 * (g_nCtrls1) and the controllers pane (g_nCtrls2) and repaint. Zoom commands change one axis of
 * one pane, keep its centre and save the new level in a global. Navigation commands pass to the
 * document, with the note steps using the current grid step. RegisterViewCommands runs all three
 * groups.
 */
#include "ui/view_commands.h"

#include "document/doc.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"
#include "ui/snap_grid.h"

namespace qv {

namespace {

void Repaint(CQV130Doc& doc, int view) {
    // A view the document does not have is skipped.
    if (IDocView* v = doc.GetView(view)) v->InvalidateAll();
}

// Lane bits by command: the measures toolbar's five and the controllers toolbar's six.
constexpr int kMeasLaneFirst = ID_MEAS_VELOCITY;
// Consecutive command ids map to bits 4, 8, 16 and so on.
int MeasuresLaneBit(int id) { return 4 << (id - kMeasLaneFirst); }
// Velocity gives bit 4, and commands from expression onward give 8, 16 and so on.
int ControllersLaneBit(int id) { return id == ID_CTRL_VELOCITY ? 4 : 8 << (id - ID_CTRL_EXPRESSION); }

void RegisterLaneCommands(CommandMap& m, CQV130Doc& doc) {
    auto setMeasures = [&doc](int mask) {
        g_nCtrls1 = mask;
        Repaint(doc, kMeasuresView);
    };
    // Each preset is enabled only when it would change the mask.
    m.On(ID_VIEW_NOTES_MEASURES, [=](int) { setMeasures(0); }, [](CmdUI& ui) { ui.enabled = g_nCtrls1 != 0; });
    m.On(ID_VIEW_ALL_MEASURES, [=](int) { setMeasures(kMeasuresLaneMask); },
         [](CmdUI& ui) { ui.enabled = g_nCtrls1 != kMeasuresLaneMask; });
    // Each lane command flips its own bit and shows checked while the bit is set.
    m.On(ID_MEAS_VELOCITY, ID_MEAS_PITCH_WHEEL, [=](int id) { setMeasures(g_nCtrls1 ^ MeasuresLaneBit(id)); },
         [](CmdUI& ui) { ui.checked = (g_nCtrls1 & MeasuresLaneBit(ui.id)) != 0; });

    // The edit tool of the controllers pane depends on how many lanes it shows.
    auto setControllers = [&doc](int mask) {
        g_nCtrls2 = mask;
        Repaint(doc, kControllersView);
        // The edit mode is reapplied after every change to the mask.
        doc.ApplyEditMode();
    };
    m.On(ID_VIEW_ALL_CONTROLLERS, [=, &doc](int) {
        // Showing all lanes also repaints the notes pane before the mask changes.
        Repaint(doc, kNotesView);
        setControllers(kControllersLaneMask);
    }, [](CmdUI& ui) { ui.enabled = g_nCtrls2 != kControllersLaneMask; });
    m.On(ID_CTRL_NONE, [=](int) { setControllers(0); }, [](CmdUI& ui) { ui.enabled = g_nCtrls2 != 0; });
    auto toggle = [=](int id) { setControllers(g_nCtrls2 ^ ControllersLaneBit(id)); };
    auto checked = [](CmdUI& ui) { ui.checked = (g_nCtrls2 & ControllersLaneBit(ui.id)) != 0; };
    m.On(ID_CTRL_VELOCITY, toggle, checked);
    // Velocity is registered on its own because its bit does not follow the shift used for the
    // range.
    m.On(ID_CTRL_EXPRESSION, ID_CTRL_TEMPO, toggle, checked);
}

// One zoom axis of a pane, read and set through the pane.
struct ZoomAxis {
    bool vertical;
    int Level(const IDocView& v) const { return vertical ? v.VZoom() : v.HZoom(); }
    int Max(const IDocView& v) const { return vertical ? v.MaxVZoom() : v.MaxHZoom(); }
    void Set(IDocView& v, int level) const {
        if (vertical) v.SetVZoom(level);
        else v.SetHZoom(level);
    }
};

bool CanZoom(const CQV130Doc& doc, int view, ZoomAxis axis, int delta) {
    const IDocView* v = doc.GetView(view);
    if (!doc.m_bSongPresent || !v) return false;
    // Zoom in needs a level below the maximum, zoom out a level above 1; with no song or no view,
    // neither is allowed.
    return delta > 0 ? axis.Level(*v) < axis.Max(*v) : axis.Level(*v) > 1;
}

// Changes a pane's level on one axis with the centre kept. The two bottom panes share one time
// axis: a horizontal change gives the controllers pane the notes pane's level as well.
void Zoom(CQV130Doc& doc, int view, ZoomAxis axis, int delta, int* setting) {
    if (!CanZoom(doc, view, axis, delta)) return;
    IDocView* v = doc.GetView(view);
    long tick = 0;
    int y = 0;
    // The centre is read before the level changes so that CenterOn can restore it afterwards.
    v->GetCenter(&tick, &y);
    axis.Set(*v, axis.Level(*v) + delta);
    if (!axis.vertical)
        if (IDocView* ctrls = doc.GetView(kControllersView)) ctrls->SetHZoom(v->HZoom());
    v->CenterOn(tick, y);
    *setting = axis.Level(*v);
}

void RegisterZoomCommands(CommandMap& m, CQV130Doc& doc) {
    struct Command {
        int id, view;
        ZoomAxis axis;
        int delta;
        int* setting;
    };
    // Each entry pairs a direction with the global that remembers that axis's level.
    const Command zooms[] = {
        {ID_HZOOM_IN, kNotesView, {false}, 1, &g_nHZoom},
        {ID_HZOOM_OUT, kNotesView, {false}, -1, &g_nHZoom},
        {ID_NOTES_VZOOM_IN, kNotesView, {true}, 1, &g_nVZoomPhr},
        {ID_NOTES_VZOOM_OUT, kNotesView, {true}, -1, &g_nVZoomPhr},
        {ID_CTRL_VZOOM_IN, kControllersView, {true}, 1, &g_nVZoomCtr},
        {ID_CTRL_VZOOM_OUT, kControllersView, {true}, -1, &g_nVZoomCtr},
    };
    // Each entry is captured by value because the array is local and the callbacks outlive it.
    for (const Command& z : zooms)
        m.On(z.id, [z, &doc](int) { Zoom(doc, z.view, z.axis, z.delta, z.setting); },
             [z, &doc](CmdUI& ui) { ui.enabled = CanZoom(doc, z.view, z.axis, z.delta); });
}

void RegisterNavigationCommands(CommandMap& m, CQV130Doc& doc) {
    // The grid step is computed on each call, so it follows the current grid and measure settings.
    auto lookBack = [&doc] { return GridStep(g_nGrid2, doc.m_nTicksPerMeasure, doc.m_nDivision); };
    auto back = [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateGoBack(); };
    auto forward = [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateGoForward(); };
    m.On(ID_PREV_PHRASE, [&doc](int) { doc.OnPrevPhrase(); }, back);
    m.On(ID_NEXT_PHRASE, [&doc](int) { doc.OnNextPhrase(); }, forward);
    m.On(ID_PREV_NOTE, [&doc, lookBack](int) { doc.OnPrevNote(lookBack()); }, back);
    m.On(ID_NEXT_NOTE, [&doc, lookBack](int) { doc.OnNextNote(lookBack()); }, forward);
}

}  // namespace

// The three groups are registered in a fixed order on the same map.
void RegisterViewCommands(CommandMap& commands, CQV130Doc& doc) {
    RegisterLaneCommands(commands, doc);
    RegisterZoomCommands(commands, doc);
    RegisterNavigationCommands(commands, doc);
}

}  // namespace qv
