/*
 * Registers the handlers for option dialogs, view-setup dialogs, About and Help on three command
 * maps passed in by the caller. Each handler runs a modal dialog seeded with current values. On
 * acceptance it writes the result back to settings or to global view state and invalidates the
 * panes that show it. The colours, transformation and MIDI device commands refuse to run, and are
 * disabled, while the document is playing. RebuildDrawingObjects is the shared step after a colour
 * or font change: it rebuilds colour objects, optionally replaces the text font, then repaints
 * every pane.
 */
#include "editor/app/option_commands.h"

#include <QApplication>

#include "document/doc.h"
#include "document/sequencer_link.h"
#include "editor/app/main_frame.h"
#include "modeling/dialogs/transformation_dialog.h"
#include "songmodel/name_list.h"
#include "ui/app_settings.h"
#include "ui/color_options.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/colors_dialog.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/dialogs/midi_device_dialog.h"
#include "ui/dialogs/view_dialogs.h"
#include "ui/draw/drawing_objects.h"
#include "ui/help_map.h"
#include "ui/midi_device_options.h"
#include "ui/transform_options.h"

namespace qv {

// Chooses the pane the zoom dialog opens on: 1 for notes, 0 for controllers. ID_ZOOM leaves it as
// the last pane-specific zoom command set it.
int g_bZoomNotesPane = 1;

namespace {
// The help context of what has the focus: the active dialog, else the main window.
int ActiveHelpId() {
    // The modal dialog wins over the focus widget. With neither, 0 is returned, the same id Help
    // Finder and Help Index pass.
    if (QWidget* w = QApplication::activeModalWidget()) return HelpIdOfWidget(w);
    if (QWidget* w = QApplication::focusWidget()) return HelpIdOfWidget(w);
    return 0;
}

void RepaintPanes(CMainFrame* frame) {
    // Views that are missing are skipped.
    for (int i = 0; i < kDocViewCount; ++i)
        if (IDocView* v = frame->View(i)) v->InvalidateAll();
}
}  // namespace

void RebuildDrawingObjects(CMainFrame* frame, bool font) {
    RebuildColorObjects();
    if (font) {
        // The new font is built before the old one is deleted, so g_pTextFont is replaced in one
        // assignment.
        QFont* f = MakeTextFont();
        delete g_pTextFont;
        g_pTextFont = f;
    }
    // A null frame rebuilds the objects without repainting anything.
    if (frame) RepaintPanes(frame);
}

void RegisterOptionCommands(CommandMap& docCommands, CommandMap& appCommands, CommandMap& frameCommands,
                            const OptionCommandContext& ctx) {
    CMainFrame* frame = ctx.frame;
    CQV130Doc* doc = ctx.doc;
    // Shared enable state for dialogs that must not run during playback. The handlers check
    // m_bPlaying again because a command can arrive without its state being refreshed.
    auto stopped = [doc](CmdUI& ui) { ui.enabled = !doc->m_bPlaying; };

    docCommands.On(ID_COLORS, [ctx, frame, doc](int) {
        if (doc->m_bPlaying) return;
        CColorsDlg dlg(CurrentColorsChoice(), ctx.systemColors(), frame);
        if (dlg.exec() != QDialog::Accepted) return;
        const ColorsResult r = ApplyColorsChoice(dlg.Choice(), *ctx.settings);
        // Pane repainting happens only when the apply step reports a change; its font flag decides
        // whether the font is rebuilt too.
        if (r.rebuild) RebuildDrawingObjects(frame, r.fontChanged);
    }, stopped);

    docCommands.On(ID_TRANSFORMATION, [ctx, frame, doc](int) {
        if (doc->m_bPlaying) return;
        CTransformationDlg dlg(CurrentTransformOptions(*ctx.transform), frame);
        if (dlg.exec() == QDialog::Accepted) ApplyTransformOptions(dlg.Options(), *ctx.settings, *ctx.transform);
    }, stopped);

    // After the sequencer was lost the dialog stays at hand, and its OK starts a new one.
    auto lost = [ctx] { return ctx.seqLost && ctx.seqLost(); };
    docCommands.On(ID_MIDI_DEVICE, [ctx, frame, doc, lost](int) {
        // Needs a link that is either running or was lost. A link that is down for any other
        // reason leaves the command disabled.
        if (doc->m_bPlaying || !ctx.seq || (!ctx.seq->IsRunning() && !lost())) return;
        CMidiDeviceDlg dlg(CurrentMidiDeviceChoice(), ctx.devices(), g_szAppDir, frame);
        if (dlg.exec() != QDialog::Accepted) return;
        // The restart comes before the choice is applied, so the device settings reach the new
        // child.
        if (lost() && ctx.restartSeq) ctx.restartSeq();
        const MidiDeviceResult r = ApplyMidiDeviceChoice(dlg.Choice(), *ctx.settings, ctx.seq);
        // The parameters pane is repainted only when patch names were replaced and a song is
        // loaded to show them.
        if (r.patchesReplaced && doc->m_bSongPresent)
            if (IDocView* prm = frame->View(kParametersView)) prm->InvalidateAll();
        // The next Play sends the song again, to what may be a new device.
        doc->MarkForResendWithSysex();
    }, [ctx, doc, lost](CmdUI& ui) { ui.enabled = ctx.seq && (ctx.seq->IsRunning() || lost()) && !doc->m_bPlaying; });

    appCommands.On(ID_APP_ABOUT, [frame](int) {
        CAboutDlg dlg(frame);
        dlg.exec();
    });

    auto lanes = [frame](int& mask, bool noTempo, int view) {
        CSelectParamsDlg dlg(mask, noTempo, frame);
        // Cancel, or an accepted but unchanged mask, leaves the global and the pane untouched.
        if (dlg.exec() != QDialog::Accepted || dlg.Mask() == mask) return;
        mask = dlg.Mask();
        if (IDocView* v = frame->View(view)) v->InvalidateAll();
    };
    // The measures lanes pass noTempo as true and the controllers lanes pass false; each command
    // edits its own global mask.
    docCommands.On(ID_VIEW_SELECT_MEASURES, [lanes](int) { lanes(g_nCtrls1, true, kMeasuresView); });
    docCommands.On(ID_VIEW_SELECT_CONTROLLERS, [lanes](int) { lanes(g_nCtrls2, false, kControllersView); });

    auto grid = [frame](int& index) {
        CSnapToGridDlg dlg(index, frame);
        if (dlg.exec() == QDialog::Accepted) index = dlg.Grid();
    };
    // Measures and panes keep separate grid indices, each written only on OK.
    docCommands.On(ID_SNAP_GRID_MEASURES, [grid](int) { grid(g_nGrid1); });
    docCommands.On(ID_SNAP_GRID_PANES, [grid](int) { grid(g_nGrid2); });

    auto zoom = [frame](int id) {
        // ID_ZOOM changes neither flag, so it reopens on the pane chosen last.
        if (id == ID_NOTES_ZOOM) g_bZoomNotesPane = 1;
        if (id == ID_CONTROLLERS_ZOOM) g_bZoomNotesPane = 0;
        IDocView* notes = frame->View(kNotesView);
        IDocView* ctrls = frame->View(kControllersView);
        // Both views are needed to seed the levels; if either is missing, no dialog opens.
        if (!notes || !ctrls) return;
        CZoomDlg::Levels levels{notes->MaxHZoom(), notes->HZoom(), notes->VZoom(), ctrls->VZoom()};
        // The dialog does not change the zoom itself; it posts zoom commands back to the frame
        // through this callback.
        CZoomDlg dlg(levels, g_bZoomNotesPane != 0, [frame](int cmd) { frame->PostCommand(cmd); }, frame);
        dlg.exec();
    };
    docCommands.On(ID_NOTES_ZOOM, zoom);
    docCommands.On(ID_CONTROLLERS_ZOOM, zoom);
    docCommands.On(ID_ZOOM, zoom);

    // Help Finder and Help Index both open help at id 0; only ID_HELP looks up the context of the
    // active widget.
    frameCommands.On(ID_HELP_FINDER, [](int) { OpenHelp(0); });
    frameCommands.On(ID_HELP_INDEX, [](int) { OpenHelp(0); });
    frameCommands.On(ID_HELP, [](int) { OpenHelp(ActiveHelpId()); });
    frameCommands.On(ID_CONTEXT_HELP, [](int) { CContextHelpMode::Begin(); });
}

}  // namespace qv
