/*
 * Exercises CToolDialog through LouderDlg, a small tool whose edit raises note velocities by one
 * and counts its runs on track 0: the status lamp and Apply, Cancel reverting the song even after
 * a failed restore, the Auto box and its timer, a failed snapshot disabling Apply and Auto, and
 * SubclassGradientButton replacing a placeholder button. Each dialog test sets onShown, which the
 * dialog posts on a zero timer so the checks run inside Launch's modal loop. The fixture loads a
 * song, selects track 0 and keeps its file image to compare against.
 */
#include "tools/dialogs/tool_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "tool_dialog_fixture.h"
#include "ui/controls/gradient_button.h"
#include "ui/controls/status_lamp.h"

namespace qv::testing {
namespace {

// Raises every note's velocity by one.
class LouderDlg : public CToolDialog {
public:
    // The Auto switch lives in the caller's bool, so its state carries over to the next dialog
    // given the same pointer.
    explicit LouderDlg(bool* autoSwitch) : CToolDialog("Louder", kAutoPeriodMs, autoSwitch) {}
    std::function<void()> onShown;
    int runs = 0;

protected:
    bool InitTool() override {
        auto* box = new QVBoxLayout(this);
        box->addWidget(FrameButtons());
        return true;
    }
    // Counting only track 0 makes runs equal the number of applies while track 0 alone is
    // selected; the loop stops one short of count, so the last counted record is never raised.
    bool EditTrack(ToolWorkBlock& b) override {
        if (b.track == 0) ++runs;
        for (uint32_t k = 0; k + 1 < b.count; ++k)
            if (b.records[k].IsNote()) b.records[k].b[4] = uint8_t(b.records[k].b[4] + 1);
        return true;
    }
    void showEvent(QShowEvent* e) override {
        CToolDialog::showEvent(e);
        // Posted rather than called, so onShown runs after showEvent returns and the modal loop is
        // handling events.
        if (onShown) QTimer::singleShot(0, this, onShown);
    }
};

class ToolDialogTest : public ToolDialogFixture {
protected:
    void SetUp() override {
        ToolDialogFixture::SetUp();
        LoadThree();
        doc.SelectTrack(kSelectOnly, 0);
        original = Image();
    }
    std::vector<uint8_t> original;
};

TEST_F(ToolDialogTest, ApplyLightsTheLampAndCancelRevertsTheSong) {
    bool autoOn = false;
    LouderDlg dlg(&autoOn);
    dlg.onShown = [&] {
        CStatusLamp* lamp = dlg.Lamp();
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->objectName(), QString::number(kLampWindowId));
        // Inset from its place: 2 pixels at the left and top, 3 at the right and bottom.
        EXPECT_EQ(lamp->geometry(), QRect(2, 2, 21 - 5, 21 - 5));
        EXPECT_EQ(lamp->State(), kLampApplied);
        // Marking a change turns the lamp from applied to changed; Apply runs the edit once,
        // changes the song and lights it again.
        dlg.SetModified();
        EXPECT_EQ(lamp->State(), kLampChanged);
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(lamp->State(), kLampApplied);
        EXPECT_EQ(dlg.runs, 1);
        EXPECT_NE(Image(), original);
        QTest::keyClick(&dlg, Qt::Key_Escape);
    };
    // Escape rejects the dialog, which restores the song and leaves no undo level behind.
    EXPECT_EQ(CToolDialog::Launch(doc, dlg), QDialog::Rejected);
    EXPECT_EQ(Image(), original);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

TEST_F(ToolDialogTest, CancelWhoseRestoreRunsOutOfMemoryStaysOpenToBeTriedAgain) {
    // Cleared so the final IsModified check shows that the restore also brings back the unmodified
    // state.
    doc.SetModifiedFlag(false);
    bool autoOn = false;
    LouderDlg dlg(&autoOn);
    dlg.onShown = [&] {
        dlg.SetModified();
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        // Changes the song further after the apply, so the image compared below is the state
        // Cancel must leave untouched when its restore fails.
        EmptySelectedTracks();
        const std::vector<uint8_t> applied = Image();
        ASSERT_NE(applied, original);
        messages.shown.clear();
        mem::FailNthAllocation(1);
        // With allocation failing, Cancel shows IDS_NO_MEMORY, keeps the dialog open and the song
        // as applied; the second Cancel then restores the original.
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        mem::FailNthAllocation(0);
        EXPECT_TRUE(dlg.isVisible()) << "a result that could not be taken back is not left behind silently";
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
        EXPECT_EQ(Image(), applied);
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    };
    EXPECT_EQ(CToolDialog::Launch(doc, dlg), QDialog::Rejected);
    EXPECT_EQ(Image(), original);
    EXPECT_FALSE(doc.Undo().HasPending());
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ToolDialogTest, AutoBoxRunsTheTimerAndOkKeepsOneLevel) {
    bool autoOn = false;
    LouderDlg dlg(&autoOn);
    dlg.onShown = [&] {
        EXPECT_FALSE(dlg.AutoTimer().isActive());
        QTest::mouseClick(dlg.AutoBox(), Qt::LeftButton);
        EXPECT_TRUE(autoOn);
        EXPECT_TRUE(dlg.AutoTimer().isActive());
        EXPECT_EQ(dlg.AutoTimer().interval(), kAutoPeriodMs);
        dlg.SetModified();
        // Two ticks with one pending change run the edit once: the second tick finds nothing
        // pending.
        dlg.OnTimer(kAutoTimerId);
        dlg.OnTimer(kAutoTimerId);
        EXPECT_EQ(dlg.runs, 1);
        EXPECT_TRUE(dlg.AutoTimer().isActive());  // running again after the apply
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    };
    // OK keeps one undo level holding the applied edit; undoing it returns the original with no
    // further level.
    EXPECT_EQ(CToolDialog::Launch(doc, dlg), QDialog::Accepted);
    EXPECT_EQ(dlg.runs, 1);  // OK with nothing pending runs nothing more
    EXPECT_FALSE(dlg.AutoTimer().isActive());
    const std::vector<uint8_t> applied = Image();
    EXPECT_NE(applied, original);
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    // The switch outlives the dialog: a new one opens with Auto on.
    LouderDlg again(&autoOn);
    again.onShown = [&] {
        EXPECT_TRUE(again.AutoBox()->isChecked());
        EXPECT_TRUE(again.AutoTimer().isActive());
        again.reject();
    };
    CToolDialog::Launch(doc, again);
}

TEST_F(ToolDialogTest, FailedSnapshotDisablesApplyAndAuto) {
    bool autoOn = true;
    // Auto starts on, but a failed allocation during launch leaves Apply and Auto disabled,
    // unchecks Auto and writes false back through the pointer.
    LouderDlg dlg(&autoOn);
    dlg.onShown = [&] {
        EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
        EXPECT_FALSE(dlg.AutoBox()->isEnabled());
        EXPECT_FALSE(dlg.AutoBox()->isChecked());
        EXPECT_FALSE(dlg.AutoTimer().isActive());
        dlg.reject();
    };
    mem::FailNthAllocation(1);
    CToolDialog::Launch(doc, dlg);
    EXPECT_FALSE(autoOn);
}

TEST_F(ToolDialogTest, SubclassGradientButtonTakesTheItemsPlace) {
    QWidget dialog;
    auto* box = new QVBoxLayout(&dialog);
    auto* first = new QPushButton("first", &dialog);
    auto* item = new QPushButton("m", &dialog);
    item->setObjectName("1016");
    item->setEnabled(false);
    box->addWidget(first);
    box->addWidget(item);
    CGradientButton button;
    // The placeholder with object name "1016" is replaced by button at the same layout index,
    // taking its text, disabled state, mode and painters; a third painter given as nullptr stays
    // nullptr.
    ASSERT_TRUE(SubclassGradientButton(&dialog, button, 1016, CGradientButton::kToggle, SharedPainter(0),
                                       SharedPainter(5), nullptr));
    EXPECT_EQ(dialog.findChild<QWidget*>("1016"), &button);
    EXPECT_EQ(box->indexOf(&button), 1);
    EXPECT_EQ(button.text(), "m");
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.m_nMode, CGradientButton::kToggle);
    EXPECT_EQ(button.m_pPainters[1], SharedPainter(5));
    EXPECT_EQ(button.m_pPainters[2], nullptr);
    // Only first remains as a QPushButton, so the placeholder is no longer among the dialog's
    // children.
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
    // No child carries the name "1017", so nothing is replaced and the call fails.
    EXPECT_FALSE(SubclassGradientButton(&dialog, button, 1017, 0, nullptr, nullptr, nullptr));
    button.setParent(nullptr);
}

}  // namespace
}  // namespace qv::testing
