/*
 * The application object that ties settings, global name lists, drawing objects, the external
 * sequencer link, the document and the main frame together, and registers the document and
 * application command handlers. InitInstance must run first: it either hands off to a running
 * instance and returns false, or builds everything in a fixed order and sets m_bStarted. Opening,
 * saving, the recent-file list and the last dialog folder go through OpenFile, DoSave and
 * AddRecentFile, which keep paths in absolute form. Play and Device Reset restart a lost sequencer
 * process through RestartSequencer. ExitInstance stops the sequencer and writes settings only
 * after a full start; the destructor frees the globals.
 */
#include "editor/app/qv130_app.h"

#include "editor/app/file_names.h"
#include "editor/app/open_song_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <numeric>

#include "document/doc.h"
#include "editor/app/edit_commands.h"
#include "editor/app/main_frame.h"
#include "editor/app/option_commands.h"
#include "editor/app/progress_status_bar.h"
#include "editor/app/qsettings_store.h"
#include "editor/app/qt_doc_services.h"
#include "editor/app/seq_watcher.h"
#include "editor/app/single_instance.h"
#include "modeling/dialogs/modeler_dlg.h"
#include "modeling/preset_list.h"
#include "modeling/style_catalog.h"
#include "platform/mididevices.h"
#include "sequencer/seq_link.h"
#include "songmodel/name_list.h"
#include "tools/dialogs/tool_commands.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"
#include "ui/dialogs/splash_window.h"
#include "ui/draw/art.h"
#include "ui/draw/drawing_objects.h"
#include "ui/view_commands.h"

namespace qv {

namespace {
// The number of recent-file slots is the inclusive id range, so FIRST and LAST are both usable.
constexpr int kRecentCount = ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1;
// Used by the Save As dialog, which lists only *.mid; the open dialog also shows .midi and .kar.
const char* const kMidiFilter = "Standard MIDI Files (*.mid);;All Files (*)";

// Alpha is dropped; only red, green and blue are kept.
ColorRef FromQColor(const QColor& c) { return MakeRgb(c.red(), c.green(), c.blue()); }

// Maps Qt palette roles to the colour names the drawing code reads; the button shadow is taken
// from Dark.
SystemColors PaletteColors() {
    const QPalette pal = QApplication::palette();
    SystemColors s;
    s.window = FromQColor(pal.color(QPalette::Base));
    s.windowText = FromQColor(pal.color(QPalette::Text));
    s.highlight = FromQColor(pal.color(QPalette::Highlight));
    s.highlightText = FromQColor(pal.color(QPalette::HighlightedText));
    s.buttonShadow = FromQColor(pal.color(QPalette::Dark));
    s.buttonFace = FromQColor(pal.color(QPalette::Button));
    s.buttonText = FromQColor(pal.color(QPalette::ButtonText));
    return s;
}
}  // namespace

CQV130App::CQV130App() : CQV130App(Options{}) {}
CQV130App::CQV130App(Options options)
    : m_options(std::move(options)), m_pModelerParams(std::make_unique<TransformParams>(TransformParams::Defaults())) {}

CQV130App::~CQV130App() {
    // The watcher goes first, then the sequencer child is stopped, before the frame and document
    // it refers to are destroyed.
    m_pSeqWatcher.reset();
    // Our child is told to close on every way out, also when start-up gave up half-way.
    if (m_pSeq) m_pSeq->Shutdown();
    m_pFrame.reset();
    m_pDoc.reset();
    DestroyDrawingObjects();
    delete g_pPatchNames;
    delete g_pCtrlNames;
    delete g_pDrumNames;
    // The globals are set back to null so no pointer to freed lists remains.
    g_pPatchNames = g_pCtrlNames = g_pDrumNames = nullptr;
    delete g_pStyleCatalog;
    delete g_pPresetList;
    g_pStyleCatalog = nullptr;
    g_pPresetList = nullptr;
}

bool CQV130App::InitInstance(const CommandLine& cl) {
    // A second start on the same display only brings the first to the front, handing it the
    // file to open; it touches no settings.
    m_pInstance = std::make_unique<CSingleInstance>(m_options.instanceName);
    if (m_pInstance->AnotherIsRunning(FileNameToQString(cl.file))) return false;

    // The trailing slash lets later code append file names directly, as in g_szAppDir plus
    // "qv21seq".
    g_szAppDir = QCoreApplication::applicationDirPath().toStdString() + "/";
    // An empty settingsFile uses the per-user default store; a given one reads that INI file.
    m_pSettings = m_options.settingsFile.isEmpty() ? std::make_unique<QSettingsStore>()
                                                   : std::make_unique<QSettingsStore>(m_options.settingsFile);
    // Needs m_pSettings, so it cannot run before the store is created.
    LoadRecentFiles();

    ReadStateSettings(*m_pSettings);
    ReadNameListSettings(*m_pSettings);
    // The lists take their files from g_szPatchesFile, g_szCtrlsFile and g_szDrumsFile as they
    // stand after the settings reads above.
    g_pPatchNames = new CNameList(g_szPatchesFile, false, "gm.prg");
    g_pCtrlNames = new CNameList(g_szCtrlsFile, true, "gm.ctl");
    g_pDrumNames = new CNameList(g_szDrumsFile, false, "gmnotes.drm");
    g_pStyleCatalog = new CStyleCatalog();
    g_pPresetList = new CPresetList();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The screen width is subtracted from 32767, with 1024 used when there is no screen; a
    // 1920-pixel screen gives 30847.
    g_nMaxExtent = 32767 - (screen ? screen->geometry().width() : 1024);
    // The parameters width is the sum of all header widths; with no widths the sum is 0.
    g_nPrmWidth = std::accumulate(g_nPrmHdrWidth.begin(), g_nPrmHdrWidth.end(), 0);
    ReadOptionSettings(*m_pSettings, m_transform);
    ReadFontSettings(*m_pSettings);
    // The current palette colours are passed along with the stored colour settings.
    ReadColorSettings(*m_pSettings, PaletteColors());
    // Built only after the font and colour settings are read, since the objects are made from
    // them.
    CreateDrawingObjects();

    m_pClipboard = std::make_unique<QtClipboard>();
    // Boxes shown before start-up has finished have no owner window.
    m_pMessages = std::make_unique<QtMessageSink>([this]() -> QWidget* {
        return m_bStarted ? QApplication::activeWindow() : nullptr;
    });
    m_pWait = std::make_unique<QtWaitCursor>();
    // Started before the document and frame so m_pSeq exists for the command context below. The
    // message sink is already in place because Start reports its failure through it.
    StartSequencer();

    m_pDoc = std::make_unique<CQV130Doc>();
    m_pFrame = std::make_unique<CMainFrame>(m_router, *m_pSettings);
    m_router.SetTarget(CommandRouter::kDocument, &m_docCommands);
    m_router.SetTarget(CommandRouter::kApp, &m_appCommands);
    RegisterDocCommands();
    RegisterAppCommands();
    // The device list and the lost and restart checks are callbacks, so each dialog opening sees
    // the state at that moment rather than at start-up.
    RegisterOptionCommands(m_docCommands, m_appCommands, m_pFrame->Commands(),
                           {m_pFrame.get(), m_pDoc.get(), m_pSettings.get(), &m_transform, m_pSeq.get(),
                            PaletteColors, [] {
                                std::vector<std::string> names;
                                for (const MidiDeviceInfo& d : MidiOutputDevices()) names.push_back(d.name);
                                return names;
                            }, [this] { return SequencerLost(); }, [this] { return RestartSequencer(); }});
    // The document is given each view and every service before any song is loaded.
    for (int i = 0; i < kDocViewCount; ++i) m_pDoc->SetView(i, m_pFrame->View(i));
    m_pDoc->SetSequencer(m_pSeq.get());
    m_pDoc->SetClipboard(m_pClipboard.get());
    m_pDoc->SetMessageSink(m_pMessages.get());
    m_pDoc->SetProgress(m_pFrame->StatusBar());
    m_pDoc->SetWaitCursor(m_pWait.get());
    m_pDoc->SetMainWindow(m_pFrame.get());
    m_pFrame->SetActiveDocument(m_pDoc.get());
    m_pFrame->SetTransformSettings(&m_transform);
    // The watcher is created after the frame it reports to exists.
    m_pSeqWatcher = std::make_unique<CSeqWatcher>(*m_pSeq, *m_pFrame);
    ConfigureSequencer();
    m_pFrame->SetRecentFiles(m_recent);
    // Closing the window asks about unsaved changes the same way File > New and Open do.
    m_pFrame->canClose = [this] { return SaveModified(); };
    m_pFrame->fileDropped = [this](const QString& f) { OpenFile(f); };
    connect(m_pInstance.get(), &CSingleInstance::activationRequested, m_pFrame.get(), [this] {
        if (m_pFrame->isMinimized()) m_pFrame->showNormal();
        m_pFrame->raise();
        m_pFrame->activateWindow();
    });
    connect(m_pInstance.get(), &CSingleInstance::openRequested, this, [this](const QString& file) {
        // Out of the socket's slot, as the user's own File > Open would run.
        QTimer::singleShot(0, this, [this, file] { OpenWhenFree(file); });
    });

    // Even when a file is named on the command line, an empty document and initialised views come
    // first, so a failed open still leaves a usable editor.
    m_pDoc->OnNewDocument();
    for (int i = 0; i < kDocViewCount; ++i) m_pFrame->View(i)->InitialUpdate();
    bool opened = false;
    if (!cl.file.empty()) {
        // A file that cannot be opened has shown its message; the editor goes on empty.
        opened = m_pDoc->OnOpenDocument(cl.file);
        if (opened) AddRecentFile(FileNameToQString(cl.file));
    }
    UpdateTitle();

    ReadPaneSettings(*m_pSettings);
    // The song's folder is where the next File > Open starts, not the one stored last time.
    if (opened) RememberFolder(FileNameToQString(cl.file));
    m_pFrame->show();
    CSplashWindow::EnableSplash(cl.showSplash);
    CSplashWindow::ShowSplash(m_pFrame.get());
    m_pFrame->RefreshCommandStates();
    // Set last, so message boxes get an owner only from now on, and ExitInstance writes settings
    // only after this point.
    m_bStarted = true;
    return true;
}

void CQV130App::StartSequencer() {
    SeqLinkOptions opt;
    // With no program given, the sequencer is looked for in the application's own folder.
    opt.program = m_options.seqProgram.empty() ? g_szAppDir + "qv21seq" : m_options.seqProgram;
    opt.extraArgs = m_options.seqArgs;
    m_pSeq = std::make_unique<CSeqLink>(std::move(opt));
    // Waits for the hello within the link's deadline; on failure message 257 has been shown and
    // the link stays down, so the editor runs without playback.
    m_pSeq->Start(m_pMessages.get());
}

void CQV130App::ConfigureSequencer() {
    // Pushes device and SysEx settings from the globals to the child; it runs after every
    // successful start.
    m_pSeq->SeqSetNotifyWindow();
    m_pSeq->SeqSetDevice(g_nMidiReset, g_nMidiDev);
    m_pSeq->SeqSetSysExReact(g_nSysExReact);
    m_pSeq->SeqSetSysExDelay(g_nSysExDelay);
}

// True only when the link reports a loss while not running; a link that never came up does not
// count as lost.
bool CQV130App::SequencerLost() const { return m_pSeq && !m_pSeq->IsRunning() && m_pSeq->WasLost(); }

bool CQV130App::RestartSequencer() {
    // A new child on the same link; when it does not come up, message 257 says so and playback
    // stays off until the next try.
    m_pSeq->Shutdown();
    if (!m_pSeq->Start(m_pMessages.get())) {
        // The frame refreshes even on failure, so command states show playback as unavailable.
        m_pFrame->ScheduleRefresh();
        return false;
    }
    ConfigureSequencer();
    CQV130Doc& doc = *m_pDoc;
    // The tempo factor and, with a song, its timebase are sent again, because ConfigureSequencer
    // covers only device and SysEx settings.
    if (doc.m_nTempoIndex != 2) m_pSeq->SeqSetTempoFactor(doc.m_nTempoIndex);
    if (doc.m_bSongPresent) m_pSeq->SeqSetTimebase(doc.m_nDivision);
    // The new sequencer holds no song: the next Play sends it, with its SysEx as after a load.
    doc.MarkForResendWithSysex();
    m_pFrame->ScheduleRefresh();
    return true;
}

int CQV130App::ExitInstance() {
    m_pSeqWatcher.reset();
    if (m_pSeq) m_pSeq->Shutdown();
    // A second instance, or a start-up that stopped early, leaves the stored settings and recent
    // files as they were.
    if (m_bStarted && m_pSettings) {
        WriteShutdownSettings(*m_pSettings);
        SaveRecentFiles();
        m_pSettings->Sync();
    }
    return 0;
}

QString CQV130App::DialogFolder() const {
    const QString dir = FileNameToQString(g_szLastDir);
    // Falls back to the home folder when no folder is remembered or it is no longer a directory.
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QDir::homePath();
}

void CQV130App::RememberFolder(const QString& file) {
    g_szLastDir = FolderOfFileName(FileNameToBytes(file));
}

void CQV130App::UpdateTitle() {
    const std::string& path = m_pDoc->PathName();
    // An unnamed document shows as "Untitled - QV".
    const QString name = path.empty() ? tr("Untitled") : DisplayedFileName(path);
    m_pFrame->setWindowTitle(name + QStringLiteral(" - QV"));
}

bool CQV130App::SaveModified() {
    if (!m_pDoc || !m_pDoc->IsModified()) return true;
    const std::string& path = m_pDoc->PathName();
    const QString name = path.empty() ? tr("Untitled") : DisplayedFileName(path);
    // Cancel makes the caller abandon its action, No discards the changes, and Yes saves, asking
    // for a name when there is none.
    const auto answer = QMessageBox::question(m_pFrame.get(), QStringLiteral("QV"), tr("Save changes to %1?").arg(name),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    return DoSave(path.empty());
}

bool CQV130App::DoSave(bool askName) {
    QString path = FileNameToQString(m_pDoc->PathName());
    if (askName || path.isEmpty()) {
        path = AskSaveName();
        if (path.isEmpty()) return false;
    }
    // A failed save returns false and leaves the remembered folder, the recent files and the title
    // unchanged.
    if (!m_pDoc->OnSaveDocument(FileNameToBytes(path))) return false;
    RememberFolder(path);
    AddRecentFile(path);
    UpdateTitle();
    return true;
}

QString CQV130App::AskSaveName() {
    QFileDialog dialog(m_pFrame.get(), tr("Save As"), DialogFolder(), kMidiFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the extension itself before it asks about replacing a file, so the name it
    // confirms is the name written. Our own dialog, since a desktop's may add it only afterwards.
    dialog.setDefaultSuffix(QStringLiteral("mid"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    // An empty selection gives an empty string, which DoSave treats as cancel.
    return dialog.selectedFiles().value(0);
}

bool CQV130App::OpenFile(const QString& path) {
    // Cancelling the save question keeps the current song and opens nothing.
    if (!SaveModified()) return false;
    const bool ok = m_pDoc->OnOpenDocument(FileNameToBytes(path));
    if (ok) {
        RememberFolder(path);
        AddRecentFile(path);
    } else {
        // A file that no longer opens leaves the recent-file list; the song that was open stays
        // as it was, and so do its panes.
        if (m_recent.removeAll(FileNameToQString(AbsoluteFileName(FileNameToBytes(path)))) > 0)
            m_pFrame->SetRecentFiles(m_recent);
    }
    UpdateTitle();
    m_pFrame->ScheduleRefresh();
    return ok;
}

void CQV130App::OpenWhenFree(const QString& path) {
    // Under an open dialog the file waits, as the File menu would, until the dialog is closed.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // Polls every 250 ms until no modal dialog or popup is open.
        QTimer::singleShot(250, this, [this, path] { OpenWhenFree(path); });
        return;
    }
    OpenFile(path);
}

void CQV130App::RegisterAppCommands() {
    m_appCommands.On(ID_FILE_OPEN, [this](int) {
        // Listed from the folder's bytes: a name that is not UTF-8 is shown and opened as it is.
        COpenSongDialog dialog(m_pFrame.get(), FileNameToBytes(DialogFolder()));
        // An accepted dialog with no chosen path opens nothing.
        if (dialog.exec() == QDialog::Accepted && !dialog.SelectedFile().empty())
            OpenFile(FileNameToQString(dialog.SelectedFile()));
    });
    m_appCommands.On(ID_FILE_NEW, [this](int) {
        if (!SaveModified()) return;
        m_pDoc->OnNewDocument();
        // The views are re-initialised for the new document, as in InitInstance.
        for (int i = 0; i < kDocViewCount; ++i) m_pFrame->View(i)->InitialUpdate();
        UpdateTitle();
    });
    m_appCommands.On(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](int id) {
        const int i = id - ID_FILE_MRU_FIRST;
        // A slot beyond the list does nothing; with four entries, ID_FILE_MRU_FIRST + 5 is ignored
        // and also disabled.
        if (i < m_recent.size()) OpenFile(m_recent[i]);
    }, [this](CmdUI& ui) { ui.enabled = ui.id - ID_FILE_MRU_FIRST < m_recent.size(); });
}

void CQV130App::RegisterDocCommands() {
    CQV130Doc& doc = *m_pDoc;
    RegisterEditCommands(m_docCommands, doc, [this]() -> QWidget* { return m_pFrame.get(); });
    RegisterToolCommands(m_docCommands, doc, m_transform);
    m_docCommands.On(ID_EDIT_COPY, [&doc](int) { doc.OnEditCopy(); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateEditCopy(); });
    m_docCommands.On(ID_EDIT_PASTE, [this, &doc](int) {
        doc.OnEditPaste();
        UpdateTitle();
    }, [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateEditPaste(); });
    m_docCommands.On(ID_EDIT_UNDO, [&doc](int) { doc.OnEditUndo(); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateEditUndo(); });
    m_docCommands.On(ID_FILE_SAVE, [this](int) { DoSave(false); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.m_bSongPresent; });
    m_docCommands.On(ID_FILE_SAVE_AS, [this](int) { DoSave(true); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.m_bSongPresent; });
    // After the sequencer was lost, Play and Device Reset start a new one first.
    m_docCommands.On(ID_PLAY, [this, &doc](int) {
        // A lost sequencer is restarted first; Play runs only if the link was not lost or the
        // restart succeeded.
        if (!SequencerLost() || RestartSequencer()) doc.OnPlay();
    }, [this, &doc](CmdUI& ui) {
        // Enabled even when the document says no, if the sequencer was lost and a song is loaded,
        // so Play can trigger the restart.
        ui.enabled = doc.OnUpdatePlay(&ui.checked) || (SequencerLost() && doc.m_bSongPresent);
    });
    m_docCommands.On(ID_STOP, [&doc](int) { doc.OnStop(); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateStop(&ui.checked); });
    m_docCommands.On(ID_REWIND, [&doc](int) { doc.OnRewind(); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateRewind(); });
    m_docCommands.On(ID_FAST_FORWARD, [&doc](int) { doc.OnFastForward(); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateFastForward(); });
    m_docCommands.On(ID_LOOP, [&doc](int) { doc.OnLoop(); },
                     [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateLoop(&ui.checked); });
    m_docCommands.On(ID_DEVICE_RESET, [this, &doc](int) {
        if (!SequencerLost() || RestartSequencer()) doc.OnDeviceReset();
    }, [this, &doc](CmdUI& ui) { ui.enabled = doc.OnUpdateDeviceReset() || SequencerLost(); });
    m_docCommands.On(ID_MODELING, [this, &doc](int) {
        CModelerDlg dlg(*m_pModelerParams, m_pFrame.get());
        dlg.SetTransformSettings(m_transform);
        CToolDialog::Launch(doc, dlg);
        UpdateTitle();
        m_pFrame->ScheduleRefresh();
    }, [&doc](CmdUI& ui) { ui.enabled = ToolCommandEnabled(doc); });
    m_docCommands.On(ID_TEMPO_05, ID_TEMPO_20, [this, &doc](int id) {
        // The tempo index is the id's offset from ID_TEMPO_05, so ID_TEMPO_05 + 3 gives 3; the
        // frame is told only when the index changes.
        if (id - ID_TEMPO_05 != doc.m_nTempoIndex) m_pFrame->SetTempoIndex(id - ID_TEMPO_05);
        doc.OnTempo(id);
    }, [&doc](CmdUI& ui) { ui.enabled = doc.OnUpdateTempo(ui.id, &ui.checked); });
    RegisterViewCommands(m_docCommands, doc);
}

void CQV130App::AddRecentFile(const QString& path) {
    // Entries are stored absolute and appear once, newest first, with the oldest dropped past
    // kRecentCount.
    const QString abs = FileNameToQString(AbsoluteFileName(FileNameToBytes(path)));
    m_recent.removeAll(abs);
    m_recent.prepend(abs);
    while (m_recent.size() > kRecentCount) m_recent.removeLast();
    // The frame may not exist yet; it receives the list when it is created.
    if (m_pFrame) m_pFrame->SetRecentFiles(m_recent);
}

void CQV130App::LoadRecentFiles() {
    m_recent.clear();
    for (int i = 1; i <= kRecentCount; ++i) {
        const std::string f = m_pSettings->GetString("Recent File List", "File" + std::to_string(i), "");
        // Empty entries, entries of 4096 bytes or more, and duplicates are skipped; the order from
        // File1 upwards is kept.
        if (!f.empty() && f.size() < 4096 && !m_recent.contains(QString::fromStdString(f)))
            m_recent.append(QString::fromStdString(f));
    }
}

void CQV130App::SaveRecentFiles() {
    // Every slot is written, and unused ones get an empty string, so entries left from a longer
    // list are cleared.
    for (int i = 1; i <= kRecentCount; ++i)
        m_pSettings->WriteString("Recent File List", "File" + std::to_string(i),
                                 i <= m_recent.size() ? m_recent[i - 1].toStdString() : std::string());
}

}  // namespace qv
