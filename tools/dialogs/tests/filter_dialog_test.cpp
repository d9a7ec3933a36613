/*
 * Tests the filter dialog over one track holding controllers 10 and 7, plus two notes inside the
 * selected range 480..960. The tests check the deletion and initial-value lists it builds, Apply
 * then Cancel, OK kept as one undo level, and the value and add-controller dialogs it opens. Items
 * flattens a list into "name|data" strings for comparison. Tick checks the row whose first column
 * matches, which is how these tests change options.
 */
#include "tools/dialogs/filter_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "songmodel/name_list.h"
#include "tool_dialog_fixture.h"
#include "tools/dialogs/value_dialogs.h"
#include "ui/testing/spin_events.h"

namespace qv::testing {
namespace {

class FilterDialog : public ToolDialogFixture {
protected:
    void SetUp() override {
        ToolDialogFixture::SetUp();
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {CC(0, 10, 40), N(480, 60, 30, 50), N(600, 62, 200, 90), CC(700, 7, 20)}, 960));
        Load(std::move(t), {EventRecord::Tempo(0, 100)});
        doc.SelectTrack(kSelectOnly, 0);
        doc.SetSelection(480, 960);
        original = Image();
    }
    static QStringList Items(QTreeWidget* list) {
        QStringList s;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            s << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
        return s;
    }
    static void Tick(QTreeWidget* list, const QString& item) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == item) list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    std::vector<uint8_t> original;
};

TEST_F(FilterDialog, OpensWithItsListsFilledAndCancelDropsAnApply) {
    CFilterDlg dlg;
    const int r = LaunchWith(doc, dlg, [&] {
        // Names come from the loaded controller name list, or else the "Controller n" form, so the
        // expectation holds either way.
        const QString pan = QString::fromLatin1(g_pCtrlNames ? g_pCtrlNames->GetName(10) : "Controller 10");
        const QString vol = QString::fromLatin1(g_pCtrlNames ? g_pCtrlNames->GetName(7) : "Controller 7");
        EXPECT_EQ(Items(dlg.DeletionList()),
                  (QStringList{"Short Notes < 31|30...200", "Quiet Notes < 51|50...90", vol + "|20", pan + "|40"}));
        EXPECT_EQ(dlg.InitialList()->topLevelItemCount(), 9);
        EXPECT_EQ(dlg.SysexLabel()->text(), "None");
        // A fresh dialog shows the applied lamp, and ticking a row turns it to changed.
        EXPECT_EQ(dlg.LampState(), kLampApplied);
        Tick(dlg.DeletionList(), "Quiet Notes < 51");
        EXPECT_EQ(dlg.LampState(), kLampChanged);
        dlg.OnApply();
        EXPECT_EQ(Events(0).size(), 4u) << "the quiet note went";
        dlg.reject();
    });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_EQ(Image(), original);
}

TEST_F(FilterDialog, OkKeepsTheInitialValuesAsOneUndoLevel) {
    CFilterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        Tick(dlg.InitialList(), "Tempo");
        dlg.accept();
    });
    auto tempo = RecordsOf(*doc.m_song.m_pConductor);
    ASSERT_GE(tempo.size(), 2u);
    // Ticking Tempo and pressing OK adds a tempo record at the selection start, tick 480, after
    // the one at 0.
    EXPECT_EQ(tempo[1], EventRecord::Tempo(480, 120));
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
}

TEST_F(FilterDialog, EditValueKeepsItsLimitsAndMarksOnlyATickedRow) {
    CFilterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        OnNextModal([&](QDialog& d) {
            auto* e = static_cast<CEditValueDlg&>(d).Edit();
            e->setText("300");
            d.accept();  // outside 30...201: stays open with the message
            EXPECT_TRUE(d.isVisible());
            e->setText("201");
            d.accept();
        });
        // EditDeletionRow opens the value dialog modally, and the OnNextModal callback runs while
        // it is up.
        dlg.EditDeletionRow(0);
        EXPECT_EQ(dlg.DeletionList()->topLevelItem(0)->text(0), "Short Notes < 201");
        EXPECT_EQ(dlg.LampState(), kLampApplied) << "editing an unticked row changes nothing";
        ASSERT_EQ(messages.shown.size(), 1u);
        // The single message comes from the rejected "300".
        EXPECT_EQ(messages.shown[0].text, "Integer 30...201");
        dlg.reject();
    });
}

TEST_F(FilterDialog, EditValueAndAddControllerStepWithTheirArrows) {
    CFilterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        OnNextModal([&](QDialog& d) {
            auto* spin = d.findChild<QAbstractSpinBox*>("1044");
            ASSERT_NE(spin, nullptr);
            ASSERT_TRUE(spin->isVisible());
            auto* e = static_cast<CEditValueDlg&>(d).Edit();
            e->setText("200");
            // From 200, three up-clicks stop at the limit 201; one down-click then leaves 200.
            for (int i = 0; i < 3; ++i) testing::ClickArrow(spin, true);
            EXPECT_EQ(e->text(), "201") << "the arrows stop at the limit";
            testing::ClickArrow(spin, false);
            d.accept();
        });
        dlg.EditDeletionRow(0);
        EXPECT_EQ(dlg.DeletionList()->topLevelItem(0)->text(0), "Short Notes < 200");
        OnNextModal([&](QDialog& d) {
            auto* spin = d.findChild<QAbstractSpinBox*>("1044");
            ASSERT_NE(spin, nullptr);
            ASSERT_TRUE(spin->isVisible());
            testing::ClickArrow(spin, true);
            // The value field starts at 64, so one up-click gives 65.
            EXPECT_EQ(static_cast<CAddControllerDlg&>(d).Edit()->text(), "65");
            d.accept();
        });
        const int rows = dlg.InitialList()->topLevelItemCount();
        dlg.OnAdd();
        // Accepting adds one initial-value row for the chosen controller, with its value in column
        // 1.
        ASSERT_EQ(dlg.InitialList()->topLevelItemCount(), rows + 1);
        EXPECT_EQ(dlg.InitialList()->topLevelItem(rows)->text(1), "65");
        EXPECT_TRUE(messages.shown.empty());
        dlg.reject();
    });
}

}  // namespace
}  // namespace qv::testing
