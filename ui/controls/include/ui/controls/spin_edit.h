#pragma once
// A number field with up-down arrows. The arrows, the arrow keys and the wheel step the number
// within its range; typing is free, so the dialog checks the text on OK and says what it wants.
#include <QAbstractSpinBox>

namespace qv {

class CSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minimum READ Minimum)
    Q_PROPERTY(int maximum READ Maximum)
public:
    CSpinEdit(int min, int max, int value, QWidget* parent = nullptr);

    // The field the user types in; the dialogs read, refuse and refocus it.
    QLineEdit* Edit() const { return lineEdit(); }
    int Minimum() const { return m_nMin; }
    int Maximum() const { return m_nMax; }
    void SetRange(int min, int max);

    // Wide enough for every number of the range in the field's font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_nMin, m_nMax;
    int m_nLast;  // the last number the field held, where stepping starts from other text
};

}  // namespace qv
