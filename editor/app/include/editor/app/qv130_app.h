#pragma once
// The application: start-up in its fixed order, the commands that belong to the program (open,
// close, recent files, about), the document's commands, and shut-down.
#include <QObject>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "ui/app_settings.h"
#include "ui/command_line.h"
#include "ui/command_router.h"

namespace qv {

class CMainFrame;
class CQV130Doc;
class CSeqLink;
class CSeqWatcher;
class CSingleInstance;
class QSettingsStore;
class QtClipboard;
class QtMessageSink;
class QtWaitCursor;
struct TransformParams;

class CQV130App : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString settingsFile;   // empty: the user's settings
        QString instanceName;   // empty: the per-user default
        std::string seqProgram;  // empty: qv21seq in the program folder
        std::vector<std::string> seqArgs;  // extra arguments for the sequencer
    };
    CQV130App();
    explicit CQV130App(Options options);
    ~CQV130App() override;

    // Start-up; false ends the program before the event loop (another instance was brought to
    // the front, or the main window could not be made).
    bool InitInstance(const CommandLine& cl);
    // Shut-down; writes the settings only when start-up finished.
    int ExitInstance();

    bool StartupFinished() const { return m_bStarted; }
    CMainFrame* Frame() const { return m_pFrame.get(); }
    CQV130Doc* Document() const { return m_pDoc.get(); }
    CommandRouter& Router() { return m_router; }
    QSettingsStore* Settings() const { return m_pSettings.get(); }
    // The link to the sequencer; down (not running) when it could not be started.
    CSeqLink* Sequencer() const { return m_pSeq.get(); }

    // Opens a file into the document (asks to save a modified song first). False when the song
    // was kept or the file was refused (the document is then empty, and the file leaves the
    // recent-file list).
    bool OpenFile(const QString& path);
    // OpenFile as soon as no dialog is open: a file handed over by a later start.
    void OpenWhenFree(const QString& path);
    // Asks to save a modified song: false when the user cancelled.
    bool SaveModified();

private:
    void RegisterAppCommands();
    void RegisterDocCommands();
    void StartSequencer();
    // The notification target, the device and the SysEx times, as every new sequencer gets them.
    void ConfigureSequencer();
    // The running sequencer died or hung (a sequencer that never started is not lost).
    bool SequencerLost() const;
    // Starts a new sequencer and hands it the device and the song's settings; false (with the
    // message shown) when it does not come up.
    bool RestartSequencer();
    void AddRecentFile(const QString& path);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void UpdateTitle();
    bool DoSave(bool askName);
    // The name chosen in the Save As dialog, empty when cancelled.
    QString AskSaveName();
    QString DialogFolder() const;
    void RememberFolder(const QString& file);

    Options m_options;
    bool m_bStarted = false;
    std::unique_ptr<CSingleInstance> m_pInstance;
    std::unique_ptr<QSettingsStore> m_pSettings;
    std::unique_ptr<CSeqLink> m_pSeq;
    std::unique_ptr<CSeqWatcher> m_pSeqWatcher;
    std::unique_ptr<QtClipboard> m_pClipboard;
    std::unique_ptr<QtMessageSink> m_pMessages;
    std::unique_ptr<QtWaitCursor> m_pWait;
    std::unique_ptr<CQV130Doc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CommandRouter m_router;
    CommandMap m_appCommands;
    CommandMap m_docCommands;
    QStringList m_recent;
    // The options the runs, the tools and the panes read, as read at start-up and changed since.
    TransformSettings m_transform;
    // The Modeler's parameters, kept from one opening to the next.
    std::unique_ptr<TransformParams> m_pModelerParams;
};

}  // namespace qv
