#pragma once
// The main window: three splitters holding the four panes, six toolbars, the menu, the
// accelerators and the status bar. Every menu item, button and key becomes a command id that the
// router sends to the active pane, the document, this frame or the application; the enable and
// check states are refreshed after every command and every document change.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <map>

#include "document/doc_view.h"
#include "document/main_window.h"
#include "ui/command_router.h"
#include "ui/command_table.h"

class QAction;
class QMenu;
class QSplitter;
class QToolBar;

namespace qv {

class CQV130Doc;
class CProgressStatusBar;
class CTempoFactorCtrl;
class ISettingsStore;
struct TransformSettings;

class CMainFrame : public QMainWindow, public IMainWindow {
    Q_OBJECT
public:
    CMainFrame(CommandRouter& router, ISettingsStore& settings, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Routes the command at once (a menu choice).
    void SendCommand(int id) override;
    // Queues the command; it runs after the current operation has returned to the event loop.
    void PostCommand(int id) override;

    void SetTempoIndex(int index);
    // The document that the sequencer's reports and the panes act on (null: none).
    void SetActiveDocument(CQV130Doc* doc);
    // The options the panes read, owned by the application.
    void SetTransformSettings(const TransformSettings* settings);
    // A report of the sequencer: 0 position (tick), 1 end of playback, 2 or 3 device error
    // (error code); anything else is ignored.
    void OnSequencerNotify(int wParam, long lParam);
    // The sequencer died or hung: playback is over for good.
    void OnSequencerLost();
    // The device error box while it is shown.
    QMessageBox* DeviceErrorBox() const { return m_pDeviceError; }
    // Re-reads every command state and the status-bar texts.
    void RefreshCommandStates();
    // Asks for one refresh once the event loop runs again (many changes give one refresh).
    void ScheduleRefresh();

    // The pane with the document's view index (0 notes, 1 controllers, 2 parameters, 3 measures).
    IDocView* View(int index) const;
    QWidget* PaneWidget(int index) const;
    CProgressStatusBar* StatusBar() const { return m_pStatusBar; }
    CTempoFactorCtrl* TempoControl() const { return m_pTempo; }
    QToolBar* Toolbar(int id) const;
    QAction* Action(int id) const;
    QSplitter* OuterSplitter() const { return m_pOuter; }
    QSplitter* TopSplitter() const { return m_pTop; }
    QSplitter* BottomSplitter() const { return m_pBottom; }
    CommandMap& Commands() { return m_commands; }

    // "Initial Size" and "Optimize split", posted when the frame is first shown.
    void OnInitialSize();
    void OnOptimizeSplit();
    // Saves placement, pane sizes, toolbar layout and zooms (done on close).
    void SaveLayout();

    // Asked before the window closes; false keeps it open (a modified song the user kept).
    std::function<bool()> canClose;
    // Called once the window has agreed to close.
    std::function<void()> closed;
    // Files dropped on the window.
    std::function<void(const QString&)> fileDropped;
    // Recent files shown in the File menu, newest first.
    void SetRecentFiles(const QStringList& files);
    QStringList RecentFiles() const { return m_recent; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolbars();
    void CreateAccelerators();
    // A keypad accelerator's key and its Shift, Ctrl, Alt and Meta state as one number.
    static int KeypadKey(int key, Qt::KeyboardModifiers mods);
    void CreateClient();
    void RegisterFrameCommands();
    QAction* EnsureAction(int id, const QString& text);
    void BuildMenu(QMenu* menu, const std::vector<MenuNode>& items);
    void OnFocusChanged(QWidget* now);
    void CyclePane(int delta);
    void ShowDeviceError(int code);
    // Puts a pane at its view index; the frame refreshes the command states when it changes.
    template <class Pane>
    Pane* AddPane(int index, Pane* pane) {
        m_paneWidgets[size_t(index)] = pane;
        m_views[size_t(index)] = pane;
        m_paneChanged[size_t(index)] = &pane->changed;
        pane->changed = [this] { ScheduleRefresh(); };
        return pane;
    }

    CommandRouter& m_router;
    ISettingsStore& m_settings;
    CommandMap m_commands;
    std::map<int, QAction*> m_actions;
    std::map<int, int> m_keypadKeys;  // KeypadKey -> command
    std::map<int, QToolBar*> m_toolbars;
    QSplitter* m_pOuter = nullptr;
    QSplitter* m_pTop = nullptr;
    QSplitter* m_pBottom = nullptr;
    std::array<QWidget*, kDocViewCount> m_paneWidgets{};
    std::array<IDocView*, kDocViewCount> m_views{};
    std::array<std::function<void()>*, kDocViewCount> m_paneChanged{};
    CProgressStatusBar* m_pStatusBar = nullptr;
    CTempoFactorCtrl* m_pTempo = nullptr;
    CQV130Doc* m_pDoc = nullptr;
    QPointer<QMessageBox> m_pDeviceError;
    QTimer m_refreshTimer;
    QMetaObject::Connection m_focusConnection;
    QStringList m_recent;
    bool m_bPlacementPosted = false;
    bool m_bDeviceErrorWaiting = false;
};

}  // namespace qv
