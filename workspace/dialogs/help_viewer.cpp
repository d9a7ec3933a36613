/*
 * Turns a help context id into a local file URL in the manual folder and opens it through a
 * replaceable opener. It also runs the Shift+F1 context-help mode, a single application-wide event
 * filter held in g_pHelpMode. Begin installs the filter and sets the question-mark cursor. The
 * next mouse press is resolved to an id, from the action under a menu or from HelpIdOfWidget up
 * the parent chain. End then removes the filter and cursor, and OpenHelp shows the page.
 */
#include "dialogs/help_viewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include "songmodel/name_list.h"
#include "workspace/help_map.h"

namespace qv {

namespace {
// A function-local static, so the default opener exists on first use and SetHelpOpener can
// overwrite it in place.
std::function<void(const QUrl&)>& Opener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}
CContextHelpMode* g_pHelpMode = nullptr;
}  // namespace

QUrl HelpUrlFor(int contextId) {
    const QString page = QString::fromStdString(HelpPageFor(contextId));
    const int hash = page.indexOf('#');
    const QString file = hash < 0 ? page : page.left(hash);
    // Text after '#' becomes the URL fragment, not part of the file name: "a.htm#b" opens a.htm at
    // fragment b.
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(g_szAppDir) + kManualFolder + "/" + file);
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}

void OpenHelp(int contextId) { Opener()(HelpUrlFor(contextId)); }

void SetHelpOpener(std::function<void(const QUrl&)> opener) {
    // An empty function restores the desktop opener, so OpenHelp never calls an empty
    // std::function.
    Opener() = opener ? std::move(opener) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void SetDialogHelpId(QWidget* dialog, int templateId) { dialog->setProperty("helpId", kHelpResourceBase + templateId); }

int HelpIdOfWidget(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        // At each level of the chain a button's command is checked before toolbar and helpId, so
        // the innermost match wins; action data 0 counts as no command.
        if (auto* b = qobject_cast<QToolButton*>(p); b && b->defaultAction() && b->defaultAction()->data().toInt())
            return kHelpCommandBase + b->defaultAction()->data().toInt();
        if (auto* bar = qobject_cast<QToolBar*>(p)) {
            bool ok = false;
            // A toolbar named "Bar7" gives kHelpBarBase + 7; if the text after the first three
            // characters is not a number, the search goes on upward.
            const int id = bar->objectName().mid(QStringLiteral("Bar").size()).toInt(&ok);
            if (ok) return kHelpBarBase + id;
        }
        const QVariant v = p->property("helpId");
        if (v.isValid()) return v.toInt();
    }
    return 0;
}

void CContextHelpMode::Begin() {
    // A second Begin while the mode is on does nothing, so only one filter is ever installed.
    if (g_pHelpMode) return;
    g_pHelpMode = new CContextHelpMode;
    qApp->installEventFilter(g_pHelpMode);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

bool CContextHelpMode::Active() { return g_pHelpMode != nullptr; }

void CContextHelpMode::End() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    g_pHelpMode = nullptr;
    // deleteLater rather than delete, because End is called from inside this object's own
    // eventFilter.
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
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            // For a menu the id comes from the action under the pointer, and the menu is closed
            // before the page opens.
            QAction* a = menu->actionAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            if (a && a->data().toInt()) id = kHelpCommandBase + a->data().toInt();
            menu->close();
        } else {
            id = HelpIdOfWidget(w);
        }
        // End runs before OpenHelp, so filter and cursor are gone when the opener runs; an id of 0
        // still opens a page.
        End();
        OpenHelp(id);
        return true;  // the click explains, it does not act
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
    }
}

}  // namespace qv
