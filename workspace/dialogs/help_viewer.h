#pragma once
// Opens the user manual in the desktop's browser at the page of a help context id, and the
// context-help mode of Shift+F1, in which the next click names what the user wants explained.
#include <QObject>
#include <QUrl>
#include <functional>

class QWidget;

namespace qv {

// The manual's file URL for a context id (the contents page for an unknown id).
QUrl HelpUrlFor(int contextId);
// Opens the page; tests replace the opener to see what would be opened.
void OpenHelp(int contextId);
void SetHelpOpener(std::function<void(const QUrl&)> opener);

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
