#pragma once
// A click on a spin field's up or down arrow, where the style draws it.
#include <QAbstractSpinBox>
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

}  // namespace qv::testing
