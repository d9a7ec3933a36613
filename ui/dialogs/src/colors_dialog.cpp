/*
 * Holds a colour swatch widget and the Colors dialog built from it. Each CColorBox paints its
 * ColorRef inside a dark frame and, when pressed, asks pickColor for a new colour, by default
 * through QColorDialog. CColorsDlg shows the kColorCount labelled swatches, three scheme buttons
 * that refill every swatch, the controllers-inversion box and the font height and face. Nothing is
 * written to the choice until accept has validated the height, so after Cancel Choice() still
 * returns the starting values.
 */
#include "ui/dialogs/colors_dialog.h"
#include "ui/controls/spin_edit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/strings.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/help_map.h"

namespace qv {

namespace {
// The labels are in colour-index order; each one is passed through tr when the dialog is built.
const char* const kLabels[kColorCount] = {
    "Background", "Texts and Measures", "Selected Tracks", "Selected Texts", "Notes Border", "Notes",
    "Phrases",    "Velocity",           "Expression*",     "Modulation",     "Panning",      "Pitch Wheel",
    "Tempo",      "Grid",               "Notes Higlight",  "Notes Shadow",   "Grid 1"};

QColor ToColor(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
}  // namespace

CColorBox::CColorBox(QWidget* parent) : QWidget(parent) {
    setMinimumSize(36, 18);
    setCursor(Qt::PointingHandCursor);
    pickColor = [](const QColor& start, QWidget* owner) -> std::optional<QColor> {
        QColor c = QColorDialog::getColor(start, owner);
        // A cancelled QColorDialog returns an invalid colour.
        if (!c.isValid()) return std::nullopt;
        return c;
    };
}

void CColorBox::SetColor(ColorRef c) {
    m_color = c;
    update();
}

void CColorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToColor(m_color));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CColorBox::mousePressEvent(QMouseEvent*) {
    // Any button opens the picker; the swatch changes only when a colour comes back.
    if (auto c = pickColor(ToColor(m_color), this)) SetColor(MakeRgb(c->red(), c->green(), c->blue()));
}

CColorsDlg::CColorsDlg(const ColorsChoice& start, const SystemColors& sys, QWidget* parent)
    : QDialog(parent), m_choice(start), m_sys(sys) {
    setWindowTitle(tr("Colors"));
    setObjectName("ColorsDialog");
    auto* grid = new QGridLayout;
    for (int i = 0; i < kColorCount; ++i) {
        auto* box = new CColorBox(this);
        box->setObjectName(QStringLiteral("Swatch%1").arg(i));
        box->SetColor(start.colors[size_t(i)]);
        m_boxes[size_t(i)] = box;
        auto* label = new QLabel(tr(kLabels[i]), this);
        label->setBuddy(box);
        // Nine rows, then a second pair of columns: colour 12 goes to row 3, with its swatch in
        // column 2 and its label in column 3.
        const int row = i % 9, col = (i / 9) * 2;
        grid->addWidget(box, row, col);
        grid->addWidget(label, row, col + 1);
    }
    auto* schemes = new QHBoxLayout;
    const std::pair<const char*, ColorScheme> buttons[] = {
        {"Default", ColorScheme::Default}, {"Colors 1", ColorScheme::Colors1}, {"Colors 2", ColorScheme::Colors2}};
    for (const auto& [text, scheme] : buttons) {
        auto* b = new QPushButton(tr(text), this);
        // Object names drop the spaces, for example Colors1.
        b->setObjectName(QString(text).remove(' '));
        // Without auto-default, a focused scheme button does not take over Enter from OK.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, s = scheme] { SetScheme(s); });
        schemes->addWidget(b);
    }
    m_pInvert = new QCheckBox(tr("Invert Ctrls Selection"), this);
    m_pInvert->setObjectName("InvertCtrls");
    m_pInvert->setChecked(start.invert != 0);

    auto* font = new QGroupBox(tr("Font"), this);
    auto* fontRow = new QHBoxLayout(font);
    auto* height = new CSpinEdit(9, 18, start.fontHeight, font);
    height->setObjectName("FontHeightSpin");
    // The dialog keeps the spin box's text field and reads it in accept.
    m_pHeight = height->Edit();
    m_pHeight->setObjectName("FontHeight");
    m_pFace = new QComboBox(font);
    m_pFace->setObjectName("FontFace");
    const QStringList families = QFontDatabase::families();
    m_pFace->addItems(families);
    // No family is shown unless one matches the saved face; the first match wins.
    m_pFace->setCurrentIndex(-1);
    for (int i = 0; i < families.size(); ++i)
        if (SameFace(families[i].toStdString(), start.face)) {
            m_pFace->setCurrentIndex(i);
            break;
        }
    fontRow->addWidget(height);
    fontRow->addWidget(m_pFace, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(schemes);
    layout->addWidget(m_pInvert);
    layout->addWidget(font);
    layout->addWidget(OkCancelHelp(this, kDlgColors));
}

void CColorsDlg::SetScheme(ColorScheme scheme) {
    // Only the swatches change here; the choice waits for accept.
    const auto colors = SchemeColors(scheme, m_sys);
    for (int i = 0; i < kColorCount; ++i) m_boxes[size_t(i)]->SetColor(colors[size_t(i)]);
}

void CColorsDlg::accept() {
    int height = 0;
    if (!ParseFontHeight(m_pHeight->text().trimmed().toStdString(), height)) {
        RefuseField(this, m_pHeight, IDS_INTEGER_9_18);
        // The dialog stays open with the height field focused and selected.
        return;
    }
    m_choice.fontHeight = height;
    // With no family selected, the saved face is kept.
    if (m_pFace->currentIndex() >= 0) m_choice.face = m_pFace->currentText().toStdString();
    for (int i = 0; i < kColorCount; ++i) m_choice.colors[size_t(i)] = m_boxes[size_t(i)]->Color();
    m_choice.invert = m_pInvert->isChecked() ? 1 : 0;
    QDialog::accept();
}

}  // namespace qv
