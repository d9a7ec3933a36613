/*
 * An integer spin box that never rejects typed text: validate accepts anything and fixup changes
 * nothing. m_nLast keeps the last text that parsed as a decimal int. Stepping and the arrows'
 * enabled state read the current text, fall back to m_nLast, and clamp to a range kept in order.
 */
#include "controls/spin_edit.h"

#include <QLineEdit>
#include <algorithm>

namespace qv {

namespace {

bool ReadInt(const QString& text, int* v) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    if (ok) *v = n;
    return ok;
}

}  // namespace

// Bounds given in reverse are swapped, so m_nMin <= m_nMax always holds.
CSpinEdit::CSpinEdit(int min, int max, int value, QWidget* parent)
    : QAbstractSpinBox(parent), m_nMin(std::min(min, max)), m_nMax(std::max(min, max)), m_nLast(value) {
    setKeyboardTracking(true);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QString::number(value));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        // Text that does not parse leaves m_nLast at its previous value.
        ReadInt(t, &m_nLast);
        update();  // the arrows' enabled state follows the number
    });
}

void CSpinEdit::SetRange(int min, int max) {
    m_nMin = std::min(min, max);
    m_nMax = std::max(min, max);
    update();
}

void CSpinEdit::stepBy(int steps) {
    int v = m_nLast;
    ReadInt(lineEdit()->text(), &v);
    // The sum is widened before clamping, so INT_MAX plus 1 cannot overflow and clamps to m_nMax.
    const long long next = std::clamp<long long>((long long)v + steps, m_nMin, m_nMax);
    lineEdit()->setText(QString::number(next));
    lineEdit()->selectAll();
}

QValidator::State CSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void CSpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
    int v = m_nLast;
    ReadInt(lineEdit()->text(), &v);
    StepEnabled e = StepNone;
    if (v < m_nMax) e |= StepUpEnabled;
    if (v > m_nMin) e |= StepDownEnabled;
    return e;
}

}  // namespace qv
