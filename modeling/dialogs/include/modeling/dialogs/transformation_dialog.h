#pragma once
// "Transformation": the Expression* controller, the phrase-marker controller of imported files,
// the thinning of generated curves and the Modeler's Auto memory.
#include <QDialog>
#include <array>

#include "ui/transform_options.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qv {

class CTransformationDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTransformationDlg(const TransformOptions& start, QWidget* parent = nullptr);
    TransformOptions Options() const { return m_options; }
    void accept() override;

private:
    // The field's value when it holds a whole number in lo..hi; else the message and the focus.
    bool GetIntField(QLineEdit* field, int lo, int hi, int& out);

    TransformOptions m_options;
    std::array<QRadioButton*, 4> m_expr{};
    QCheckBox* m_pKeepAuto = nullptr;
    QLineEdit* m_pPhrase = nullptr;
    std::array<QCheckBox*, kThinKinds> m_enable{};
    std::array<QLineEdit*, kThinKinds> m_threshold{};
};

}  // namespace qv
