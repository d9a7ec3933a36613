/*
 * Provides helpers that the option dialogs share: placing a dialog at the pointer, refusing a
 * field's value and building the OK, Cancel and Help row.
 */
#include "ui/dialogs/dialog_support.h"

#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "resources/strings.h"
#include "ui/dialog_placement.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

void PlaceAtPointer(QDialog* dialog) {
    // The size must be final before the frame size is read.
    dialog->adjustSize();
    const QPoint cursor = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, a 1024 by 768 area at the origin is assumed.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size = dialog->frameGeometry().size();
    // The qualified call picks the six-int overload, which works in coordinates relative to the
    // available area; the result is shifted back to global coordinates below.
    DialogPos p = qv::PlaceAtPointer(size.width(), size.height(), cursor.x() - avail.x(), cursor.y() - avail.y(),
                                     avail.width(), avail.height());
    dialog->move(avail.x() + p.x, avail.y() + p.y);
}

void RefuseField(QWidget* parent, QLineEdit* field, int messageId, bool stop) {
    const QString text = QString::fromUtf8(LoadString(messageId));
    if (stop)
        QMessageBox::critical(parent, QStringLiteral("QV"), text);
    else
        QMessageBox::warning(parent, QStringLiteral("QV"), text);
    // A disabled field could not take the focus.
    field->setEnabled(true);
    field->setFocus();
    field->selectAll();
}

QDialogButtonBox* OkCancelHelp(QDialog* dialog, int templateId) {
    SetDialogHelpId(dialog, templateId);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The help page id is the template id offset by kHelpResourceBase.
    QObject::connect(box, &QDialogButtonBox::helpRequested, dialog,
                     [templateId] { OpenHelp(kHelpResourceBase + templateId); });
    return box;
}

}  // namespace qv
