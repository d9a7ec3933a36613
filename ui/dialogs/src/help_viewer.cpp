/*
 * Shows the program manual in one application-wide help window and maps widgets to help pages.
 * OpenHelp turns a context id into a local file URL through HelpUrlFor and hands it to a
 * replaceable opener, which by default creates or reuses the CHelpWindow singleton and shows the
 * page. Dialogs tag themselves with a "helpId" property and get their own F1 shortcut, while
 * HelpIdOfWidget walks up the parent chain to find an id. CContextHelpMode is a one-shot
 * application event filter: the next click opens help for what was clicked instead of acting, and
 * Escape cancels it.
 */
#include "ui/dialogs/help_viewer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "songmodel/name_list.h"
#include "ui/help_map.h"

namespace qv {

namespace {
// The default opener; asking with create set makes the window on first use.
void ShowInHelpWindow(const QUrl& url) { CHelpWindow::Instance(true)->ShowPage(url); }

// A function-local static, so the opener is set up on first call; SetHelpOpener replaces it by
// assigning through the returned reference.
std::function<void(const QUrl&)>& Opener() {
    static std::function<void(const QUrl&)> open = ShowInHelpWindow;
    return open;
}
// Non-null exactly while context help mode is on: Begin sets it and End clears it.
CContextHelpMode* g_pHelpMode = nullptr;
// The QPointer turns null if the window is destroyed, so the next Instance(true) builds a new one.
QPointer<CHelpWindow> g_pHelpWindow;

// Run at QCoreApplication teardown through qAddPostRoutine; deleting a null pointer is a no-op if
// the window is already gone.
void DeleteHelpWindow() { delete g_pHelpWindow.data(); }
}  // namespace

// With create false this returns null when no window exists, so callers can ask without making
// one.
CHelpWindow* CHelpWindow::Instance(bool create) {
    if (!g_pHelpWindow && create) {
        g_pHelpWindow = new CHelpWindow;
        // The window has no owner; it goes with the application.
        qAddPostRoutine(DeleteHelpWindow);
    }
    return g_pHelpWindow;
}

CHelpWindow::CHelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle(tr("QV Help"));
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setObjectName("HelpBrowser");
    // Links to external sources are handed to the desktop by QTextBrowser rather than loaded in
    // this browser.
    m_pBrowser->setOpenExternalLinks(true);
    auto* bar = new QToolBar(this);
    // Contents always loads the page mapped to context id 0.
    m_pContents = bar->addAction(tr("Contents"), this, [this] { m_pBrowser->setSource(HelpUrlFor(0)); });
    m_pBack = bar->addAction(tr("Back"), m_pBrowser, &QTextBrowser::backward);
    m_pForward = bar->addAction(tr("Forward"), m_pBrowser, &QTextBrowser::forward);
    m_pBack->setShortcut(QKeySequence::Back);
    m_pForward->setShortcut(QKeySequence::Forward);
    // Both start disabled; the browser's backwardAvailable and forwardAvailable signals then keep
    // them in step with its history.
    m_pBack->setEnabled(false);
    m_pForward->setEnabled(false);
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, m_pBack, &QAction::setEnabled);
    connect(m_pBrowser, &QTextBrowser::forwardAvailable, m_pForward, &QAction::setEnabled);
    bar->addSeparator();
    m_pFind = new QLineEdit(bar);
    m_pFind->setObjectName("HelpFind");
    m_pFind->setPlaceholderText(tr("Find"));
    m_pFind->setClearButtonEnabled(true);
    m_pFind->setMaximumWidth(220);
    bar->addWidget(m_pFind);
    connect(m_pFind, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    auto* findNext = new QShortcut(QKeySequence::FindNext, this);
    connect(findNext, &QShortcut::activated, this, [this] { FindNext(); });
    auto* findPrev = new QShortcut(QKeySequence::FindPrevious, this);
    // FindPrevious reuses FindNext with the search direction reversed.
    connect(findPrev, &QShortcut::activated, this, [this] { FindNext(true); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_pFind->setFocus();
        m_pFind->selectAll();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // The stretch of 1 gives the browser all extra height below the toolbar.
    layout->addWidget(m_pBrowser, 1);
    resize(640, 560);
}

void CHelpWindow::ShowPage(const QUrl& url) {
    // Opened from a modal dialog, the window belongs to it, so that the dialog does not block it.
    QWidget* modal = QApplication::activeModalWidget();
    // A null owner means no modal dialog is open, or the help window itself is the active modal
    // widget.
    QWindow* owner = modal && modal != this ? modal->window()->windowHandle() : nullptr;
    // winId forces the native window to exist, so windowHandle() is non-null below.
    winId();
    // The transient parent is only changed while hidden; show() below brings the window back.
    if (windowHandle() && windowHandle()->transientParent() != owner) {
        const bool shown = isVisible();
        if (shown) hide();
        windowHandle()->setTransientParent(owner);
    }
    // Same file with a fragment only scrolls, so the page is not reloaded. For example, from
    // manual/a.htm to manual/a.htm#b scrolls to b; a URL with no fragment always reloads.
    if (m_pBrowser->source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment) &&
        !url.fragment().isEmpty())
        m_pBrowser->scrollToAnchor(url.fragment());
    else
        m_pBrowser->setSource(url);
    // show, raise and activateWindow together bring an already open window to the front.
    show();
    raise();
    activateWindow();
}

// Searches on from the browser's cursor; on a miss it moves the cursor to the start (or the end
// when backward) and tries once more, so the search wraps. Returns false for empty text or when
// the text is nowhere in the page.
bool CHelpWindow::FindNext(bool backward) {
    const QString text = m_pFind->text();
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (m_pBrowser->find(text, flags)) return true;
    QTextCursor c = m_pBrowser->textCursor();
    c.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    m_pBrowser->setTextCursor(c);
    return m_pBrowser->find(text, flags);
}

// Splits the mapped page at its first '#': "a.htm#b" gives file "a.htm" under the manual folder
// and fragment "b"; with no '#' the URL has no fragment.
QUrl HelpUrlFor(int contextId) {
    const QString page = QString::fromStdString(HelpPageFor(contextId));
    const int hash = page.indexOf('#');
    const QString file = hash < 0 ? page : page.left(hash);
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(g_szAppDir) + kManualFolder + "/" + file);
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}

void OpenHelp(int contextId) { Opener()(HelpUrlFor(contextId)); }

void SetHelpOpener(std::function<void(const QUrl&)> opener) {
    // An empty function restores the default window opener.
    Opener() = opener ? std::move(opener) : ShowInHelpWindow;
}

// Each call updates the id, but the F1 shortcut is made only on the first; it reads the property
// when pressed, so a later id still takes effect.
void SetDialogHelpId(QWidget* dialog, int templateId) {
    const bool first = !dialog->property("helpId").isValid();
    dialog->setProperty("helpId", kHelpResourceBase + templateId);
    if (!first) return;
    // The main window's F1 does not reach a modal dialog: each dialog answers F1 with its page.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
    // WindowShortcut makes F1 fire from any child of the dialog's window.
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, dialog, [dialog] { OpenHelp(HelpIdOfWidget(dialog)); });
}

// The first match from w upward wins: a tool button whose default action has nonzero int data
// gives kHelpCommandBase plus that data; a toolbar whose name after its first three characters
// parses as an integer, such as "Bar2", gives kHelpBarBase + 2; then a "helpId" property. Returns
// 0 when nothing matches.
int HelpIdOfWidget(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* b = qobject_cast<QToolButton*>(p); b && b->defaultAction() && b->defaultAction()->data().toInt())
            return kHelpCommandBase + b->defaultAction()->data().toInt();
        if (auto* bar = qobject_cast<QToolBar*>(p)) {
            bool ok = false;
            const int id = bar->objectName().mid(QStringLiteral("Bar").size()).toInt(&ok);
            if (ok) return kHelpBarBase + id;
        }
        const QVariant v = p->property("helpId");
        if (v.isValid()) return v.toInt();
    }
    return 0;
}

void CContextHelpMode::Begin() {
    // A second Begin while active does nothing, so the cursor override is never stacked twice.
    if (g_pHelpMode) return;
    g_pHelpMode = new CContextHelpMode;
    qApp->installEventFilter(g_pHelpMode);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

bool CContextHelpMode::Active() { return g_pHelpMode != nullptr; }

// Undoes Begin in full; deleteLater is needed because End is called from inside this object's own
// eventFilter.
void CContextHelpMode::End() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    g_pHelpMode = nullptr;
    deleteLater();
}

bool CContextHelpMode::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            End();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        int id = 0;
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        // The menu bar and a submenu item open their menus, so that the user can point at a command.
        if (qobject_cast<QMenuBar*>(w)) return false;
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            QAction* a = menu->actionAt(at);
            if (a && a->menu()) return false;
            // A plain item with no data leaves id at 0.
            if (a && a->data().toInt()) id = kHelpCommandBase + a->data().toInt();
            // Closes every open popup; the break stops the loop if closing did not change the
            // active popup.
            while (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                if (popup == QApplication::activePopupWidget()) break;
            }
        } else {
            id = HelpIdOfWidget(w);
        }
        // The mode ends before help opens, so clicks in the help window act normally.
        End();
        OpenHelp(id);
        return true;  // the click explains, it does not act
    }
    // While the mode is on, releases and double clicks are swallowed so they cannot trigger the
    // widget.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
    }
}

}  // namespace qv
