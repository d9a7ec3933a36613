/*
 * Edits one note's time, pitch, duration and velocity. exec first fills the fields from m_note
 * through FormatNoteFields, when m_pDoc is set. accept parses the fields back with ParseNoteFields
 * into a copy and stores the copy in m_note only when no field is reported bad. On a bad field it
 * warns through showMessage, then selects and focuses the field at fault while the dialog stays
 * open.
 */
#include "tools/dialogs/note_properties_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "resources/strings.h"
#include "tools/note_properties.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

namespace {
constexpr int kMaxTimeText = 31;
}  // namespace

CNotePropertiesDlg::CNotePropertiesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Note Properties");
    SetDialogHelpId(this, kDlgNoteProperties);
    setObjectName("NotePropertiesDlg");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_pTime = new QLineEdit(this);
    m_pTime->setObjectName("Time");
    // Time and duration text is cut at 31 characters.
    m_pTime->setMaxLength(kMaxTimeText);
    m_pPitch = new QLineEdit(this);
    m_pPitch->setObjectName("Pitch");
    // The pitch field shows letters in upper case as they are typed.
    connect(m_pPitch, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        // setText moves the cursor to the end, so its position is saved and put back.
        const int cursor = m_pPitch->cursorPosition();
        m_pPitch->setText(upper);
        m_pPitch->setCursorPosition(cursor);
    });
    m_pDuration = new QLineEdit(this);
    m_pDuration->setObjectName("Duration");
    m_pDuration->setMaxLength(kMaxTimeText);
    m_pVelocity = new QSpinBox(this);
    m_pVelocity->setObjectName("Velocity");
    m_pVelocity->setRange(1, 127);
    form->addRow("Time", m_pTime);
    form->addRow("Pitch", m_pPitch);
    form->addRow("Duration", m_pDuration);
    form->addRow("Velocity", m_pVelocity);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The warning goes through a member callback, which by default is a message box titled with
    // the dialog's caption.
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

void CNotePropertiesDlg::OnInitDialog() {
    // Without a document the fields stay empty.
    if (!m_pDoc) return;
    const NoteFields f = FormatNoteFields(*m_pDoc, m_note);
    m_pTime->setText(QString::fromStdString(f.time));
    m_pPitch->setText(QString::fromStdString(f.pitch));
    m_pDuration->setText(QString::fromStdString(f.duration));
    m_pVelocity->setValue(m_note.Velocity());
}

// Filling happens here, so each run shows m_note as it is now.
int CNotePropertiesDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CNotePropertiesDlg::accept() {
    // Without a document OK acts as Cancel, so the caller gets Rejected and m_note is unchanged.
    if (!m_pDoc) return QDialog::reject();
    const NoteFields f = {m_pTime->text().toStdString(), m_pPitch->text().toStdString(),
                          m_pDuration->text().toStdString(), m_pVelocity->text().toStdString()};
    // Parsing into a copy leaves m_note untouched when a field fails.
    EventRecord note = m_note;
    const int bad = ParseNoteFields(*m_pDoc, f, &note);
    if (bad == kFieldNone) {
        m_note = note;
        QDialog::accept();
        return;
    }
    showMessage(LoadString(IDS_ILLEGAL_VALUE));
    // Any bad field other than time, duration or pitch is taken to be the velocity.
    QLineEdit* field = bad == kFieldTime       ? m_pTime
                       : bad == kFieldDuration ? m_pDuration
                       : bad == kFieldPitch    ? m_pPitch
                                               : nullptr;
    QWidget* focus = field ? static_cast<QWidget*>(field) : m_pVelocity;
    if (field) field->selectAll();
    else m_pVelocity->selectAll();
    focus->setFocus();
}

}  // namespace qv
