/*
 * The editor's main window. It builds one QAction per command from the menu and toolbar tables,
 * then toolbars, menus, shortcuts and the four editing panes in three splitters, and sends every
 * action, shortcut and keypad key through the command router. The router's frame target is this
 * window's own command map and its pane target follows the focus; after each command a
 * zero-interval single-shot timer refreshes all enabled and checked states in one pass. Sequencer
 * reports go to the active document. Window placement and pane sizes are read from the settings
 * store after the first show and written back on close.
 */
#include "editor/app/main_frame.h"

#include "editor/app/file_names.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QWindow>
#include <numeric>

#include "document/doc.h"
#include "editor/app/pane_placeholder.h"
#include "editor/app/progress_status_bar.h"
#include "editor/app/tempo_factor_ctrl.h"
#include "editor/panes/bar_view.h"
#include "editor/panes/ctr_view.h"
#include "editor/panes/pane_view.h"
#include "editor/panes/phr_view.h"
#include "editor/panes/prm_view.h"
#include "platform/midierrors.h"
#include "platform/seqproto.h"
#include "resources/strings.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"
#include "ui/draw/art.h"
#include "ui/draw/drawing_objects.h"
#include "ui/settings_store.h"
#include "ui/window_layout.h"

namespace qv {

namespace {
QString ActionText(const std::string& menuText) { return QString::fromStdString(menuText); }
}  // namespace

CMainFrame::CMainFrame(CommandRouter& router, ISettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), m_router(router), m_settings(settings) {
    setObjectName("MainFrame");
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks);
    // Any number of ScheduleRefresh calls within one pass of the event loop lead to a single
    // RefreshCommandStates.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CMainFrame::RefreshCommandStates);

    m_pStatusBar = new CProgressStatusBar(this);
    setStatusBar(m_pStatusBar);
    // The order matters: toolbars and menus look actions up by id, the frame commands need the
    // toolbars, and the router target is set only once the command map is filled.
    CreateActions();
    CreateToolbars();
    CreateMenus();
    CreateAccelerators();
    CreateClient();
    RegisterFrameCommands();
    m_router.SetTarget(CommandRouter::kFrame, &m_commands);
    // Every command run through the router, from a menu, button, shortcut or posted call,
    // schedules a refresh of the command states.
    m_router.afterCommand = [this] { ScheduleRefresh(); };
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CMainFrame::~CMainFrame() {
    // The children go after this destructor; nothing they set off may reach the frame any more.
    disconnect(m_focusConnection);
    for (std::function<void()>* c : m_paneChanged)
        if (c) *c = nullptr;
    if (m_pTempo) m_pTempo->postCommand = nullptr;
    m_router.afterCommand = nullptr;
    // Both router targets are cleared so the router no longer points at this window's command map
    // or at one of its panes.
    m_router.SetTarget(CommandRouter::kFrame, nullptr);
    m_router.SetTarget(CommandRouter::kPane, nullptr);
}

void CMainFrame::SendCommand(int id) { m_router.Execute(id); }

void CMainFrame::PostCommand(int id) {
    // Runs through the same router path as SendCommand, but only once control is back in the event
    // loop.
    QMetaObject::invokeMethod(this, [this, id] { m_router.Execute(id); }, Qt::QueuedConnection);
}

// An id that already has an action returns it unchanged, so the first text given wins. A new
// action carries its id as data, takes its status prompt, tip and icon from the command tables,
// and starts disabled until the first refresh.
QAction* CMainFrame::EnsureAction(int id, const QString& text) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    auto* a = new QAction(text, this);
    a->setObjectName(QStringLiteral("Command%1").arg(id));
    a->setData(id);
    a->setCheckable(IsCheckableCommand(id));
    const QString prompt = QString::fromStdString(CommandPrompt(id));
    const QString tip = QString::fromStdString(CommandTip(id));
    a->setStatusTip(prompt);
    if (!tip.isEmpty()) a->setToolTip(tip);
    a->setIcon(QIcon(ToolbarImage(id)));
    a->setIconVisibleInMenu(false);
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, id] { m_router.Execute(id); });
    m_actions[id] = a;
    return a;
}

void CMainFrame::CreateActions() {
    // Menu items first, so a command on a menu and a button shares the menu's text.
    std::function<void(const std::vector<MenuNode>&)> walk = [&](const std::vector<MenuNode>& items) {
        for (const MenuNode& n : items) {
            if (n.IsSubmenu())
                walk(n.items);
            else if (n.id)
                EnsureAction(n.id, ActionText(n.text));
        }
    };
    walk(MainMenu());
    for (const ToolbarSpec& bar : Toolbars())
        for (int id : bar.buttons)
            if (id) EnsureAction(id, QString::fromStdString(CommandTip(id)));
    // The whole recent-file id range gets actions up front; SetRecentFiles later fills in their
    // texts and visibility.
    for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) EnsureAction(id, QString());
}

// Recurses into submenus. The first recent-file id in a menu table stands for the whole range, so
// all recent-file actions are inserted there in order.
void CMainFrame::BuildMenu(QMenu* menu, const std::vector<MenuNode>& items) {
    for (const MenuNode& n : items) {
        if (n.IsSeparator()) {
            menu->addSeparator();
        } else if (n.IsSubmenu()) {
            BuildMenu(menu->addMenu(ActionText(n.text)), n.items);
        } else if (n.id == ID_FILE_MRU_FIRST) {
            for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) menu->addAction(m_actions[id]);
        } else {
            menu->addAction(m_actions[n.id]);
        }
    }
}

// Each top-level menu refreshes the command states just before it opens, so its items are current
// even when no refresh is pending. The empty recent list leaves only the placeholder item visible.
void CMainFrame::CreateMenus() {
    for (const MenuNode& top : MainMenu()) {
        QMenu* m = menuBar()->addMenu(ActionText(top.text));
        BuildMenu(m, top.items);
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::RefreshCommandStates);
    }
    SetRecentFiles({});
}

// The object name built from the toolbar id is what saveState and restoreState use to match bars.
// An id of 0 in a button list is a separator, and only the Playback bar gets the tempo control.
void CMainFrame::CreateToolbars() {
    for (const ToolbarSpec& spec : Toolbars()) {
        auto* bar = new QToolBar(QString::fromUtf8(LoadString(spec.titleId)), this);
        bar->setObjectName(QStringLiteral("Bar%1").arg(spec.id));
        bar->setIconSize(QSize(16, 15));
        bar->setAllowedAreas(spec.anySide ? Qt::AllToolBarAreas : Qt::TopToolBarArea | Qt::BottomToolBarArea);
        for (int id : spec.buttons) {
            if (id)
                bar->addAction(m_actions[id]);
            else
                bar->addSeparator();
        }
        if (spec.id == IDR_PLAYBACK_BAR) {
            bar->addSeparator();
            m_pTempo = new CTempoFactorCtrl(bar);
            m_pTempo->postCommand = [this](int id) { PostCommand(id); };
            bar->addWidget(m_pTempo);
        }
        m_toolbars[spec.id] = bar;
    }
    // Initial places: Main, Playback, Measures in one row at the top; Phrases, Edit, Controllers
    // in one row at the bottom.
    for (int id : {IDR_MAIN_BAR, IDR_PLAYBACK_BAR, IDR_MEASURES_BAR}) addToolBar(Qt::TopToolBarArea, m_toolbars[id]);
    for (int id : {IDR_PHRASES_BAR, IDR_EDIT_BAR, IDR_CONTROLLERS_BAR})
        addToolBar(Qt::BottomToolBarArea, m_toolbars[id]);
    // Applied after every bar has its default place, so a saved state moves and hides them from
    // there; with nothing saved the defaults stay.
    const std::string saved = m_settings.GetString("Bars", "State", "");
    if (!saved.empty()) restoreState(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}

// Each accelerator becomes a window-wide shortcut running its command through the router, except
// single keypad keys, which go to m_keypadKeys instead.
void CMainFrame::CreateAccelerators() {
    for (const Accelerator& a : ResolveAccelerators(AcceleratorTable())) {
        const QKeySequence seq(QString::fromStdString(a.key));
        if (seq.count() == 1 && (seq[0].keyboardModifiers() & Qt::KeypadModifier)) {
            // The window system leaves the keypad flag out of the keys it offers shortcuts, so a
            // keypad shortcut never fires there; these keys are caught on their way to a widget.
            m_keypadKeys[KeypadKey(seq[0].key(), seq[0].keyboardModifiers())] = a.command;
            continue;
        }
        auto* sc = new QShortcut(seq, this);
        sc->setContext(Qt::WindowShortcut);
        const int id = a.command;
        connect(sc, &QShortcut::activated, this, [this, id] { m_router.Execute(id); });
    }
    // The application-wide filter is installed only when at least one keypad key exists.
    if (!m_keypadKeys.empty()) qApp->installEventFilter(this);
}

int CMainFrame::KeypadKey(int key, Qt::KeyboardModifiers mods) {
    constexpr Qt::KeyboardModifiers kCounted = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Qt's modifier flags lie above the key codes, so OR-ing them gives one map key; Ctrl with
    // keypad 5 becomes Qt::Key_5 | Qt::ControlModifier. The keypad flag itself is not counted.
    return key | int((mods & kCounted).toInt());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(watched);
        // Only keypad presses aimed at a widget inside this window are matched; a match runs the
        // command and consumes the event, so the widget does not get the key as well.
        if ((k->modifiers() & Qt::KeypadModifier) && w && w->window() == this) {
            const auto it = m_keypadKeys.find(KeypadKey(k->key(), k->modifiers()));
            if (it != m_keypadKeys.end()) {
                m_router.Execute(it->second);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// Parameters and measures sit side by side in the upper splitter, notes above controllers in the
// lower one; the notes and controllers panes are linked to scroll horizontally together.
void CMainFrame::CreateClient() {
    m_pOuter = new QSplitter(Qt::Vertical, this);
    m_pOuter->setObjectName("OuterSplitter");
    m_pTop = new QSplitter(Qt::Horizontal, m_pOuter);
    m_pTop->setObjectName("TopSplitter");
    m_pBottom = new QSplitter(Qt::Vertical, m_pOuter);
    m_pBottom->setObjectName("BottomSplitter");
    // Created in view-index order: notes, controllers, parameters, measures.
    LinkHorizontalScroll(AddPane(kNotesView, new CPhrView(m_pBottom)),
                         AddPane(kControllersView, new CCtrView(m_pBottom)));
    AddPane(kParametersView, new CPrmView(m_pTop));
    AddPane(kMeasuresView, new CBarView(m_pTop));
    // Adding a widget that is already in a splitter moves it, which puts the panes into display
    // order whatever order they were created in.
    for (int i : {kParametersView, kMeasuresView}) m_pTop->addWidget(m_paneWidgets[size_t(i)]);
    for (int i : {kNotesView, kControllersView}) m_pBottom->addWidget(m_paneWidgets[size_t(i)]);
    m_pOuter->addWidget(m_pTop);
    m_pOuter->addWidget(m_pBottom);
    for (QWidget* w : m_paneWidgets)
        if (auto* pane = qobject_cast<CPaneView*>(w)) {
            pane->SetMainWindow(this);
            pane->SetFocusMark(true);
        }
    // As static splitters do, a change of size goes to the last pane; the first keeps its own.
    // No pane gives up its least height, however small the window: the splitters take it from
    // the others first.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_paneWidgets[kParametersView]->setMinimumHeight(kMinMeasuresPaneHeight + bar);
    m_paneWidgets[kMeasuresView]->setMinimumHeight(kMinMeasuresPaneHeight + bar);
    m_paneWidgets[kNotesView]->setMinimumHeight(kMinNotesPaneHeight);
    m_paneWidgets[kControllersView]->setMinimumHeight(kMinControllersPaneHeight + bar);
    // Stretch 0 on the first child and 1 on the second makes resizing go to the second;
    // non-collapsible children keep the minimum heights set above.
    for (QSplitter* sp : {m_pOuter, m_pTop, m_pBottom}) {
        sp->setChildrenCollapsible(false);
        sp->setStretchFactor(0, 0);
        sp->setStretchFactor(1, 1);
    }
    setCentralWidget(m_pOuter);
}

IDocView* CMainFrame::View(int index) const {
    // An index outside 0..kDocViewCount-1 gives null.
    return index >= 0 && index < kDocViewCount ? m_views[size_t(index)] : nullptr;
}

QWidget* CMainFrame::PaneWidget(int index) const {
    return index >= 0 && index < kDocViewCount ? m_paneWidgets[size_t(index)] : nullptr;
}

void CMainFrame::SetTransformSettings(const TransformSettings* settings) {
    for (QWidget* w : m_paneWidgets)
        if (auto* pane = qobject_cast<CPaneView*>(w)) pane->SetTransformSettings(settings);
}

void CMainFrame::SetActiveDocument(CQV130Doc* doc) {
    // The stored pointer may be null; sequencer reports that need a document are then dropped.
    m_pDoc = doc;
    for (QWidget* w : m_paneWidgets)
        if (auto* pane = qobject_cast<CPaneView*>(w)) pane->SetDocument(doc);
}

QToolBar* CMainFrame::Toolbar(int id) const {
    auto it = m_toolbars.find(id);
    return it == m_toolbars.end() ? nullptr : it->second;
}

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::RegisterFrameCommands() {
    for (const ToolbarSpec& spec : Toolbars()) {
        QToolBar* bar = m_toolbars[spec.id];
        // The check mark follows isHidden rather than isVisible, so a bar counts as shown even
        // while the window itself is hidden or not yet shown.
        m_commands.On(spec.viewCommand, [bar](int) { bar->setVisible(!bar->isVisible()); },
                      [bar](CmdUI& ui) { ui.checked = !bar->isHidden(); });
    }
    m_commands.On(ID_VIEW_STATUS_BAR, [this](int) { m_pStatusBar->setVisible(!m_pStatusBar->isVisible()); },
                  [this](CmdUI& ui) { ui.checked = !m_pStatusBar->isHidden(); });
    m_commands.On(ID_INITIAL_SIZE, [this](int) { OnInitialSize(); });
    m_commands.On(ID_OPTIMIZE_SPLIT, [this](int) { OnOptimizeSplit(); });
    m_commands.On(ID_NEXT_PANE, [this](int) { CyclePane(1); });
    m_commands.On(ID_PREV_PANE, [this](int) { CyclePane(-1); });
    m_commands.On(ID_APP_EXIT, [this](int) { close(); });
}

// Only a pane widget that holds the focus itself counts. From the measures pane (1), delta -1
// gives (1 - 1 + 4) % 4 = 0, the parameters pane; with no pane focused, the parameters pane is
// chosen in either direction.
void CMainFrame::CyclePane(int delta) {
    // Splitter order: parameters, measures, notes, controllers.
    static constexpr int kOrder[4] = {kParametersView, kMeasuresView, kNotesView, kControllersView};
    int at = -1;
    for (int i = 0; i < 4; ++i)
        if (m_paneWidgets[size_t(kOrder[i])]->hasFocus()) at = i;
    const int next = at < 0 ? 0 : (at + delta + 4) % 4;
    m_paneWidgets[size_t(kOrder[next])]->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnFocusChanged(QWidget* now) {
    // The active pane is the one holding the focus; it gets commands before the document.
    ICommandTarget* target = nullptr;
    // Walks up from the focused widget to the first command target below the frame.
    for (QWidget* w = now; w && w != this; w = w->parentWidget())
        if ((target = dynamic_cast<ICommandTarget*>(w))) break;
    // Focus that moves to another window with no command target keeps the last pane target, so
    // commands still reach that pane; a non-target widget inside this window clears it.
    if (target || (now && isAncestorOf(now))) m_router.SetTarget(CommandRouter::kPane, target);
    ScheduleRefresh();
}

void CMainFrame::ScheduleRefresh() {
    if (!m_refreshTimer.isActive()) m_refreshTimer.start();
}

void CMainFrame::RefreshCommandStates() {
    for (auto& [id, action] : m_actions) {
        // Hidden recent-file actions are skipped. States are set only when they differ, so
        // unchanged actions emit no change signals.
        if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST && !action->isVisible()) continue;
        const CmdUI ui = m_router.Query(id);
        if (action->isEnabled() != ui.enabled) action->setEnabled(ui.enabled);
        if (action->isCheckable() && action->isChecked() != ui.checked) action->setChecked(ui.checked);
    }
    m_pStatusBar->SetPaneTexts(QString::fromStdString(g_szPosText), QString::fromStdString(g_szSongPtrText),
                               QString::fromStdString(g_szSelectionText));
}

void CMainFrame::SetTempoIndex(int index) {
    if (m_pTempo) m_pTempo->SetTempoIndex(index);
}

// lParam is the tick for a position report and the error code for a device error. An unknown
// report kind returns without scheduling a refresh.
void CMainFrame::OnSequencerNotify(int wParam, long lParam) {
    switch (wParam) {
    case seq::kNotifyPosition:
        if (m_pDoc) m_pDoc->SetSongPointer(lParam, 1, 1);
        break;
    case seq::kNotifyEnd:
        if (m_pDoc) m_pDoc->OnStop();
        break;
    case seq::kNotifyDeviceOpenError:
    case seq::kNotifyDeviceError: {
        // A failing device may report again and again; one box at a time is enough.
        if (m_pDeviceError || m_bDeviceErrorWaiting) break;
        ShowDeviceError(int(lParam));
        break;
    }
    default: return;
    }
    ScheduleRefresh();
}

void CMainFrame::ShowDeviceError(int code) {
    // Over another message box it would hide that box's text: it comes once that one is closed.
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        m_bDeviceErrorWaiting = true;
        QTimer::singleShot(100, this, [this, code] {
            m_bDeviceErrorWaiting = false;
            if (!m_pDeviceError) ShowDeviceError(code);
        });
        return;
    }
    // Parented to the active window, so the box comes up over a dialog or the help window when one
    // is active, and over the frame otherwise.
    QWidget* owner = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("QV"), QString::fromUtf8(MidiErrorText(code)),
                                QMessageBox::Ok, owner ? owner : this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("DeviceErrorBox");
    m_pDeviceError = box;
    // Not a nested event loop: the reports keep flowing while the box is up.
    box->open();
}

void CMainFrame::OnSequencerLost() {
    if (m_pDoc) m_pDoc->SequencerLost();
    ScheduleRefresh();
}

void CMainFrame::SetRecentFiles(const QStringList& files) {
    // At most as many files as there are recent-file ids are kept. The mnemonic is (i + 1) % 10,
    // so entries one to nine get 1 to 9 and the tenth gets 0. With an empty list the first item
    // stays visible as a placeholder.
    m_recent = files.mid(0, ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1);
    for (int i = 0; i <= ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST; ++i) {
        QAction* a = m_actions[ID_FILE_MRU_FIRST + i];
        const bool used = i < m_recent.size();
        a->setVisible(used || i == 0);
        if (used) {
            a->setText(QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(m_recent[i]));
        } else if (i == 0) {
            a->setText(tr("Recent File"));
        }
    }
    ScheduleRefresh();
}

void CMainFrame::OnInitialSize() {
    // The stored flag defaults to 1, so with no saved settings the window starts maximized.
    if (m_settings.GetInt("State", "Maximized", 1) != 0) {
        // Without a window manager maximizing does nothing; fill the screen ourselves first.
        if (QScreen* primary = QGuiApplication::primaryScreen()) setGeometry(primary->availableGeometry());
        showMaximized();
        return;
    }
    StoredPlacement stored;
    stored.x = m_settings.GetInt("State", "WndX", 0);
    stored.y = m_settings.GetInt("State", "WndY", 0);
    stored.w = m_settings.GetInt("State", "WndW", 600);
    stored.h = m_settings.GetInt("State", "WndH", 400);
    // The primary screen goes first in the list; the rest follow in Qt's order.
    std::vector<LayoutRect> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        const QRect g = primary->availableGeometry();
        screens.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == primary) continue;
        const QRect g = s->availableGeometry();
        screens.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    const QRect full = primary ? primary->availableGeometry() : QRect(0, 0, 800, 600);
    // The difference between frame and client size lets the placement allow for the window
    // manager's decorations; the final size is clamped to 100..32767.
    const QSize frameAdds = frameGeometry().size() - size();
    const LayoutRect r = PlaceMainWindow(stored, full.width(), full.height(), screens, frameAdds.width(), frameAdds.height());
    setGeometry(r.x, r.y, std::clamp(r.w, 100, 32767), std::clamp(r.h, 100, 32767));
}

void CMainFrame::OnOptimizeSplit() {
    // The parameters pane holds its columns and its vertical scroll bar.
    const int prmColumns = std::accumulate(g_nPrmHdrWidth.begin(), g_nPrmHdrWidth.end(), 0) +
                           m_paneWidgets[kParametersView]->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // From the splitter's own height: the inner sizes may not have followed the window yet.
    const int total = m_pOuter->height() - m_pOuter->handleWidth() - m_pBottom->handleWidth();
    const SplitSizes opt = OptimalSplit(prmColumns, total);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 32767, 32767);
    const int prmW = PlausiblePaneSize(m_settings.GetInt("State", "PrmW", opt.prmWidth), opt.prmWidth, area.width());
    const int barH = PlausiblePaneSize(m_settings.GetInt("State", "BarH", opt.barHeight), opt.barHeight, area.height());
    const int phrH = std::max(0, m_settings.GetInt("State", "PhrH", opt.phrHeight));
    // Stored sizes from a larger window must not squeeze the other panes away.
    auto setFirst = [](QSplitter* sp, int first) {
        const bool across = sp->orientation() == Qt::Horizontal;
        auto least = [&](int i) {
            const QWidget* w = sp->widget(i);
            return std::max({kMinPaneExtent, across ? w->minimumWidth() : w->minimumHeight(),
                             across ? w->minimumSizeHint().width() : w->minimumSizeHint().height()});
        };
        // Both panes keep at least their least extent; with a length of 995 and a first size of
        // 300 the sizes become {300, 695}, provided both minimums fit.
        const int length = (across ? sp->width() : sp->height()) - sp->handleWidth();
        first = ClampFirstPane(first, length, least(0), least(1));
        sp->setSizes({first, std::max(0, length - first)});
    };
    setFirst(m_pTop, prmW);
    setFirst(m_pOuter, barH);
    setFirst(m_pBottom, phrH);
    // The globals get the sizes actually applied, which after clamping may differ from the stored
    // ones.
    g_nPrmWidth = m_pTop->sizes().value(0);
    g_nPhrHeight = m_pBottom->sizes().value(0);
}

void CMainFrame::SaveLayout() {
    m_settings.WriteString("Bars", "State", saveState().toBase64().toStdString());
    // When maximized or minimized only the flag is written, so the last normal geometry stays in
    // the settings.
    const bool maxOrMin = isMaximized() || isMinimized();
    m_settings.WriteInt("State", "Maximized", maxOrMin ? 1 : 0);
    if (!maxOrMin) {
        // The client area's corner, as it is restored: a window manager's frame is not yet known
        // when the window is placed, so a frame corner came back as the client's, one title bar up.
        m_settings.WriteInt("State", "WndX", geometry().x());
        m_settings.WriteInt("State", "WndY", geometry().y());
        m_settings.WriteInt("State", "WndW", width());
        m_settings.WriteInt("State", "WndH", height());
    }
    g_nPrmWidth = m_pTop->sizes().value(0);
    g_nPhrHeight = m_pBottom->sizes().value(0);
    m_settings.WriteInt("State", "PrmW", g_nPrmWidth);
    // The measures-pane height is the outer splitter's first size.
    m_settings.WriteInt("State", "BarH", m_pOuter->sizes().value(0));
    m_settings.WriteInt("State", "PhrH", g_nPhrHeight);
    WriteZoomSettings(m_settings);
}

void CMainFrame::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Runs once per window, so later shows, such as after a minimize, keep the user's layout.
    if (m_bPlacementPosted) return;
    m_bPlacementPosted = true;
    // The saved placement and pane sizes apply once the frame and the panes are up. Not sooner:
    // maximizing shows the window, and a box shown during start-up would end up behind it.
    PostCommand(ID_INITIAL_SIZE);
    PostCommand(ID_OPTIMIZE_SPLIT);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // The layout is saved before canClose is asked, so it is written even when closing is refused;
    // closed runs only for an accepted close.
    SaveLayout();
    if (canClose && !canClose()) {
        e->ignore();
        return;
    }
    e->accept();
    if (closed) closed();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    // Any drag carrying URLs is accepted here; dropEvent then takes only the first URL, and only
    // when it is a local file and a handler is set.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile() || !fileDropped) return;
    e->acceptProposedAction();
    // From the URL's own bytes: a name that is not UTF-8 would lose them as text.
    const QString path = FileNameToQString(
        QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1()).toStdString());
    // Opening may show a message box; not from inside the drop.
    QMetaObject::invokeMethod(this, [this, path] { fileDropped(path); }, Qt::QueuedConnection);
}

}  // namespace qv
