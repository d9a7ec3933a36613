/*
 * Edits a copy of TransformOptions. The constructor builds radio buttons, a check box and spin
 * edits from the start options, and accept reads them back into m_options, refusing a bad number
 * before it closes. Expression choices pair kExprNames with kExprControllers by index, and
 * optimization rows pair kThinNames with the enable and threshold arrays by kind. Each spin edit's
 * inner line edit is kept, so accept checks the typed text rather than a spin value.
 */
#include "modeling/dialogs/transformation_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/controls/spin_edit.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/help_map.h"

namespace qv {

namespace {
const char* const kExprNames[4] = {"Volume (7)", "Expression (11)", "Breath (2)", "Brightness (74)"};
const char* const kThinNames[kThinKinds] = {"Tempo", "Expression*", "Wheel", "Modulation", "Panning"};
}  // namespace

CTransformationDlg::CTransformationDlg(const TransformOptions& start, QWidget* parent)
    : QDialog(parent), m_options(start) {
    setWindowTitle(tr("Transformation"));
    setObjectName("TransformationDialog");

    auto* exprBox = new QGroupBox(tr("Expression* MIDI Message"), this);
    auto* exprLayout = new QVBoxLayout(exprBox);
    // Index of the radio button to check: only the button whose index equals it starts checked.
    const int checked = ExprChoiceIndex(start.exprCtrl);
    for (int i = 0; i < 4; ++i) {
        m_expr[size_t(i)] = new QRadioButton(tr(kExprNames[i]), exprBox);
        m_expr[size_t(i)]->setObjectName(QStringLiteral("Expr%1").arg(kExprControllers[size_t(i)]));
        m_expr[size_t(i)]->setChecked(i == checked);
        exprLayout->addWidget(m_expr[size_t(i)]);
    }
    m_pKeepAuto = new QCheckBox(tr("Keep Auto"), this);
    m_pKeepAuto->setObjectName("KeepAuto");
    m_pKeepAuto->setChecked(start.keepAuto != 0);

    auto* phraseBox = new QGroupBox(tr("Phrase Marker"), this);
    auto* phraseLayout = new QHBoxLayout(phraseBox);
    // The spin edit allows 0 to 127, the same range accept checks.
    auto* phrase = new CSpinEdit(0, 127, start.phraseCtrl, phraseBox);
    phrase->setObjectName("PhraseCtrlSpin");
    m_pPhrase = phrase->Edit();
    m_pPhrase->setObjectName("PhraseCtrl");
    phraseLayout->addWidget(new QLabel(tr("Controller N"), phraseBox));
    phraseLayout->addWidget(phrase);

    auto* thinBox = new QGroupBox(tr("Auto Optimization"), this);
    auto* thinLayout = new QGridLayout(thinBox);
    for (int k = 0; k < kThinKinds; ++k) {
        m_enable[size_t(k)] = new QCheckBox(tr(kThinNames[k]), thinBox);
        m_enable[size_t(k)]->setObjectName(QStringLiteral("ThinOn%1").arg(k));
        m_enable[size_t(k)]->setChecked(start.enable[size_t(k)] != 0);
        // Thresholds run from 1 to 64, as accept checks them.
        auto* threshold = new CSpinEdit(1, 64, start.threshold[size_t(k)], thinBox);
        threshold->setObjectName(QStringLiteral("ThinValue%1Spin").arg(k));
        m_threshold[size_t(k)] = threshold->Edit();
        m_threshold[size_t(k)]->setObjectName(QStringLiteral("ThinValue%1").arg(k));
        thinLayout->addWidget(m_enable[size_t(k)], k, 0);
        thinLayout->addWidget(threshold, k, 1);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(exprBox);
    left->addWidget(m_pKeepAuto);
    left->addWidget(phraseBox);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(thinBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(OkCancelHelp(this, kDlgTransformation));
}

bool CTransformationDlg::GetIntField(QLineEdit* field, int lo, int hi, int& out) {
    // Surrounding spaces are dropped first, so a field holding " 12 " is checked as "12".
    const FieldCheck c = CheckIntField(field->text().trimmed().toStdString(), lo, hi);
    if (!c.ok) {
        RefuseField(this, field, c.messageId, false);
        return false;
    }
    // out changes only when the check passes.
    out = c.value;
    return true;
}

void CTransformationDlg::accept() {
    for (size_t i = 0; i < m_expr.size(); ++i)
        if (m_expr[i]->isChecked()) m_options.exprCtrl = kExprControllers[i];
    // A refused field returns before QDialog::accept, so the dialog stays open, and values read
    // before it are already in m_options.
    if (!GetIntField(m_pPhrase, 0, 127, m_options.phraseCtrl)) return;
    for (int k = 0; k < kThinKinds; ++k) {
        m_options.enable[size_t(k)] = m_enable[size_t(k)]->isChecked() ? 1 : 0;
        if (!GetIntField(m_threshold[size_t(k)], 1, 64, m_options.threshold[size_t(k)])) return;
    }
    // keepAuto is written only once every number has passed.
    m_options.keepAuto = m_pKeepAuto->isChecked() ? 1 : 0;
    QDialog::accept();
}

}  // namespace qv
