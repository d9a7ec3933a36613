/*
 * Tests the quantizer dialog over two selected tracks with note onsets at 245, 605 and 603 inside
 * the range 240..960. The tests check the start histogram, OK, Apply then Cancel, and the delta
 * field's range checks and arrows. The fixture fixes the colours, with kClrPhr pure red, so a
 * grabbed image can be searched for bars. It also resets the global quantize options and auto
 * mode, and snapshots the document for the restore checks.
 */
#include "tools/dialogs/quantizer_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "tool_dialog_fixture.h"
#include "tools/dialogs/hist_wnd.h"
#include "ui/app_settings.h"
#include "ui/testing/spin_events.h"

namespace qv::testing {
namespace {

class QuantizerDialog : public ToolDialogFixture {
protected:
    void SetUp() override {
        ToolDialogFixture::SetUp();
        g_QuantizeOptions = tools::QuantizeParams{};
        g_bQuantizerAuto = false;
        g_Colors[kClrWndNorm] = MakeRgb(255, 255, 255);
        g_Colors[kClrPhr] = MakeRgb(255, 0, 0);
        g_Colors[kClrGrid] = MakeRgb(0, 0, 255);
        g_Colors[kClrGrid1] = MakeRgb(0, 255, 0);
        // Two tracks over a range of a measure and a half from mid-measure.
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {N(245, 60, 50), N(605, 62, 28)}, 960));
        t.push_back(MakeTrack(1, {N(603, 64, 31, 100, 1)}, 960));
        Load(std::move(t));
        doc.SelectTrack(kSelectOnly, 0);
        doc.SelectTrack(kSelectToggle, 1);
        doc.SetSelection(240, 960);
        original = Image();
    }
    std::vector<uint8_t> original;
};

// True when any pixel in column x is pure red, the colour the bars are drawn in.
bool RedIn(const QImage& img, int x) {
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) == QColor(255, 0, 0)) return true;
    return false;
}

TEST_F(QuantizerDialog, HistogramBarsStandWhereTheOnsetsAre) {
    CQuantizerDlg dlg;
    LaunchWith(doc, dlg, [&] {
        CHistWnd* h = dlg.StartHistogram();
        // There are 480 slots, and later onsets fold into them by subtracting 480: 603 and 605
        // land at 123 and 125, while 245 stays at 245.
        ASSERT_EQ(h->Data().size(), 480u);
        h->resize(480, 60);
        const QImage img = h->grab().toImage();
        int columns = 0;
        // The edge columns are skipped so that only the bars are counted.
        for (int x = 1; x < img.width() - 1; ++x) columns += RedIn(img, x);
        EXPECT_EQ(columns, 3) << "at 245, 603 and 605 of the measure";
        for (int x : {245, 603 - 480, 605 - 480}) EXPECT_TRUE(RedIn(img, h->BarX(x))) << x;
        EXPECT_EQ(dlg.LampState(), kLampChanged) << "opens changed with its options on";
        dlg.reject();
    });
    EXPECT_EQ(Image(), original);
}

TEST_F(QuantizerDialog, OkQuantizesAndApplyThenCancelReverts) {
    CQuantizerDlg dlg;
    LaunchWith(doc, dlg, [&] { dlg.accept(); });
    // The default options snap both onsets and durations. 245 becomes 240 with duration 50 to 60,
    // 605 becomes 600 with 28 to 30, and on the second track 603 becomes 600 with 31 to 30.
    EXPECT_EQ(Events(0)[0], N(240, 60, 60));
    EXPECT_EQ(Events(0)[1], N(600, 62, 30));
    EXPECT_EQ(Events(1)[0], N(600, 64, 30, 100, 1));
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);

    CQuantizerDlg again;
    LaunchWith(doc, again, [&] {
        again.StartGrid()->setCurrentIndex(4);  // quarter
        again.OnApply();
        // On a quarter grid, 245 still lands on 240.
        EXPECT_EQ(Events(0)[0].Time(), 240u);
        again.reject();
    });
    EXPECT_EQ(Image(), original);
    EXPECT_EQ(g_QuantizeOptions.startGrid, 4) << "kept for the next opening";
}

TEST_F(QuantizerDialog, DeltaOutsideItsRangeWarnsAndStopsAuto) {
    g_bQuantizerAuto = true;
    CQuantizerDlg dlg;
    LaunchWith(doc, dlg, [&] {
        ASSERT_TRUE(dlg.AutoTimer().isActive());
        // A lone "-" is outside -10..-1. Auto mode stops, one message shows, and delta stays at
        // -1.
        dlg.DeltaEdit()->setText("-");
        EXPECT_FALSE(dlg.AutoTimer().isActive());
        EXPECT_FALSE(dlg.AutoBox()->isChecked());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "Integer -10..-1");
        EXPECT_EQ(g_QuantizeOptions.delta, -1);
        dlg.DeltaEdit()->setText("-7");
        EXPECT_EQ(g_QuantizeOptions.delta, -7);
        dlg.reject();
    });
    // Stopping auto in the dialog also clears the global setting.
    EXPECT_FALSE(g_bQuantizerAuto);
}

TEST_F(QuantizerDialog, DeltaStepsWithItsArrowsWithinItsRange) {
    g_QuantizeOptions.delta = -9;
    CQuantizerDlg dlg;
    LaunchWith(doc, dlg, [&] {
        auto* spin = dlg.findChild<QAbstractSpinBox*>("1044");
        ASSERT_NE(spin, nullptr);
        ASSERT_TRUE(spin->isVisible());
        // Starting from -9, three down-clicks stop at the limit -10.
        for (int i = 0; i < 3; ++i) testing::ClickArrow(spin, false);
        EXPECT_EQ(dlg.DeltaEdit()->text(), "-10");
        testing::ClickArrow(spin, true);
        EXPECT_EQ(g_QuantizeOptions.delta, -9);
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(g_QuantizeOptions.delta, -8) << "the arrow keys step it too";
        EXPECT_TRUE(messages.shown.empty()) << "the arrows give only valid values";
        dlg.reject();
    });
}

}  // namespace
}  // namespace qv::testing
