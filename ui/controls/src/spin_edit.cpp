/*
 * An integer spin box that accepts any text while typing and keeps its range ordered, with min
 * never above max. m_nLast holds the last text that parsed as a number. Stepping and the arrows'
 * enabled state both read the current text and fall back to m_nLast when that text does not parse.
 * The size hint fits the longer end of the range in the widest digit.
 */
#include "ui/controls/spin_edit.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace qv {

namespace {

bool ReadInt(const QString& text, int* v) {
    bool ok = false;
    // Leading and trailing spaces are allowed; on failure *v keeps its old value.
    const int n = text.trimmed().toInt(&ok, 10);
    if (ok) *v = n;
    return ok;
}

}  // namespace

CSpinEdit::CSpinEdit(int min, int max, int value, QWidget* parent)
    : QAbstractSpinBox(parent), m_nMin(std::min(min, max)), m_nMax(std::max(min, max)), m_nLast(value) {
    setKeyboardTracking(true);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QString::number(value));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        // Text that does not parse leaves the previous number in place.
        ReadInt(t, &m_nLast);
        update();  // the arrows' enabled state follows the number
    });
}

void CSpinEdit::SetRange(int min, int max) {
    m_nMin = std::min(min, max);
    m_nMax = std::max(min, max);
    updateGeometry();
    update();
}

QSize CSpinEdit::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(lineEdit()->font());
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    const auto digits = [](int v) { return int(QString::number(v).remove(QLatin1Char('-')).size()); };
    // For a range of -5 to 100 this is three widths of the widest digit, plus the minus sign added
    // below.
    int text = std::max(digits(m_nMin), digits(m_nMax)) * digit;
    if (m_nMin < 0) text += fm.horizontalAdvance(QLatin1Char('-'));
    // The line edit's own margins, its frame and room for the cursor.
    const QMargins m = lineEdit()->textMargins();
    const QSize content(text + m.left() + m.right() + 2 * 2 + 2, lineEdit()->sizeHint().height());
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, content, this);
}

void CSpinEdit::stepBy(int steps) {
    int v = m_nLast;
    ReadInt(lineEdit()->text(), &v);
    // The sum is widened so that max + 1 cannot overflow. For example, text 7 with a range of 1 to
    // 9 and five steps gives 9.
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
