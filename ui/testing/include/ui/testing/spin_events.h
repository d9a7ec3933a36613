#pragma once
// A click on a spin field's up or down arrow, where the style draws it.
#include <QAbstractSpinBox>
#include <algorithm>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

namespace qv::testing {

inline QRect ArrowRect(QAbstractSpinBox* spin, bool up) {
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_All;
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt,
                                         up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin);
}

inline void ClickArrow(QAbstractSpinBox* spin, bool up) {
    QTest::mouseClick(spin, Qt::LeftButton, {}, ArrowRect(spin, up).center());
}

// The spin fields of a shown window whose typing area is narrower than the widest number of their
// range ("minimum" to "maximum") in the field's own font, each as "name: needs N, has M".
inline QStringList NarrowSpinFields(QWidget* window) {
    QStringList narrow;
    for (QAbstractSpinBox* spin : window->findChildren<QAbstractSpinBox*>()) {
        const QVariant lo = spin->property("minimum"), hi = spin->property("maximum");
        auto* edit = spin->findChild<QLineEdit*>();
        if (!lo.isValid() || !hi.isValid() || !edit) continue;
        const QFontMetrics fm(edit->font());
        int need = 0;
        for (int v = lo.toInt(); v <= hi.toInt(); ++v) need = std::max(need, fm.horizontalAdvance(QString::number(v)));
        // A line edit keeps 2 pixels on each side of its text.
        const QMargins m = edit->textMargins();
        const int has = edit->contentsRect().width() - m.left() - m.right() - 4;
        if (!spin->isVisible() || has < need)
            narrow << QStringLiteral("%1: needs %2, has %3").arg(spin->objectName()).arg(need).arg(spin->isVisible() ? has : 0);
    }
    return narrow;
}

}  // namespace qv::testing
