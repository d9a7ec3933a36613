/*
 * Lets the user pick one of twelve timebases from g_nTimebases with radio buttons. The constructor
 * checks the button whose value equals the given timebase, and accept copies the checked value
 * into m_nTimebase before closing.
 */
#include "tools/dialogs/timebase_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "tools/timebase.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/help_map.h"

namespace qv {

namespace {
constexpr int kFirstRadioId = 1142;
// The table entry equal to this value is marked with a star.
constexpr int kNewDocumentTimebase = 120;
}  // namespace

CTimebaseDlg::CTimebaseDlg(int timebase, QWidget* parent) : QDialog(parent), m_nTimebase(timebase) {
    setWindowTitle("Timebase");
    SetDialogHelpId(this, kDlgTimebase);
    setObjectName("TimebaseDlg");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 12; ++i) {
        const int value = g_nTimebases[i];
        QString text = QString::number(value);
        if (value == kNewDocumentTimebase) text += " *";
        m_pRadios[i] = new QRadioButton(text, this);
        m_pRadios[i]->setObjectName(QStringLiteral("Timebase%1").arg(kFirstRadioId + i));
        group->addButton(m_pRadios[i], kFirstRadioId + i);
        // Two columns of six: i = 7 goes to row 1 of the second column.
        grid->addWidget(m_pRadios[i], i % 6, i / 6);
        // A timebase that is not in the table selects no radio.
        if (value == timebase) m_pRadios[i]->setChecked(true);
    }
    layout->addLayout(grid);
    auto* warning = new QLabel("Attention! No UNDO!", this);
    warning->setObjectName("Warning");
    layout->addWidget(warning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CTimebaseDlg::accept() {
    // If no button is checked, m_nTimebase keeps the value given to the constructor.
    for (int i = 0; i < 12; ++i)
        if (m_pRadios[i]->isChecked()) m_nTimebase = g_nTimebases[i];
    QDialog::accept();
}

}  // namespace qv
