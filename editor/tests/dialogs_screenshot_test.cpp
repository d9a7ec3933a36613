// Opens every tool dialog and the Modeler on a song under a virtual X server, photographs each
// one as the server shows it, and checks that every control the dialog is built with stands
// visible inside it and is drawn there. Run through xvfb-run.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <vector>

#include "modeling/dialogs/testing/modeler_fixture.h"
#include "tools/dialogs/adjuster_dlg.h"
#include "tools/dialogs/drums_adjuster_dlg.h"
#include "tools/dialogs/filter_dlg.h"
#include "tools/dialogs/quantizer_dlg.h"

namespace qv::testing {
namespace {

// Returns every integer from first to last, both included, in ascending order; when last is below
// first the vector is empty. For example Range(1206, 1209) gives 1206, 1207, 1208 and 1209. The
// Modeler check uses it to list runs of consecutive control ids.
std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// Each test starts on the same song: one selected track, a tempo record, and the tool globals
// reset. Every dialog therefore opens on identical data, whichever tests ran before.
class DialogScreenshots : public ModelerFixture {
protected:
    void SetUp() override {
        // The skip comes before the base SetUp, so nothing is loaded on other platforms.
        // grabWindow must photograph what an X server really shows.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ModelerFixture::SetUp();
        StartProgram(QStringLiteral(QV_PROGRAM_DIR));
        g_QuantizeOptions = tools::QuantizeParams{};
        g_nAdjusterKind = tools::kAdjVelocity;  // a kind whose data spread shows all three marks
        // The auto flags of all four tool dialogs are cleared so each starts from the same state,
        // whatever an earlier test left in these globals.
        for (bool* a : {&g_bFilterAuto, &g_bQuantizerAuto, &g_bAdjusterAuto, &g_bDrumsAuto}) *a = false;
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {CC(0, 7, 40), N(0, 36, 60, 50), N(240, 38, 30, 90), CC(480, 7, 100),
                                  N(480, 36, 100, 70), N(720, 42, 50, 110)},
                              960));
        Load(std::move(t), {EventRecord::Tempo(0, 120)});
        // Track 0 is selected so the tools have a target when their dialogs open.
        doc.SelectTrack(kSelectOnly, 0);
    }

    // The zero-delay timer fires only once control reaches an event loop, which is while Launch
    // shows the dialog. The checks then run on the visible dialog, and the reject ends it so
    // Launch can return.
    void ToolDialogLaunch(CToolDialog& dlg, const std::function<void()>& inside) {
        QTimer::singleShot(0, &dlg, [&] {
            inside();
            dlg.reject();
        });
        CToolDialog::Launch(doc, dlg);
    }

    // Shows the dialog on the virtual screen and checks each control: visible, inside the dialog,
    // and in the photograph not one flat colour (labels, whose pixels are their font's, only
    // by place).
    void Check(CToolDialog& dlg, const char* name, const std::vector<int>& ids) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // The extra wait lets the server finish painting. A grab taken too early can show
        // unpainted areas, which would fail the flat-colour check.
        QTest::qWait(300);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        // Each photograph is saved beside the test binary as qv30-<name>.png, so a failure can be
        // inspected afterwards.
        shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qv30-%1.png").arg(name)));
        // The grab is in device pixels and widget geometry is in logical ones. For example, a
        // 400-wide dialog photographed 800 pixels wide gives 2.0, and every control rectangle is
        // scaled by it.
        const double ratio = shot.width() / double(dlg.width());
        std::vector<int> all = ids;
        // The five standard buttons are checked in every dialog, on top of the ids passed in.
        for (int id : {kIdOk, kIdCancel, kIdApply, kIdAuto, kIdHelp}) all.push_back(id);
        for (int id : all) {
            // Controls are found by object name, which is their id written in decimal.
            auto* w = dlg.findChild<QWidget*>(QString::number(id));
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->isVisible()) << id;
            const QRect r(w->mapTo(&dlg, QPoint(0, 0)), w->size());
            EXPECT_FALSE(r.isEmpty()) << id;
            EXPECT_TRUE(dlg.rect().contains(r)) << id << " reaches outside the dialog";
            if (qobject_cast<QLabel*>(w)) continue;
            const QRect px(int(r.x() * ratio), int(r.y() * ratio), int(r.width() * ratio), int(r.height() * ratio));
            QSet<QRgb> colours;
            // Scanning stops at the second distinct colour. A control that is blank, or covered by
            // one flat fill, yields only one.
            for (int y = px.top(); y <= px.bottom() && colours.size() < 2; ++y)
                for (int x = px.left(); x <= px.right() && colours.size() < 2; ++x) colours.insert(shot.pixel(x, y));
            EXPECT_GE(colours.size(), 2) << id << " is not drawn";
        }
    }
};

TEST_F(DialogScreenshots, EveryToolDialogAndTheModelerShowTheirControls) {
    {
        CFilterDlg dlg;
        ToolDialogLaunch(dlg, [&] { Check(dlg, "filter", {1014, 1016, 1013, 1011}); });
    }
    {
        CQuantizerDlg dlg;
        ToolDialogLaunch(dlg, [&] { Check(dlg, "quantizer", {1006, 1007, 1008, 1062, 1063, 1044, 1057, 1513, 1514}); });
    }
    {
        CAdjusterDlg dlg;
        ToolDialogLaunch(dlg, [&] {
            Check(dlg, "adjuster", {1062, 1063, 1006, 1196, 1056, 1000, 1002, 1190, 1186, 1191});
            // Clicking the advanced button shows more controls. They are checked in that state
            // under a second name, so a second photograph is saved.
            QTest::mouseClick(dlg.AdvancedButton(), Qt::LeftButton);
            Check(dlg, "adjuster-advanced", {1001, 1003, 1014, 1193, 1192, 1194});
        });
    }
    {
        CDrumsAdjusterDlg dlg;
        ToolDialogLaunch(dlg, [&] {
            std::vector<int> ids = {1063};
            // Three rows, each getting the base id plus 0, 1 or 2. Seven bases times three, plus
            // 1063, makes 22 ids.
            for (int r = 0; r < 3; ++r)
                for (int id : {1212, 1237, 1245, 1228, 1220, 2400, 2450}) ids.push_back(id + r);
            Check(dlg, "drums", ids);
        });
    }
    {
        std::vector<int> ids = {1062, 1202, 1203, 1204, 1205, 1210, 1211, 1212, 1213, 2104, 2105, 2100, 1142, 1002,
                                1056, 1063};
        // The five runs add 16, 7, 8, 4 and 23 ids, 58 in all. Together with the 16 listed before
        // and the 4 added after, that is 78.
        for (auto [first, last] : {std::pair{1016, 1031}, {1040, 1046}, {1048, 1055}, {1206, 1209}, {1096, 1118}})
            for (int id : Range(first, last)) ids.push_back(id);
        for (int id : {1057, 1058, 1059, 1065}) ids.push_back(id);
        RunModeler([&](CModelerDlg& dlg) { Check(dlg, "modeler", ids); });
    }
}

}  // namespace
}  // namespace qv::testing
