#pragma once
// The program's own help window over the user manual, opened at the page of a help context id,
// and the context-help mode of Shift+F1, in which the next click names what the user wants
// explained.
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAction;
class QLineEdit;
class QTextBrowser;

namespace qv {

// The manual's file URL for a context id (the contents page for an unknown id).
QUrl HelpUrlFor(int contextId);
// Opens the page in the help window; tests may replace the opener to see what would be opened.
void OpenHelp(int contextId);
void SetHelpOpener(std::function<void(const QUrl&)> opener);

// The manual in a window of the program: contents, links and anchors, back and forward, find.
// One window serves every request; it stays usable beside a modal dialog it was opened from.
class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    // The window, made on first use; null before.
    static CHelpWindow* Instance(bool create = false);
    // Shows the window on the page and its anchor.
    void ShowPage(const QUrl& url);

    QTextBrowser* Browser() const { return m_pBrowser; }
    QLineEdit* FindField() const { return m_pFind; }
    QAction* ContentsAction() const { return m_pContents; }
    QAction* BackAction() const { return m_pBack; }
    QAction* ForwardAction() const { return m_pForward; }
    // Selects the next (or previous) place of the find text, wrapping at the ends; false when none.
    bool FindNext(bool backward = false);

private:
    CHelpWindow();
    QTextBrowser* m_pBrowser;
    QLineEdit* m_pFind;
    QAction* m_pContents;
    QAction* m_pBack;
    QAction* m_pForward;
};

// The help context of a widget: the nearest one up the parent chain that carries the "helpId"
// property (dialogs), a toolbar button's command, or a toolbar; 0 when none.
int HelpIdOfWidget(QWidget* w);
// Marks a dialog with the help context of its template id.
void SetDialogHelpId(QWidget* dialog, int templateId);

// Shift+F1: the pointer becomes a question mark until the next click, which opens the page of
// what was clicked instead of acting on it; Esc leaves the mode.
class CContextHelpMode : public QObject {
    Q_OBJECT
public:
    static void Begin();
    static bool Active();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CContextHelpMode() = default;
    void End();
};

}  // namespace qv
