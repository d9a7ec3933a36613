#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include "modeling/conv_recipe.h"
#include "modeling/dialogs/style_tree_ctrl.h"
#include "modeling/dialogs/testing/modeler_fixture.h"
#include "modeling/dialogs/xy_pad.h"
#include "resources/strings.h"
#include "ui/controls/color_label.h"
#include "ui/controls/sliders.h"
#include "ui/controls/status_lamp.h"

namespace qv::testing {
namespace {

// A click as the window system delivers it: to the window under the point, so that an open pop-up
// sees it first.
void ScreenClick(QWidget* w, QPoint p) {
    QWindow* win = w->window()->windowHandle();
    ASSERT_NE(win, nullptr);
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, win->mapFromGlobal(w->mapToGlobal(p)));
}

class ModelerDlgTest : public ModelerFixture {
protected:
    void SetUp() override {
        ModelerFixture::SetUp();
        StartProgram(CopyOfStyles());
        LoadThree();
        doc.SelectTrack(kSelectOnly, 1);
    }
    static void Settle() { QTest::qWait(30); }
    // Clicks a value button and types into the editor that opens over it.
    static void Type(CModelerDlg& d, int id, const QString& text) {
        QTest::mouseClick(d.Button(id), Qt::LeftButton);
        if (d.EditId() != id) QTest::mouseClick(d.Button(id), Qt::LeftButton);  // the first click turned its item on
        ASSERT_EQ(d.EditId(), id);
        QLineEdit* edit = d.Editor()->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(ModelerDlgTest, FirstOpeningTakesTheStyleDefaultsAndReopeningKeepsTheUsersDepths) {
    ASSERT_GT(g_pStyleCatalog->Count(), 1);
    RunModeler([&](CModelerDlg& d) {
        EXPECT_EQ(d.StyleList()->currentData().toInt(), 0);
        EXPECT_EQ(d.Value(kIdDepthFirst + 2), 100);
        // What the style needs and what the selection is, side by side.
        EXPECT_FALSE(d.Label(1105)->text().isEmpty());
        EXPECT_EQ(d.Label(1103)->text(), "120");
        EXPECT_EQ(d.Label(1098)->text(), "90");
        int32_t axes[4] = {};
        const StyleDescription desc = ParseStyleDescription(GetCnvHeaderText(d.Recipe(), 5), axes);
        EXPECT_EQ(d.Description()->toPlainText(), QString::fromStdString(desc.visible).remove('\r'));
        EXPECT_EQ(d.VariableName()->text().toStdString(), desc.variableName);
        Type(d, kIdDepthFirst + 2, "150");
        EXPECT_EQ(d.Value(kIdDepthFirst + 2), 150);
    });
    EXPECT_EQ(params.depth[2], 150);
    RunModeler([&](CModelerDlg& d) {
        EXPECT_EQ(d.Value(kIdDepthFirst + 2), 150);  // the first load of a later opening keeps them
        d.StyleList()->setCurrentIndex(1);           // another style: its defaults
        EXPECT_EQ(g_nCurStyleId, d.StyleList()->itemData(1).toInt());
        EXPECT_EQ(d.Value(kIdDepthFirst + 2), 100);
        EXPECT_EQ(d.Lamp()->State(), kLampChanged);
    });
    EXPECT_EQ(messages.shown.size(), 0u);
}

TEST_F(ModelerDlgTest, EditorTakesValidValuesAndEscRestores) {
    RunModeler([&](CModelerDlg& d) {
        Type(d, kIdDepthFirst + 3, "300");  // 3 and 30 were valid, 300 is not
        EXPECT_EQ(d.Value(kIdDepthFirst + 3), 30);
        EXPECT_FALSE(d.Button(kIdDepthFirst + 3)->isVisible());
        // Pad 1 shows Durations and Velocity: its Y axis follows the typed depth.
        EXPECT_EQ(d.Pad(0)->Axes().yRow, kRowVelocity);
        EXPECT_EQ(d.Pad(0)->Axes().yValue, 30);
        QTest::keyClick(d.Editor()->findChild<QLineEdit*>(), Qt::Key_Escape);
        EXPECT_EQ(d.Value(kIdDepthFirst + 3), 100);
        EXPECT_EQ(d.Pad(0)->Axes().yValue, 100);
        EXPECT_EQ(d.EditId(), 0);
        EXPECT_TRUE(d.Button(kIdDepthFirst + 3)->isVisible());
        EXPECT_TRUE(d.isVisible());  // Esc went to the editor, not to the dialog
        Type(d, kIdInitTempo, "5");  // below the tempo's 10
        EXPECT_NE(d.Value(kIdInitTempo), 5);
        QTest::keyClick(d.Editor()->findChild<QLineEdit*>(), Qt::Key_Return);
        EXPECT_EQ(d.EditId(), 0);
    });
}

TEST_F(ModelerDlgTest, RowTogglesColumnsAndPads) {
    RunModeler([&](CModelerDlg& d) {
        CGradientButton* m = d.Button(kIdMuteFirst + kRowDurations);
        ASSERT_TRUE(m->isEnabled());
        QTest::mouseClick(m, Qt::LeftButton);
        EXPECT_TRUE(m->isChecked());
        EXPECT_EQ(d.Button(kIdDepthFirst + kRowDurations)->m_nFaceIndex, 0);
        EXPECT_FALSE(d.Pad(0)->Axes().xEnabled);  // the row is off: its pad axis is fixed
        // A click on the value of a row that is off only turns the row on.
        QTest::mouseClick(d.Button(kIdDepthFirst + kRowDurations), Qt::LeftButton);
        EXPECT_FALSE(m->isChecked());
        EXPECT_EQ(d.EditId(), 0);
        EXPECT_EQ(d.Button(kIdDepthFirst + kRowDurations)->m_nFaceIndex, 2);
        // Dragging pad 1's thumb moves both of its rows' depths.
        CXYThumb* thumb = d.Pad(0)->Thumb();
        const QPoint c(CXYThumb::kSize / 2, CXYThumb::kSize / 2);
        QTest::mousePress(thumb, Qt::LeftButton, {}, c);
        QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(7, -4)), thumb->mapToGlobal(QPointF(c + QPoint(7, -4))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(thumb, &move);
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, c);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowDurations), 107);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowVelocity), 104);
        // "dpth" puts every depth back at 100; "rnd" goes to 0 and back to 20.
        QTest::mouseClick(d.findChild<QPushButton*>("1204"), Qt::LeftButton);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowDurations), 100);
        EXPECT_EQ(d.Pad(0)->Axes().xValue, 100);
        const int available = d.Button(kIdMuteFirst)->isEnabled();
        QTest::mouseClick(d.findChild<QPushButton*>("1205"), Qt::LeftButton);
        EXPECT_EQ(d.Value(kIdRndFirst), available ? 0 : 20);
        QTest::mouseClick(d.findChild<QPushButton*>("1205"), Qt::LeftButton);
        EXPECT_EQ(d.Value(kIdRndFirst), 20);
        // The Variable slider is row 7's depth.
        d.VariableSlider()->SetPos(40);
        emit d.VariableSlider()->scrollEnded();
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowVariable), 40);
    });
}

// Each folder shows the catalogue's picture of its index; every style shows picture 0.
TEST(StyleTree, FoldersShowTheirCataloguePictures) {
    StyleTreeNode a{true, 3, "Piano", {{false, 7, "Ballad", {}}}}, b{true, 1, "Strings", {{false, 9, "Adagio", {}}}},
        c{true, 3, "Organ", {}};
    CStyleTreeCtrl tree(nullptr);
    tree.Fill({a, b, c}, 7);
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    auto picture = [](QTreeWidgetItem* item) { return item->icon(0).pixmap(16, 16).toImage(); };
    QTreeWidgetItem* piano = tree.topLevelItem(0);
    QTreeWidgetItem* strings = tree.topLevelItem(1);
    EXPECT_FALSE(picture(piano).isNull());
    EXPECT_NE(picture(piano), picture(strings)) << "pictures 3 and 1";
    EXPECT_EQ(picture(piano), picture(tree.topLevelItem(2))) << "both picture 3";
    EXPECT_EQ(picture(piano->child(0)), picture(strings->child(0))) << "styles share picture 0";
    EXPECT_NE(picture(piano->child(0)), picture(piano));
}

TEST_F(ModelerDlgTest, StyleTreeOpensFromTheListAndEveryWayClosesIt) {
    RunModeler([&](CModelerDlg& d) {
        auto open = [&] {
            d.StyleList()->showPopup();
            ASSERT_TRUE(d.TreeOpen());
            ASSERT_NE(d.StyleTree(), nullptr);
        };
        Type(d, kIdDepthFirst + 1, "60");
        QTest::keyClick(d.Editor()->findChild<QLineEdit*>(), Qt::Key_Return);
        open();
        // Opening selects the current style's leaf, which loads it again.
        ASSERT_FALSE(d.StyleTree()->selectedItems().isEmpty());
        EXPECT_EQ(d.StyleTree()->selectedItems().front()->data(0, Qt::UserRole).toInt(), g_nCurStyleId);
        EXPECT_EQ(d.Value(kIdDepthFirst + 1), 100);
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            if (!d.TreeOpen()) open();
            QTest::keyClick(d.StyleTree(), Qt::Key(key));
            Settle();
            EXPECT_FALSE(d.TreeOpen()) << key;
        }
        open();
        d.StyleList()->showPopup();  // the arrow again closes it
        EXPECT_FALSE(d.TreeOpen());
        open();
        // A leaf of another style chosen in the tree loads it; a double click closes the tree.
        QTreeWidgetItem* other = nullptr;
        for (QTreeWidgetItemIterator it(d.StyleTree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() > 0 && !other) other = *it;
        ASSERT_NE(other, nullptr);
        d.StyleTree()->setCurrentItem(other);
        EXPECT_EQ(g_nCurStyleId, other->data(0, Qt::UserRole).toInt());
        EXPECT_EQ(d.StyleList()->currentData().toInt(), g_nCurStyleId);
        emit d.StyleTree()->itemDoubleClicked(other, 0);
        Settle();
        EXPECT_FALSE(d.TreeOpen());
        // OK and Cancel with the tree open only close it; nothing is applied.
        open();
        d.accept();
        EXPECT_FALSE(d.TreeOpen());
        EXPECT_TRUE(d.isVisible());
        open();
        d.reject();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.Applied());
        // While it is open the Auto timer does not apply.
        d.AutoBox()->click();
        open();
        d.SetModified();
        d.OnTimer(kAutoTimerId);
        d.OnTimer(kAutoTimerId);
        EXPECT_FALSE(d.Applied());
        d.StyleTree()->hide();  // what a click outside the pop-up does
        Settle();
        EXPECT_FALSE(d.TreeOpen());
        d.AutoBox()->click();
    });
}

TEST_F(ModelerDlgTest, AClickOutsideTheStyleTreeClosesItAndDoesNothingElse) {
    RunModeler([&](CModelerDlg& d) {
        CStyleCombo* list = d.StyleList();
        const QPoint arrow(list->width() - 6, list->height() / 2);
        const auto openByArrow = [&] {
            ScreenClick(list, arrow);
            Settle();
            ASSERT_TRUE(d.TreeOpen());
            ASSERT_TRUE(d.StyleTree()->isVisible());
        };
        // Each press lands outside the pop-up, where the user sees OK, Cancel, the arrow or a label.
        QWidget* const targets[] = {d.OkButton(), d.CancelButton(), list, d.Label(1103)};
        for (QWidget* target : targets) {
            openByArrow();
            const QPoint at = target == list ? arrow : target->rect().center();
            ASSERT_TRUE(target->isVisible());
            ASSERT_FALSE(d.StyleTree()->geometry().contains(target->mapToGlobal(at)));
            ScreenClick(target, at);
            Settle();
            EXPECT_FALSE(d.TreeOpen()) << target->objectName().toStdString();
            EXPECT_EQ(d.StyleTree(), nullptr);
            EXPECT_TRUE(d.isVisible()) << "the click that closed the tree did not reach OK or Cancel";
            EXPECT_FALSE(d.Applied());
        }
        // Once the tree is closed, Cancel acts again.
        openByArrow();
        QTest::keyClick(d.StyleTree(), Qt::Key_Escape);
        Settle();
        ScreenClick(d.CancelButton(), d.CancelButton()->rect().center());
        EXPECT_FALSE(d.isVisible());
    });
}

TEST_F(ModelerDlgTest, PresetsSaveLoadAndDeleteInTheProgramFolder) {
    const QString file = temp.filePath("STYLES/Mine.prs");
    RunModeler([&](CModelerDlg& d) {
        const int before = d.PresetBox()->count();
        d.PresetBox()->setEditText("Mine");
        Type(d, kIdDepthFirst + kRowVelocity, "77");
        QTest::keyClick(d.Editor()->findChild<QLineEdit*>(), Qt::Key_Return);
        d.PresetButton(CModelerDlg::kIdPresetSave)->click();
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(d.PresetBox()->count(), before + 1);
        EXPECT_EQ(d.PresetBox()->currentText(), "Mine");
        // Another style resets the rows; the preset brings its style and rows back.
        const int style = g_nCurStyleId;
        d.StyleList()->setCurrentIndex(d.StyleList()->currentIndex() == 0 ? 1 : 0);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowVelocity), 100);
        d.PresetBox()->setEditText("mi");  // found by prefix, whatever the case
        d.PresetButton(CModelerDlg::kIdPresetLoad)->click();
        EXPECT_EQ(g_nCurStyleId, style);
        EXPECT_EQ(d.StyleList()->currentData().toInt(), style);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowVelocity), 77);
        // Saving under the same name asks, and replaces the file without a new entry.
        {
            Answerer yes(QMessageBox::Yes);
            d.PresetBox()->setEditText("MINE");
            d.PresetButton(CModelerDlg::kIdPresetSave)->click();
            EXPECT_EQ(yes.asked, 1);
        }
        EXPECT_EQ(d.PresetBox()->count(), before + 1);
        d.PresetBox()->setEditText("nothing like it");
        d.PresetButton(CModelerDlg::kIdPresetLoad)->click();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().text, "No such preset.");
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::kStop);
        {
            Answerer no(QMessageBox::No);
            d.PresetBox()->setEditText("Mine");
            d.PresetButton(CModelerDlg::kIdPresetDelete)->click();
        }
        EXPECT_TRUE(QFile::exists(file));
        {
            Answerer yes(QMessageBox::Yes);
            d.PresetButton(CModelerDlg::kIdPresetDelete)->click();
        }
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(d.PresetBox()->count(), before);
    });
}

TEST_F(ModelerDlgTest, StyleThatFailsToLoadLeavesSelectionIdAndRows) {
    // Style list entry 1's recipe is broken on disk.
    int broken = -1;
    RunModeler([&](CModelerDlg& d) {
        broken = d.StyleList()->itemData(1).toInt();
        QFile f(QString::fromStdString(RecipePath(broken)));
        ASSERT_TRUE(f.fileName().startsWith(temp.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SACS junk");
        f.close();
        Type(d, kIdDepthFirst + kRowVariable, "42");
        QTest::keyClick(d.Editor()->findChild<QLineEdit*>(), Qt::Key_Return);
        d.StyleList()->setCurrentIndex(1);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, LoadString(IDS_BAD_FILE_FORMAT));
        EXPECT_EQ(g_nCurStyleId, 0);
        EXPECT_EQ(d.StyleList()->currentIndex(), 0);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowVariable), 42);
        // A preset of that style does not bring its rows either.
        TransformParams p = TransformParams::Defaults();
        p.depth[kRowVariable] = 9;
        ASSERT_TRUE(g_pPresetList->Save("OfBroken", broken, p, nullptr));
        d.PresetBox()->addItem("OfBroken");
        d.PresetBox()->setEditText("OfBroken");
        d.PresetButton(CModelerDlg::kIdPresetLoad)->click();
        EXPECT_EQ(g_nCurStyleId, 0);
        EXPECT_EQ(d.StyleList()->currentIndex(), 0);
        EXPECT_EQ(d.Value(kIdDepthFirst + kRowVariable), 42);
    });
}

// The program folder of this fixture holds the styles but no converter: the run names the file.
TEST_F(ModelerDlgTest, AMissingConverterIsNamedAndTheSongKept) {
    const std::vector<uint8_t> before = Image();
    RunModeler([&](CModelerDlg& d) {
        d.OnApply();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text.rfind("Can't load converter Conv", 0), 0u) << messages.shown[0].text;
        EXPECT_EQ(Image(), before);
    });
}

TEST_F(ModelerDlgTest, AdvancedHidesTheLowerPartAndRemembersIt) {
    RunModeler([&](CModelerDlg& d) {
        EXPECT_TRUE(d.LowerPart()->isVisible());
        const int tall = d.height();
        d.findChild<QPushButton*>("1056")->click();
        EXPECT_FALSE(d.LowerPart()->isVisible());
        EXPECT_LT(d.height(), tall);
        // The analysis, requirements and special actions go; the initial part's controls stay.
        for (const char* id : {"1096", "1105", "1114"}) {
            auto* w = d.findChild<QWidget*>(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_FALSE(w->isVisible()) << id;
        }
        for (const char* id : {"1048", "1053", "1054", "1058"}) {
            auto* w = d.findChild<QWidget*>(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->isVisible()) << id;
            EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) << id;
        }
        EXPECT_EQ(d.findChild<QPushButton*>("1056")->text(), "Adv. >>");
    });
    EXPECT_FALSE(g_bAdvancedShown);
    RunModeler([&](CModelerDlg& d) { EXPECT_FALSE(d.LowerPart()->isVisible()); });
}

TEST_F(ModelerDlgTest, AutoIsKeptBetweenOpeningsOnlyWhenTheOptionsSaySo) {
    for (int keep : {0, 1}) {
        g_bKeepAA = keep;
        g_bModelerAuto = true;
        RunModeler([&](CModelerDlg& d) {
            EXPECT_EQ(d.AutoBox()->isChecked(), keep == 1) << keep;
            EXPECT_EQ(d.AutoTimer().isActive(), keep == 1) << keep;
            if (keep) {
                EXPECT_EQ(d.AutoTimer().interval(), kSlowAutoPeriodMs);
            }
        });
    }
}

TEST_F(ModelerDlgTest, EmptyCatalogueRefusesToOpen) {
    delete g_pStyleCatalog;
    platform::SetProgramFolder(temp.filePath("nowhere").toStdString());
    g_pStyleCatalog = new CStyleCatalog();
    bool ran = false;
    EXPECT_EQ(RunModeler([&](CModelerDlg&) { ran = true; }), QDialog::Rejected);
    EXPECT_FALSE(ran);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, LoadString(IDS_CANT_LOAD_STYLES));
    EXPECT_FALSE(doc.Undo().HasPending());
}

}  // namespace
}  // namespace qv::testing
