/*
 * Two small modal dialogs that read an integer from a spin-edit field. One edits a single value
 * inside caller-given limits. The other picks a controller number from those marked available and
 * gives it a value from 0 to 127. On OK, both parse the text with ParseSigned and either store the
 * result in their members and close, or report the allowed range through the optional message sink
 * and stay open with the text selected for retyping.
 */
#include "tools/dialogs/value_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/messages.h"
#include "resources/strings.h"
#include "songmodel/name_list.h"
#include "ui/controls/spin_edit.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

// Base 10 with an optional sign, and surrounding whitespace is ignored. On failure the output is
// left untouched and false is returned, so callers start it at a known value. For example, " -7 "
// gives -7, while "12a" or "" give false.
bool ParseSigned(const QString& text, int* value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) *value = v;
    return ok;
}

namespace {

// The buttons are owned by the dialog. OK goes through the virtual accept, so each dialog's
// override below does its check before closing.
QDialogButtonBox* OkCancel(QDialog* d) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// The whole text is selected before focusing, so the next keystroke replaces the rejected entry.
void Refocus(QLineEdit* e) {
    e->selectAll();
    e->setFocus();
}

}  // namespace

// The spin edit runs from limits.min to limits.max and starts on value. m_pEdit is its inner line
// edit, which accept reads. The object names are the ids the tests find these widgets by.
CEditValueDlg::CEditValueDlg(const tools::ValueLimits& limits, int value, IMessageSink* messages, QWidget* parent)
    : QDialog(parent), m_limits(limits), m_nValue(value), m_pMessages(messages) {
    setWindowTitle(tr("Edit value"));
    SetDialogHelpId(this, kDlgEditValue);
    auto* box = new QVBoxLayout(this);
    auto* caption = new QLabel(QString::fromStdString(limits.caption), this);
    caption->setObjectName("1013");
    auto* spin = new CSpinEdit(limits.min, limits.max, value, this);
    spin->setObjectName("1044");
    m_pEdit = spin->Edit();
    m_pEdit->setObjectName("1057");
    box->addWidget(caption);
    box->addWidget(spin);
    box->addWidget(OkCancel(this));
}

// Closes only when the text parses and the limits accept it; otherwise it shows the limits' own
// message with id 0 and stays open. For example, with limits 30...201, "300" keeps the dialog open
// and "201" closes it with m_nValue 201.
void CEditValueDlg::accept() {
    int v = 0;
    if (ParseSigned(m_pEdit->text(), &v) && m_limits.Contains(v)) {
        m_nValue = v;
        QDialog::accept();
        return;
    }
    if (m_pMessages) m_pMessages->ShowMessage(0, m_limits.Message());
    Refocus(m_pEdit);
}

// Only numbers marked true in available become items, each carrying its number as item data. Items
// are named from names when given, else as "Controller n". If nothing is available the combo stays
// empty. The value starts at 64 within 0..127.
CAddControllerDlg::CAddControllerDlg(const std::array<bool, 128>& available, const CNameList* names,
                                     IMessageSink* messages, QWidget* parent)
    : QDialog(parent), m_pMessages(messages) {
    setWindowTitle(tr("Add Controller"));
    SetDialogHelpId(this, kDlgAddController);
    auto* form = new QFormLayout(this);
    m_pCombo = new QComboBox(this);
    m_pCombo->setObjectName("1062");
    for (int n = 0; n < 128; ++n)
        if (available[size_t(n)])
            m_pCombo->addItem(names ? QString::fromLatin1(names->GetName(n)) : QString("Controller %1").arg(n), n);
    if (m_pCombo->count()) m_pCombo->setCurrentIndex(0);
    auto* spin = new CSpinEdit(0, 127, 64, this);
    spin->setObjectName("1044");
    m_pEdit = spin->Edit();
    m_pEdit->setObjectName("1057");
    form->addRow(tr("Controller"), m_pCombo);
    form->addRow(tr("Value"), spin);
    form->addRow(OkCancel(this));
}

void CAddControllerDlg::accept() {
    // An empty combo still lets OK close the dialog, with m_nController -1 marking that nothing
    // was chosen.
    if (m_pCombo->currentIndex() < 0) {
        m_nController = -1;  // every controller has its row already
        QDialog::accept();
        return;
    }
    int v = 0;
    // The range is 0..127 whatever controller is chosen. "128" or "-1" keep the dialog open with
    // the IDS_INTEGER_0_127 message.
    if (ParseSigned(m_pEdit->text(), &v) && v >= 0 && v < 128) {
        m_nController = m_pCombo->currentData().toInt();
        m_nValue = v;
        QDialog::accept();
        return;
    }
    if (m_pMessages) m_pMessages->ShowMessage(IDS_INTEGER_0_127, LoadString(IDS_INTEGER_0_127));
    Refocus(m_pEdit);
}

}  // namespace qv
