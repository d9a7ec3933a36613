#pragma once
// "Colors": the seventeen pane colours, the pane font and the inversion of the controllers'
// selection. The dialog only collects the choice; the command takes it (see color_options.h).
#include <QColor>
#include <QDialog>
#include <array>
#include <functional>
#include <optional>

#include "ui/color_options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qv {

// A swatch: its colour, and a click that lets the user choose another.
class CColorBox : public QWidget {
    Q_OBJECT
public:
    explicit CColorBox(QWidget* parent = nullptr);
    ColorRef Color() const { return m_color; }
    void SetColor(ColorRef c);

    // Chooses a colour starting from the given one; nothing when the user cancelled.
    std::function<std::optional<QColor>(const QColor&, QWidget*)> pickColor;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    ColorRef m_color = 0;
};

class CColorsDlg : public QDialog {
    Q_OBJECT
public:
    CColorsDlg(const ColorsChoice& start, const SystemColors& sys, QWidget* parent = nullptr);

    // The choice after OK.
    ColorsChoice Choice() const { return m_choice; }
    CColorBox* Swatch(int index) const { return m_boxes[size_t(index)]; }
    void SetScheme(ColorScheme scheme);

    void accept() override;

private:
    ColorsChoice m_choice;
    SystemColors m_sys;
    std::array<CColorBox*, kColorCount> m_boxes{};
    QLineEdit* m_pHeight = nullptr;
    QComboBox* m_pFace = nullptr;
    QCheckBox* m_pInvert = nullptr;
};

}  // namespace qv
