// The Transformation options dialog driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

#include "modeling/dialogs/transformation_dialog.h"
#include "ui/testing/spin_events.h"

namespace qv {
namespace {

// Accepts the dialog and says which message box, if any, refused it, and with which icon.
QString AcceptAndReadRefusal(CTransformationDlg& dlg, QMessageBox::Icon* icon = nullptr) {
    QString text;
    // accept() blocks on a modal box. Every 10 ms this timer looks for an active message box,
    // records its text and icon, and closes it with OK. The text stays empty when no box appears.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            if (icon) *icon = box->icon();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(10);
    dlg.accept();
    return text;
}

TEST(TransformationDialog, OpensOnTheOfferedControllerAndRefusesFieldsOutOfRange) {
    TransformOptions start;
    start.exprCtrl = 10;
    start.phraseCtrl = 50;
    start.enable = {1, 1, 1, 1, 1};
    start.threshold = {1, 4, 4, 8, 2};
    CTransformationDlg dlg(start);
    dlg.show();
    // With 10 offered as the Expression controller, the Expr11 button is the one checked.
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("Expr11")->isChecked());
    dlg.findChild<QRadioButton*>("Expr74")->setChecked(true);

    struct Case {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"PhraseCtrl", "128", "Integer 0...127"},
        {"ThinValue2", "0", "Integer 1...64"},
        {"ThinValue4", "65", "Integer 1...64"},
        {"ThinValue0", "x", "Integer 1...64"},
    };
    for (const Case& c : cases) {
        auto* field = dlg.findChild<QLineEdit*>(c.field);
        const QString old = field->text();
        field->setText(c.text);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        EXPECT_EQ(AcceptAndReadRefusal(dlg, &icon), c.message) << c.field;
        EXPECT_EQ(icon, QMessageBox::Warning) << "a plain OK box shows the exclamation";
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        // A refused field gets the focus back (offscreen, no widget may hold it) with its whole
        // text selected.
        EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == nullptr) << c.field;
        EXPECT_EQ(field->selectedText(), QString(c.text)) << c.field;
        // The old text goes back so that each case has only one bad field.
        field->setText(old);
    }
    // 64, the top of the threshold range, is accepted, and Options reports it along with the
    // Expr74 choice.
    dlg.findChild<QLineEdit*>("ThinValue3")->setText("64");
    EXPECT_EQ(AcceptAndReadRefusal(dlg), "");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Options().exprCtrl, 74);
    EXPECT_EQ(dlg.Options().threshold[3], 64);
}

TEST(TransformationDialog, PhraseAndThresholdFieldsStepWithTheirArrows) {
    TransformOptions start;
    // The fields start at their edges: phraseCtrl at its top of 127, threshold 0 at its bottom of
    // 1 and threshold 4 at its top of 64.
    start.phraseCtrl = 127;
    start.threshold = {1, 4, 4, 8, 64};
    CTransformationDlg dlg(start);
    dlg.show();
    struct Case {
        const char* field;
        bool up;
        const char* after;
    } cases[] = {{"PhraseCtrl", true, "127"}, {"PhraseCtrl", false, "126"}, {"ThinValue0", false, "1"},
                 {"ThinValue0", true, "2"},   {"ThinValue4", true, "64"},    {"ThinValue3", true, "9"}};
    for (const Case& c : cases) {
        auto* field = dlg.findChild<QLineEdit*>(c.field);
        // The arrows belong to the spin box that holds the line edit as its child.
        auto* spin = qobject_cast<QAbstractSpinBox*>(field->parentWidget());
        ASSERT_NE(spin, nullptr) << c.field << " has no arrows";
        EXPECT_TRUE(spin->isVisible());
        testing::ClickArrow(spin, c.up);
        EXPECT_EQ(field->text(), c.after) << c.field;
    }
    EXPECT_EQ(AcceptAndReadRefusal(dlg), "");
    // The stepped values reach Options once accept succeeds: 126, 2 and 9.
    EXPECT_EQ(dlg.Options().phraseCtrl, 126);
    EXPECT_EQ(dlg.Options().threshold[0], 2);
    EXPECT_EQ(dlg.Options().threshold[3], 9);
}

}  // namespace
}  // namespace qv
