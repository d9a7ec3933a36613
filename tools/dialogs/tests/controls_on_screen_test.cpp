// Every control of every tool dialog stands visible inside the dialog once it shows, and a click
// where the user sees it reaches it.
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "tool_dialog_fixture.h"
#include "tools/dialogs/adjuster_dlg.h"
#include "tools/dialogs/drums_adjuster_dlg.h"
#include "tools/dialogs/filter_dlg.h"
#include "tools/dialogs/quantizer_dlg.h"
#include "tools/dialogs/value_dialogs.h"
#include "ui/controls/gradient_button.h"
#include "ui/testing/spin_events.h"

namespace qv::testing {
namespace {

// Every tool dialog's frame carries these buttons, and they are checked along with each dialog's
// own ids.
constexpr int kFrameIds[] = {kIdOk, kIdCancel, kIdApply, kIdAuto, kIdHelp};

// This fixture resets the quantize options and turns every tool's auto mode off, so each dialog
// opens in a known manual state over one track of controller and note events.
class ToolControls : public ToolDialogFixture {
protected:
    void SetUp() override {
        ToolDialogFixture::SetUp();
        g_QuantizeOptions = tools::QuantizeParams{};
        for (bool* a : {&g_bFilterAuto, &g_bQuantizerAuto, &g_bAdjusterAuto, &g_bDrumsAuto}) *a = false;
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {CC(0, 7, 40), N(0, 36, 60, 50), N(240, 38, 30, 90), CC(480, 7, 100),
                                  N(480, 36, 100, 70)},
                              960));
        Load(std::move(t), {EventRecord::Tempo(0, 120)});
        doc.SelectTrack(kSelectOnly, 0);
    }
    // The control of that id: shown, inside the dialog, and the widget found at its centre.
    static void ExpectOnScreen(QDialog& dlg, int id) {
        auto* w = dlg.findChild<QWidget*>(QString::number(id));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_TRUE(w->isVisible()) << id;
        // The control's rectangle in dialog coordinates must fit wholly inside the dialog's own
        // rect.
        const QRect r(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dlg.rect().contains(r)) << id;
        // childAt returns the deepest widget there, so hitting a child of the control also counts;
        // any other widget means the control is covered.
        QWidget* at = dlg.childAt(r.center());
        EXPECT_TRUE(at == w || w->isAncestorOf(at))
            << id << " is covered at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    static void ExpectAllOnScreen(QDialog& dlg, std::initializer_list<int> ids) {
        for (int id : ids) ExpectOnScreen(dlg, id);
        // The frame buttons are checked for every dialog, after its own ids.
        for (int id : kFrameIds) ExpectOnScreen(dlg, id);
    }
};

TEST_F(ToolControls, EveryToolDialogShowsItsControls) {
    {
        CFilterDlg dlg;
        LaunchWith(doc, dlg, [&] {
            ExpectAllOnScreen(dlg, {1014, 1016, 1013, 1011});
            dlg.reject();
        });
    }
    {
        CQuantizerDlg dlg;
        LaunchWith(doc, dlg, [&] {
            ExpectAllOnScreen(dlg, {1006, 1007, 1008, 1062, 1063, 1057, 1513, 1514});
            dlg.reject();
        });
    }
    {
        CAdjusterDlg dlg;
        LaunchWith(doc, dlg, [&] {
            ExpectAllOnScreen(dlg, {1062, 1063, 1006, 1196, 1056, 1000, 1002});
            // The advanced controls are checked only after the Advanced button shows them.
            QTest::mouseClick(dlg.AdvancedButton(), Qt::LeftButton);
            ExpectAllOnScreen(dlg, {1001, 1003});
            dlg.reject();
        });
    }
    {
        CDrumsAdjusterDlg dlg;
        LaunchWith(doc, dlg, [&] {
            ExpectAllOnScreen(dlg, {1063, 1220, 1221, 1228, 1229, 2400, 2450});
            dlg.reject();
        });
    }
}

// Every number field of the tool dialogs is wide enough for the widest number of its range.
TEST_F(ToolControls, NumberFieldsShowTheWidestNumberOfTheirRange) {
    {
        CQuantizerDlg dlg;
        LaunchWith(doc, dlg, [&] {
            EXPECT_FALSE(dlg.findChildren<QAbstractSpinBox*>().isEmpty());
            // NarrowSpinFields describes each field too narrow for its range, so an empty join
            // means none.
            EXPECT_EQ(NarrowSpinFields(&dlg).join("; ").toStdString(), "");
            dlg.reject();
        });
    }
    // Limits of ±99999 give the widest text of the range: "-99999", six characters.
    tools::ValueLimits limits;
    limits.min = -99999;
    limits.max = 99999;
    // These two dialogs are shown directly rather than modally, so the loop can inspect both.
    CEditValueDlg value(limits, 0, nullptr);
    std::array<bool, 128> available{};
    // All 128 controllers are available, so the combo is filled.
    available.fill(true);
    CAddControllerDlg controller(available, nullptr, nullptr);
    for (QDialog* d : {static_cast<QDialog*>(&value), static_cast<QDialog*>(&controller)}) {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        EXPECT_FALSE(d->findChildren<QAbstractSpinBox*>().isEmpty());
        EXPECT_EQ(NarrowSpinFields(d).join("; ").toStdString(), "") << d->windowTitle().toStdString();
    }
}

TEST_F(ToolControls, QuantizerTogglesAnswerTheMouse) {
    CQuantizerDlg dlg;
    LaunchWith(doc, dlg, [&] {
        // Each toggle is paired with the global option it drives and that option's default. One
        // click must flip both the option and the button's checked state.
        struct Case {
            CGradientButton* button;
            bool* option;
            bool before;
        } cases[] = {{&dlg.StartButton(), &g_QuantizeOptions.start, true},
                     {&dlg.DurationButton(), &g_QuantizeOptions.duration, true},
                     {&dlg.DeltaButton(), &g_QuantizeOptions.deltaDur, false}};
        for (const Case& c : cases) {
            ASSERT_TRUE(c.button->isVisible());
            EXPECT_EQ(*c.option, c.before);
            QTest::mouseClick(c.button, Qt::LeftButton, {}, c.button->rect().center());
            EXPECT_EQ(*c.option, !c.before) << c.button->text().toStdString();
            EXPECT_EQ(c.button->isChecked(), !c.before);
        }
        dlg.reject();
    });
}

TEST_F(ToolControls, FilterItemColumnsTakeTheirShareOfTheList) {
    CFilterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        // The deletion list's first column should take 7/12 of the viewport and the initial list's
        // 2/3, within 2 pixels of rounding.
        for (auto [list, num, den] : {std::tuple{dlg.DeletionList(), 7, 12}, {dlg.InitialList(), 2, 3}}) {
            const int w = list->viewport()->width();
            ASSERT_GT(w, 150);
            EXPECT_NEAR(list->columnWidth(0), w * num / den, 2) << list->objectName().toStdString();
        }
        dlg.reject();
    });
}

}  // namespace
}  // namespace qv::testing
