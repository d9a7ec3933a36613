/*
 * Tests the drum adjuster dialog over one track of five notes on keys 36, 38 and 42. The tests
 * check the rows built per key, remapping a key with the key chooser, linked and unlinked velocity
 * bounds, typing into the number editor, and Apply, Cancel, OK and undo. The fixture turns auto
 * mode off and snapshots the document, so each test can confirm that Cancel or undo restores it
 * byte for byte.
 */
#include "tools/dialogs/drums_adjuster_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include "resources/strings.h"
#include "tool_dialog_fixture.h"
#include "ui/controls/sliders.h"

namespace qv::testing {
namespace {

class DrumsDialog : public ToolDialogFixture {
protected:
    void SetUp() override {
        ToolDialogFixture::SetUp();
        g_bDrumsAuto = false;
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {N(0, 36, 60, 80), N(0, 38, 60, 90), N(240, 36, 60, 40), N(240, 42, 30, 70),
                                  N(480, 38, 60, 20)},
                              960));
        Load(std::move(t));
        doc.SelectTrack(kSelectOnly, 0);
        original = Image();
    }
    std::vector<uint8_t> original;
};

TEST_F(DrumsDialog, OpensWithARowPerDrumAndCancelDropsAnApply) {
    CDrumsAdjusterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        ASSERT_EQ(dlg.Rows().size(), 3u);
        // Rows run from the highest key down: 42, then 38 (velocities 90 and 20), then 36 (80 and
        // 40).
        EXPECT_EQ(dlg.Rows()[0].origKey, 42);
        EXPECT_EQ(dlg.MinButton(1).text(), "20") << "the snare's softest";
        EXPECT_EQ(dlg.MaxButton(1).text(), "90");
        EXPECT_FALSE(dlg.ScrollBar()->isVisible()) << "three rows fit";
        EXPECT_FALSE(dlg.KeyButton(3).isVisible()) << "empty slots are hidden";
        EXPECT_FALSE(dlg.LinkButton(0).isEnabled()) << "a drum of one velocity stays linked";
        EXPECT_FALSE(dlg.ResetButton(1).isEnabled());
        // Move the snare onto the kick with the key chooser.
        dlg.OpenKeyChooser(1);
        ASSERT_TRUE(dlg.KeyChooser()->isVisible());
        // The chooser lists keys from 127 downward, so index 127 - 36 = 91 selects key 36.
        dlg.KeyChooser()->setCurrentIndex(127 - 36);
        EXPECT_EQ(dlg.Rows()[1].key, 36);
        EXPECT_TRUE(dlg.ResetButton(1).isEnabled());
        dlg.CloseEditor();
        dlg.OnApply();
        const auto e = Events(0);
        // Moving the snare onto key 36 puts two notes on that key at tick 0, and only one is kept.
        EXPECT_EQ(e[0], N(0, 36, 60, 90)) << "the louder of the two at 0";
        dlg.reject();
    });
    EXPECT_EQ(Image(), original);
}

TEST_F(DrumsDialog, OkKeepsAMappedVelocityRange) {
    CDrumsAdjusterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        // The snare's 20...90 linked: min to 30 carries max to 100.
        dlg.OpenNumberEditor(1, tools::DrumBound::Min);
        ASSERT_TRUE(dlg.NumberEditor()->isVisible());
        // While linked, the whole 20...90 range moves together, so min can rise only until max
        // reaches 127: 127 - (90 - 20) = 57.
        EXPECT_EQ(dlg.NumberEditor()->maximum(), 20 - 90 + 127);
        dlg.NumberEditor()->setValue(30);
        // Raising min from 20 to 30 carries max from 90 to 100, and the slider follows at once.
        EXPECT_EQ(dlg.Rows()[1].max, 100);
        EXPECT_EQ(dlg.MaxSlider(1)->pos(), 100);
        QTest::keyClick(dlg.NumberEditor(), Qt::Key_Escape);
        EXPECT_EQ(dlg.Rows()[1].min, 20) << "Esc restores both bounds";
        EXPECT_EQ(dlg.Rows()[1].max, 90);
        // With the bounds back at 20...90, max moves straight to 100 and the linked min follows to
        // 30, so velocity 90 becomes 100 and 20 becomes 30.
        dlg.MoveBound(1, tools::DrumBound::Max, 100);
        dlg.accept();
    });
    const auto e = Events(0);
    EXPECT_EQ(e[1], N(0, 38, 60, 100));
    EXPECT_EQ(e[4], N(480, 38, 60, 30));
    // OK is a single undo step.
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
}

TEST_F(DrumsDialog, TypingABoundPushesTheOtherOnlyWhenCommitted) {
    CDrumsAdjusterDlg dlg;
    LaunchWith(doc, dlg, [&] {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // The kick's 40...80, unlinked.
        QTest::mouseClick(&dlg.LinkButton(2), Qt::LeftButton);
        ASSERT_EQ(dlg.Rows()[2].link, 0);
        // This helper clicks a bound to open the number editor and types the text one key at a
        // time. After each key it checks that min has not passed max, then commits with the given
        // key and expects the editor to close.
        auto type = [&](CGradientButton& button, const char* text, Qt::Key commit) {
            QTest::mouseClick(&button, Qt::LeftButton);
            QWidget* focus = QApplication::focusWidget();
            // Focus may sit on the editor itself or on its inner child.
            ASSERT_TRUE(focus == dlg.NumberEditor() || (focus && focus->parentWidget() == dlg.NumberEditor()));
            for (const char* c = text; *c; ++c) {
                QTest::keyClick(QApplication::focusWidget(), *c);
                EXPECT_EQ(dlg.MinButton(2).text().toInt() <= dlg.MaxButton(2).text().toInt(), true) << text;
            }
            QTest::keyClick(QApplication::focusWidget(), commit);
            EXPECT_FALSE(dlg.NumberEditor()->isVisible()) << text;
        };
        type(dlg.MaxButton(2), "100", Qt::Key_Return);
        EXPECT_EQ(dlg.MinButton(2).text(), "40") << "\"1\" on the way did not push min down";
        EXPECT_EQ(dlg.MinSlider(2)->pos(), 40);
        EXPECT_EQ(dlg.MaxButton(2).text(), "100");
        // Committing max 30 below min 40 pushes min down to 30.
        type(dlg.MaxButton(2), "30", Qt::Key_Return);
        EXPECT_EQ(dlg.MinButton(2).text(), "30") << "a committed crossing pushes";
        EXPECT_EQ(dlg.MaxButton(2).text(), "30");
        // Tab leaves the field, which commits just as Return does; min 50 above max 30 pushes max
        // up to 50.
        type(dlg.MinButton(2), "50", Qt::Key_Tab);
        EXPECT_EQ(dlg.MinButton(2).text(), "50") << "leaving the field commits";
        EXPECT_EQ(dlg.MaxButton(2).text(), "50");
        EXPECT_EQ(dlg.MaxSlider(2)->pos(), 50);
        dlg.reject();
    });
}

TEST_F(DrumsDialog, NoNotesSaysNoData) {
    CDrumsAdjusterDlg dlg;
    // A lone controller event gives no notes and so no rows.
    ExpectNoDataWith(dlg, CC(0, 7, 100));
}

}  // namespace
}  // namespace qv::testing
