/*
 * Drives the adjuster dialog over one track holding two controller-7 events (values 40 and 100)
 * and two notes (velocities 50 and 90) at ticks 0 and 480. The tests check the kind list, knob
 * dragging and stepping, Apply then Cancel, OK with undo, the no-data case, and where the data
 * marks sit. The fixture presets the remembered kind and options before each test and snapshots
 * the document, so a test can assert that cancelling leaves it byte for byte as it was. Each test
 * runs its checks inside LaunchWith while the dialog is up and closes the dialog itself.
 */
#include "tools/dialogs/adjuster_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QPushButton>
#include <QTimerEvent>

#include "resources/strings.h"
#include "tool_dialog_fixture.h"
#include "ui/controls/color_label.h"
#include "ui/controls/knob_button.h"
#include "ui/controls/stepper_ctrl.h"
#include "ui/testing/widget_events.h"

namespace qv::testing {
namespace {

class AdjusterDialog : public ToolDialogFixture {
protected:
    void SetUp() override {
        ToolDialogFixture::SetUp();
        // This is the kind remembered from an earlier opening; the first test expects the dialog
        // to start on it.
        g_nAdjusterKind = 129;
        g_bAdjusterSmart = false;
        g_bAdjusterOptimize = true;
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {CC(0, 7, 40), N(0, 60, 100, 50), CC(480, 7, 100), N(480, 64, 100, 90)}, 960));
        Load(std::move(t), {EventRecord::Tempo(0, 120)});
        doc.SelectTrack(kSelectOnly, 0);
        // This serialized snapshot is compared after a cancel or an undo.
        original = Image();
    }
    std::vector<uint8_t> original;
};

TEST_F(AdjusterDialog, OpensWithThePresentKindsAndDragsAndStepsTheKnobs) {
    CAdjusterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        QStringList kinds;
        for (int i = 0; i < dlg.KindCombo()->count(); ++i) kinds << dlg.KindCombo()->itemText(i);
        // Four kinds are present for this data; only the first three are checked by name.
        ASSERT_EQ(kinds.size(), 4);
        EXPECT_EQ(kinds.mid(0, 3), (QStringList{"Tempo", "Notes N", "Velocity"}));
        EXPECT_EQ(dlg.Kind(), 129) << "the remembered kind";
        dlg.SelectKind(tools::kAdjVelocity);
        // After switching to velocity, value labels 0 and 2 show the data's extremes, 50 and 90.
        EXPECT_EQ(dlg.ValueLabel(0)->text(), "50");
        EXPECT_EQ(dlg.ValueLabel(2)->text(), "90");
        // Drag the Result mid up by ten units of the scale.
        CKnobButton* knob = dlg.Knob(4);
        const int before = dlg.Settings().Knob(4, tools::kAdjVelocity);
        // Rounding up means the drag spans at least ten scale units. For example, 1.5 pixels per
        // unit gives 15 pixels, and moving up raises the knob.
        const int pixels = int(std::ceil(10 * dlg.ScalePixels()));
        Press(knob, {8, 12});
        DragTo(knob, {8, 12 - pixels});
        Release(knob, {8, 12 - pixels});
        EXPECT_EQ(dlg.Settings().Knob(4, tools::kAdjVelocity), before + 10);
        EXPECT_EQ(dlg.LampState(), kLampChanged);
        // The stepper's outer zone takes the big step, and again at every repeat.
        CStepperCtrl* st = dlg.Stepper(4);
        ASSERT_NE(st, nullptr);
        // A press near the bottom edge hits the stepper's outer lower zone. The synthetic timer
        // tick stands in for one auto-repeat, so two big steps of 10 go down, giving before + 10 -
        // 20.
        Press(st, {5, st->height() - 2});
        QTimerEvent tick(st->RepeatTimerId());
        QApplication::sendEvent(st, &tick);
        Release(st, {5, st->height() - 2});
        EXPECT_EQ(dlg.Settings().Knob(4, tools::kAdjVelocity), before + 10 - 20);
        dlg.reject();
    });
    // Cancel restores the document, yet the last chosen kind is still written to the global.
    EXPECT_EQ(Image(), original);
    EXPECT_EQ(g_nAdjusterKind, tools::kAdjVelocity);
}

TEST_F(AdjusterDialog, ApplyThenCancelRevertsAndOkKeeps) {
    CAdjusterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        dlg.SelectKind(7);
        dlg.SetKnobValue(4, 80);  // Result mid 70 -> 80: the whole Result range up by 10
        dlg.OnApply();
        // After Apply, controller 7 at tick 0 moves from 40 to 50, because the whole Result range
        // shifted by 10.
        EXPECT_EQ(Events(0)[0], CC(0, 7, 50));
        dlg.reject();
    });
    EXPECT_EQ(Image(), original);
    CAdjusterDlg ok;
    LaunchWith(doc, ok, [&] {
        ok.SelectKind(tools::kAdjTempo);
        ok.SetKnobValue(4, 130);
        ok.accept();
    });
    // OK writes tempo 130 into the conductor track as one undo step, so a single undo restores the
    // snapshot.
    EXPECT_EQ(RecordsOf(*doc.m_song.m_pConductor)[0], EventRecord::Tempo(0, 130));
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
}

TEST_F(AdjusterDialog, NothingToAdjustSaysNoDataAndCloses) {
    CAdjusterDlg dlg;
    // A program change alone gives the adjuster nothing to work on; the helper checks that the
    // dialog reports no data and closes.
    ExpectNoDataWith(dlg, EventRecord::ChannelMessage(0, 0xC0, 5, 0));
}

TEST_F(AdjusterDialog, DataMarksStandBesideTheScalesAndTheEndHalfHasItsCaption) {
    CAdjusterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        // Tempo, Notes N, Velocity: two steps down the kind list.
        dlg.KindCombo()->setFocus();
        QTest::keyClick(dlg.KindCombo(), Qt::Key_Down);
        QTest::keyClick(dlg.KindCombo(), Qt::Key_Down);
        ASSERT_EQ(dlg.Kind(), tools::kAdjVelocity);
        // True when the widget's rectangle, mapped into dialog coordinates, lies wholly inside the
        // dialog.
        auto inDialog = [&](QWidget* w) { return dlg.rect().contains(QRect(w->mapTo(&dlg, QPoint()), w->size())); };
        auto check = [&](int half, std::array<int, 3> ids) {
            // These are the mid, max and min of velocities 50 and 90, in the order DataMark
            // indexes them: 0 for mid, 1 for max, 2 for min.
            const char* texts[3] = {"70", "90", "50"};
            for (int m = 0; m < 3; ++m) {
                QLabel* mark = dlg.DataMark(half, m);
                // Each mark must be the very label that carries that object name.
                ASSERT_EQ(mark, dlg.findChild<QLabel*>(QString::number(ids[size_t(m)])));
                EXPECT_TRUE(mark->isVisible()) << ids[size_t(m)];
                EXPECT_TRUE(inDialog(mark)) << ids[size_t(m)];
                EXPECT_EQ(mark->text(), texts[m]);
            }
            QLabel *mid = dlg.DataMark(half, 0), *max = dlg.DataMark(half, 1), *min = dlg.DataMark(half, 2);
            EXPECT_LE(max->geometry().bottom(), mid->geometry().top()) << "the max mark stands above the mid";
            EXPECT_GE(min->geometry().top(), mid->geometry().bottom()) << "the min mark below it";
            // Between the scales: past the Initial max knob, before the Result min knob.
            EXPECT_LT(dlg.Knob(half ? 8 : 2)->geometry().center().x(), mid->geometry().center().x());
            EXPECT_GT(dlg.Knob(half ? 9 : 3)->geometry().center().x(), mid->geometry().center().x());
        };
        // Half 0 is shown at once; half 1 is checked only after the Advanced button opens it.
        check(0, {1190, 1186, 1191});
        auto* caption = dlg.findChild<QLabel*>("1014");
        ASSERT_NE(caption, nullptr);
        EXPECT_FALSE(caption->isVisible()) << "only in advanced mode";
        QTest::mouseClick(dlg.AdvancedButton(), Qt::LeftButton);
        EXPECT_TRUE(caption->isVisible());
        EXPECT_TRUE(inDialog(caption));
        EXPECT_EQ(caption->text(), "End of Fragment");
        check(1, {1193, 1192, 1194});
        dlg.reject();
    });
}

}  // namespace
}  // namespace qv::testing
