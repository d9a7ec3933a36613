#pragma once
// Small pieces the option dialogs share.
#include <QString>

class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QWidget;

namespace qv {

// Moves a dialog so that it is centred on the pointer and fully on the screen.
void PlaceAtPointer(QDialog* dialog);
// A field the dialog refuses: the message (a string id) with the stop icon, or with the
// exclamation of a plain OK box when stop is false; then the field gets the focus with its whole
// text selected.
void RefuseField(QWidget* parent, QLineEdit* field, int messageId, bool stop = true);
// OK, Cancel and Help; Help opens the dialog's page of the manual.
QDialogButtonBox* OkCancelHelp(QDialog* dialog, int templateId);

}  // namespace qv
