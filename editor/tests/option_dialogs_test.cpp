// The option and view dialogs as the user drives them, offscreen; the whole editor for the
// commands that open them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app_fixture.h"
#include "editor/app/main_frame.h"
#include "editor/app/qsettings_store.h"
#include "editor/app/tempo_factor_ctrl.h"
#include "modeling/dialogs/transformation_dialog.h"
#include "songmodel/name_list.h"
#include "ui/command_ids.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/colors_dialog.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/dialogs/midi_device_dialog.h"
#include "ui/dialogs/splash_window.h"
#include "ui/dialogs/view_dialogs.h"
#include "ui/draw/drawing_objects.h"
#include "ui/help_map.h"
#include "ui/testing/spin_events.h"
#include "ui/testing/widget_events.h"
#include "ui/transform_options.h"

namespace qv {
namespace {

using testing::BoxCloser;
using testing::WaitFor;

// Looks a child up by object name and records a non-fatal failure that names it when it is absent;
// it then returns nullptr, so the failure in the log says which name was looked for.
template <typename T>
T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Records what the help would open.
struct HelpSpy {
    // Each URL handed to the help opener while the spy lives, in order; the tests compare path,
    // file name and fragment.
    std::vector<QUrl> opened;
    // The opener captures this, so the destructor must reset it to nullptr; the spy is declared
    // before the app in the tests so it outlives anything that can open help.
    HelpSpy() { SetHelpOpener([this](const QUrl& u) { opened.push_back(u); }); }
    ~HelpSpy() { SetHelpOpener(nullptr); }
};

// Starts from invert 1 and height 12, so after the scheme button the test can tell that a scheme
// replaced the swatch colours and left invert alone, and that an out-of-range height keeps the
// dialog open until a valid one is typed.
TEST(ColorsDialog, SchemesChangeOnlyTheSwatchesAndABadHeightKeepsItOpen) {
    ResetSettingsDefaults();
    ColorsChoice start = CurrentColorsChoice();
    start.invert = 1;
    start.fontHeight = 12;
    CColorsDlg dlg(start, SystemColors{});
    Child<QPushButton>(&dlg, "Colors1")->click();
    EXPECT_EQ(dlg.Swatch(kClrNote1)->Color(), MakeRgb(0, 119, 240));
    Child<QLineEdit>(&dlg, "FontHeight")->setText("19");
    {
        // The refused accept raises a message box; the closer dismisses it and counts it, and its
        // scope ends before the valid accept, which must raise none.
        BoxCloser closer;
        dlg.accept();
        EXPECT_EQ(closer.closed, 1);
    }
    // The refusal leaves result unset rather than Accepted, so the dialog stays up for correction.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    Child<QLineEdit>(&dlg, "FontHeight")->setText("18");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // 18 is the top of the 9..18 range that the arrow test steps within, so it passes while 19 did
    // not.
    EXPECT_EQ(dlg.Choice().fontHeight, 18);
    EXPECT_EQ(dlg.Choice().invert, 1);
    EXPECT_EQ(dlg.Choice().colors[kClrPhr], MakeRgb(255, 96, 96));
}

TEST(ColorsDialog, ASwatchTakesThePickedColourAndHelpOpensItsPage) {
    HelpSpy help;
    ResetSettingsDefaults();
    CColorsDlg dlg(CurrentColorsChoice(), SystemColors{});
    CColorBox* box = dlg.Swatch(kClrTmp);
    // Replacing pickColor stands in for the colour chooser, so a press on the swatch returns at
    // once with this colour instead of opening a modal picker.
    box->pickColor = [](const QColor&, QWidget*) -> std::optional<QColor> { return QColor(12, 34, 56); };
    testing::Press(box, QPoint(3, 3));
    EXPECT_EQ(box->Color(), MakeRgb(12, 34, 56));
    // Returning std::nullopt acts as a cancelled choice, which must leave the previous colour in
    // place.
    box->pickColor = [](const QColor&, QWidget*) -> std::optional<QColor> { return std::nullopt; };
    testing::Press(box, QPoint(3, 3));
    EXPECT_EQ(box->Color(), MakeRgb(12, 34, 56)) << "a cancelled choice keeps the colour";
    // The Help button of the button box goes through the help opener, so the spy sees exactly one
    // URL: settings.html with the fragment colors.
    dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    ASSERT_EQ(help.opened.size(), 1u);
    EXPECT_TRUE(help.opened[0].path().endsWith("help/settings.html"));
    EXPECT_EQ(help.opened[0].fragment(), "colors");
}

// Starts on device 1 with two ports; the list gains "MIDI Mapper" at row 0, and a SysEx delay one
// above 10000 is refused with a message box while 10000 passes.
TEST(MidiDeviceDialog, ListsTheMapperFirstAndRefusesALongSysExDelay) {
    MidiDeviceChoice start;
    start.device = 1;
    CMidiDeviceDlg dlg(start, {"Port A", "qv21seq JACK"}, "/nonexistent");
    auto* list = Child<QListWidget>(&dlg, "Devices");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "MIDI Mapper");
    // Rows are devices shifted by one because of the mapper row: device 1 sits at row 2, and row 0
    // yields device -1 on accept.
    EXPECT_EQ(list->currentRow(), 2);
    list->setCurrentRow(0);
    Child<QLineEdit>(&dlg, "SysExDelay")->setText("10001");
    {
        BoxCloser closer;
        dlg.accept();
        EXPECT_EQ(closer.closed, 1);
    }
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    Child<QLineEdit>(&dlg, "SysExDelay")->setText("10000");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Choice().device, -1);
    EXPECT_EQ(dlg.Choice().sysexDelay, 10000);
}

// The number fields have arrows that step within the field's range; OK still checks typed text.
TEST(OptionDialogs, NumberFieldsStepWithTheirArrows) {
    // Starts the colours dialog at 17 and the device dialog at react 0 and delay 9999, each one
    // step or less from a range end, so a few arrow clicks reach both ends.
    ResetSettingsDefaults();
    ColorsChoice colors = CurrentColorsChoice();
    colors.fontHeight = 17;
    CColorsDlg colorsDlg(colors, SystemColors{});
    MidiDeviceChoice device;
    device.sysexReact = 0;
    device.sysexDelay = 9999;
    CMidiDeviceDlg deviceDlg(device, {"Port A"}, "/nonexistent");
    // One arrow run: which dialog and field, the direction, how many clicks, and the text the
    // field must show afterwards; the cases run in order and share state, so each starts where the
    // last left that field.
    struct Case {
        QDialog* dlg;
        const char* field;
        bool up;
        int clicks;
        QString after;
    } cases[] = {
        {&colorsDlg, "FontHeight", true, 3, "18"},    // stops at the top of 9..18
        {&colorsDlg, "FontHeight", false, 1, "17"},
        {&deviceDlg, "SysExReact", false, 2, "0"},    // stops at the bottom
        {&deviceDlg, "SysExReact", true, 1, "1"},
        {&deviceDlg, "SysExDelay", true, 2, "10000"},
    };
    // Both dialogs are shown so the spin boxes have real geometry and the arrow clicks land on
    // visible buttons.
    for (QDialog* d : {static_cast<QDialog*>(&colorsDlg), static_cast<QDialog*>(&deviceDlg)}) d->show();
    for (const Case& c : cases) {
        auto* edit = Child<QLineEdit>(c.dlg, c.field);
        // The named line edit is the editor inside a spin box, so its parent widget is the spin
        // box whose arrows are clicked.
        auto* spin = qobject_cast<QAbstractSpinBox*>(edit->parentWidget());
        ASSERT_NE(spin, nullptr) << c.field << " has no arrows";
        ASSERT_TRUE(spin->isVisible());
        // For example, FontHeight at 17 clicked up three times goes to 18 and stays there, and
        // SysExDelay at 9999 clicked up twice stops at 10000.
        for (int i = 0; i < c.clicks; ++i) testing::ClickArrow(spin, c.up);
        EXPECT_EQ(edit->text(), c.after) << c.field;
    }
    // Accepting after the arrow runs shows that the values reached by the arrows also pass the OK
    // check: react 1, delay 10000, and font height 17 after going up to 18 and back down one.
    deviceDlg.accept();
    EXPECT_EQ(deviceDlg.Choice().sysexReact, 1);
    EXPECT_EQ(deviceDlg.Choice().sysexDelay, 10000);
    colorsDlg.accept();
    EXPECT_EQ(colorsDlg.Choice().fontHeight, 17);
}

// Every number field of the option dialogs is wide enough for the widest number of its range,
// also in a larger dialog font.
TEST(OptionDialogs, NumberFieldsShowTheWidestNumberOfTheirRange) {
    ResetSettingsDefaults();
    // A point size of 0 keeps each dialog's own font; 14 enlarges it, so fields sized only for the
    // default font would show up as narrow.
    for (int points : {0, 14}) {
        // The dialogs are built afresh for each font size and freed at the end of the pass.
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.push_back(std::make_unique<CColorsDlg>(CurrentColorsChoice(), SystemColors{}));
        dialogs.push_back(std::make_unique<CMidiDeviceDlg>(CurrentMidiDeviceChoice(), std::vector<std::string>{"Port A"},
                                                           "/nonexistent"));
        dialogs.push_back(std::make_unique<CTransformationDlg>(CurrentTransformOptions(TransformSettings{})));
        for (auto& d : dialogs) {
            if (points) {
                QFont f = d->font();
                f.setPointSize(points);
                d->setFont(f);
            }
            d->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
            // Each dialog must have at least one spin box, otherwise an empty list of narrow
            // fields would prove nothing.
            EXPECT_FALSE(d->findChildren<QAbstractSpinBox*>().isEmpty()) << d->windowTitle().toStdString();
            const QStringList narrow = testing::NarrowSpinFields(d.get());
            // The fields reported as narrow are joined into the failure message, so the log names
            // each one.
            EXPECT_TRUE(narrow.isEmpty()) << d->windowTitle().toStdString() << ": " << narrow.join("; ").toStdString();
        }
    }
}

TEST(SelectParamsDialog, MeasuresPaneNeverGetsTempo) {
    // The mask 4|128 asks for lane 4 and lane 128; with the second argument true, lane 128 is
    // disabled and unchecked even though the mask named it.
    CSelectParamsDlg dlg(4 | 128, true);
    auto* tempo = Child<QCheckBox>(&dlg, "Lane128");
    EXPECT_FALSE(tempo->isEnabled());
    EXPECT_FALSE(tempo->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&dlg, "Lane4")->isChecked());
    Child<QPushButton>(&dlg, "All")->click();
    Child<QPushButton>(&dlg, "OK")->click();
    // 124 is 4+8+16+32+64: All checks every enabled lane, and the disabled lane 128 stays out of
    // the mask.
    EXPECT_EQ(dlg.Mask(), 124);

    // 252 is 124 plus 128; with the second argument false, None clears every box, tempo included,
    // giving 0.
    CSelectParamsDlg ctrl(252, false);
    Child<QPushButton>(&ctrl, "None")->click();
    Child<QPushButton>(&ctrl, "OK")->click();
    EXPECT_EQ(ctrl.Mask(), 0);
}

TEST(SnapToGridDialog, FirstClickChoosesAndEscKeeps) {
    CSnapToGridDlg dlg(8);
    dlg.show();
    QListWidget* list = dlg.List();
    // Eleven grid choices, and the row matches the grid value: grid 8 opens on row 8.
    ASSERT_EQ(list->count(), 11);
    EXPECT_EQ(list->currentRow(), 8);
    // A single click on row 5 accepts the dialog at once, with no OK press, and sets the grid to
    // 5.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(5)).center());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Grid(), 5);

    CSnapToGridDlg esc(3);
    esc.show();
    QTest::keyClick(&esc, Qt::Key_Escape);
    EXPECT_EQ(esc.result(), QDialog::Rejected);
    // Esc rejects and leaves the grid at the value the dialog was built with.
    EXPECT_EQ(esc.Grid(), 3);
}

// Drags the thumb from where it is to a point of the dialog, in small moves.
void DragThumb(CZoomDlg& dlg, QPoint to) {
    // The press is on the thumb's own centre, then twenty moves follow in dialog coordinates, so
    // each intermediate step sends its own move event rather than one jump.
    CZoomThumb* thumb = dlg.Thumb();
    const QPoint start = thumb->rect().center();
    testing::Press(thumb, start);
    // The start point is mapped into the dialog once, before the thumb moves; later points are
    // mapped back into the thumb each time, since the thumb's position changes during the drag.
    const QPoint from = thumb->mapTo(&dlg, start);
    for (int i = 1; i <= 20; ++i) {
        // At i = 20 the point is exactly the target, so the last move and the release land on the
        // same point.
        const QPoint p = from + (to - from) * i / 20;
        testing::DragTo(thumb, thumb->mapFrom(&dlg, p));
    }
    testing::Release(thumb, thumb->mapFrom(&dlg, to));
}

TEST(ZoomDialog, DragAcrossPostsEveryStepOnceAndReleaseCloses) {
    std::vector<int> posted;
    // The callback stands in for posting commands, collecting each command id in the order the
    // dialog sends it.
    CZoomDlg dlg({24, 1, 1, 1}, true, [&](int cmd) { posted.push_back(cmd); });
    dlg.show();
    // Dragging far to the right at the thumb's own height moves only horizontally.
    DragThumb(dlg, QPoint(500, dlg.Thumb()->geometry().center().y()));
    // All 23 posts are ID_HZOOM_IN and the total is also 23, so each step is sent once, with no
    // repeats and no other commands.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), int(ID_HZOOM_IN)), 23);
    EXPECT_EQ(posted.size(), 23u);
    EXPECT_EQ(dlg.CurrentLevels().hLevel, 24);
    // Release ends the drag and leaves the dialog's result not Accepted, and the thumb no longer
    // tracks the mouse.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.Thumb()->Tracking());
}

TEST(ZoomDialog, OneHorizontalLevelMovesOnlyTheControllersVertical) {
    std::vector<int> posted;
    // With the levels {1, 1, 1, 2} and the flag false, a diagonal drag may only change the
    // controllers' vertical level.
    CZoomDlg dlg({1, 1, 1, 2}, false, [&](int cmd) { posted.push_back(cmd); });
    dlg.show();
    DragThumb(dlg, QPoint(500, 500));
    EXPECT_EQ(dlg.CurrentLevels().hLevel, 1);
    EXPECT_EQ(dlg.CurrentLevels().ctrlV, 8);
    // ctrlV goes from 2 to 8, six steps, and one ID_CTRL_VZOOM_IN is posted for each, while hLevel
    // stays 1.
    EXPECT_EQ(posted, std::vector<int>(6, ID_CTRL_VZOOM_IN));
}

TEST(SplashWindow, AClickClosesItAndIsNotPassedOn) {
    QWidget below;
    int presses = 0;
    // Counts the presses that reach the widget under the splash; it returns false, so it only
    // counts and never swallows events.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*n;
            return false;
        }
    } counter(&presses);
    below.installEventFilter(&counter);
    below.show();
    CSplashWindow::EnableSplash(true);
    CSplashWindow::ShowSplash(&below);
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    // While the splash is up, the click ends it and is not delivered to the widget below, so the
    // count stays 0.
    QTest::mouseClick(&below, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presses, 0);
    // The splash may close only once events are processed, so the test waits up to 2000 ms for
    // Current to become null.
    EXPECT_TRUE(WaitFor([] { return CSplashWindow::Current() == nullptr; }, 2000));
    CSplashWindow::ShowSplash(&below);
    // ShowSplash shows nothing the second time, so the next click reaches the widget and counts
    // one press.
    EXPECT_EQ(CSplashWindow::Current(), nullptr) << "shown once per run";
    QTest::mouseClick(&below, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presses, 1);
}

TEST(AboutDialog, ShowsMemoryAndTheProgramFolderFileSystem) {
    CAboutDlg dlg;
    EXPECT_TRUE(Child<QLabel>(&dlg, "MemoryLine")->text().startsWith("Physical memory: "));
    const QString disk = Child<QLabel>(&dlg, "DiskLine")->text();
    // The disk line either reports space or reads exactly "Unavailable", when the free space
    // cannot be had.
    EXPECT_TRUE(disk.startsWith("Disk space: ") || disk == "Unavailable") << disk.toStdString();
}

class OptionCommandsTest : public testing::AppTest {
protected:
    // Runs a command whose modal dialog is handled by act once it shows.
    template <typename Dlg>
    bool RunDialog(CQV130App& app, int id, const std::function<void(Dlg*)>& act) {
        // Execute runs the dialog's own modal loop, and this timer fires inside it every 10 ms;
        // once the active modal widget is a Dlg, the poll stops so act runs once.
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<Dlg*>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = true;
                // act must close the dialog, or Execute does not return; the snap-to-grid case
                // relies on a row change ending the dialog.
                act(d);
            }
        });
        poll.start(10);
        app.Router().Execute(id);
        // seen is false when the command never showed a dialog of type Dlg.
        return seen;
    }
};

TEST_F(OptionCommandsTest, ColorsOkWritesRebuildsAndCancelChangesNothing) {
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    // Cancel with a changed swatch must leave the global colour table as it was before the dialog.
    const ColorRef before = g_Colors[kClrWheel];
    EXPECT_TRUE(RunDialog<CColorsDlg>(app, ID_COLORS, [](CColorsDlg* d) {
        d->Swatch(kClrWheel)->SetColor(MakeRgb(1, 2, 3));
        d->reject();
    }));
    EXPECT_EQ(g_Colors[kClrWheel], before);
    EXPECT_TRUE(RunDialog<CColorsDlg>(app, ID_COLORS, [](CColorsDlg* d) {
        d->Swatch(kClrWheel)->SetColor(MakeRgb(12, 34, 56));
        d->Swatch(kClrWndNorm)->SetColor(MakeRgb(1, 2, 3));
        d->findChild<QLineEdit*>("FontHeight")->setText("17");
        d->accept();
    }));
    EXPECT_EQ(g_Colors[kClrWheel], MakeRgb(12, 34, 56));
    // OK rebuilds the drawing objects and the text font from the new choice, not only the colour
    // table.
    EXPECT_EQ(g_pColorObjects->wheelPen.color(), QColor(12, 34, 56));
    EXPECT_EQ(g_pTextFont->pixelSize(), 17);
    // The measures pane paints its background in the new colour.
    const QImage pane = app.Frame()->PaneWidget(kMeasuresView)->grab().toImage();
    int background = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) background += pane.pixelColor(x, y) == QColor(1, 2, 3);
    EXPECT_GT(background, pane.width() * pane.height() / 10);
    // Sync writes the settings out so a separate QSettings on the same file reads the new values;
    // colours are stored as "r,g,b".
    app.Settings()->Sync();
    QSettings ini(options.settingsFile, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Colors/Wheel").toString(), "12,34,56");
    EXPECT_EQ(ini.value("Options/FontHeight").toInt(), 17);
    app.ExitInstance();
}

TEST_F(OptionCommandsTest, SelectParametersAndSnapToGridStoreTheChoice) {
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    // Preset to 124 so that the dialog's None then OK visibly writes 0 back into the global.
    g_nCtrls1 = 124;
    EXPECT_TRUE(RunDialog<CSelectParamsDlg>(app, ID_VIEW_SELECT_MEASURES, [](CSelectParamsDlg* d) {
        d->findChild<QPushButton*>("None")->click();
        d->findChild<QPushButton*>("OK")->click();
    }));
    EXPECT_EQ(g_nCtrls1, 0);
    // Preset to 8, and row 4 in the list becomes grid 4, matching the row-to-value rule of the
    // snap dialog.
    g_nGrid2 = 8;
    EXPECT_TRUE(RunDialog<CSnapToGridDlg>(app, ID_SNAP_GRID_PANES, [](CSnapToGridDlg* d) { d->List()->setCurrentRow(4); }));
    EXPECT_EQ(g_nGrid2, 4);
    app.ExitInstance();
}

TEST_F(OptionCommandsTest, HelpCommandsOpenTheManual) {
    HelpSpy help;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    // Help Topics opens index.html through the opener, one URL so far.
    app.Router().Execute(ID_HELP_FINDER);
    ASSERT_EQ(help.opened.size(), 1u);
    EXPECT_TRUE(help.opened[0].path().endsWith("help/index.html"));
    // Shift+F1, then a click on the Help Topics button: its page opens, the button does not act.
    app.Router().Execute(ID_CONTEXT_HELP);
    EXPECT_TRUE(CContextHelpMode::Active());
    QToolButton* button = nullptr;
    // The toolbar button is the one whose action carries the command id in its data; if several
    // match, the last one found is used.
    for (auto* b : app.Frame()->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->data().toInt() == ID_HELP_FINDER) button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(CContextHelpMode::Active());
    // A second URL, the help for the button's command, shows the click was explained; had the
    // button acted, index.html would also have opened and the count would be 3.
    ASSERT_EQ(help.opened.size(), 2u) << "the click explained the button and did not press it";
    EXPECT_EQ(help.opened[1], HelpUrlFor(kHelpCommandBase + ID_HELP_FINDER));
    QTest::mouseClick(button, Qt::LeftButton);
    // Out of help mode the same click runs Help Topics, which opens one more URL.
    EXPECT_EQ(help.opened.size(), 3u) << "out of help mode the button acts again";
    app.ExitInstance();
}

// What a dialog shows by name: its buttons, check boxes, labels and group titles, without the
// accelerator marks and the colon after a label.
QStringList ControlNames(const QWidget& dlg) {
    QStringList names;
    auto add = [&](QString t) {
        // Example: "&Delay (ms):" drops the ampersand, then the trailing colon, and is kept as
        // "Delay (ms)".
        t.remove(QLatin1Char('&'));
        // A line that shows a value ("Physical memory: 1024 KB") is named by what comes before it.
        if (const int colon = int(t.indexOf(QStringLiteral(": "))); colon > 0) t.truncate(colon);
        if (t.endsWith(QLatin1Char(':'))) t.chop(1);
        t = t.trimmed();
        bool number = false;
        t.toInt(&number);
        // Texts that parse as integers, such as a shown value "10000" or "-1", and empty texts are
        // not names and are skipped.
        if (!t.isEmpty() && !number) names << t;
    };
    for (const QAbstractButton* b : dlg.findChildren<QAbstractButton*>()) add(b->text());
    for (const QLabel* l : dlg.findChildren<QLabel*>()) add(l->text());
    for (const QGroupBox* g : dlg.findChildren<QGroupBox*>()) add(g->title());
    for (const QListWidget* l : dlg.findChildren<QListWidget*>())
        for (int i = 0; i < l->count(); ++i) add(l->item(i)->text());
    return names;
}

// The manual's page for a dialog names every control the user sees in it.
TEST(Manual, EachOptionDialogsPageNamesItsControls) {
    ResetSettingsDefaults();
    auto page = [](const char* name) {
        // Reads the page from the source tree, not from an installed copy.
        QFile f(QStringLiteral(QV_SOURCE_DIR "/resources/help/") + QLatin1String(name));
        // EXPECT rather than ASSERT: a page that does not open gives empty text, and every name of
        // that dialog then fails too, each named in the log.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        // The &gt; and &lt; escapes become plain characters and whitespace is collapsed, so a name
        // split across HTML lines or holding < or > still matches.
        return QString::fromUtf8(f.readAll()).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<")).simplified();
    };
    struct Case {
        const char* page;
        // A unique_ptr to QWidget lets dialogs of different types share the list and be freed
        // together.
        std::unique_ptr<QWidget> dlg;
    };
    std::vector<Case> cases;
    cases.push_back({"settings.html", std::make_unique<CColorsDlg>(CurrentColorsChoice(), SystemColors{})});
    cases.push_back({"settings.html", std::make_unique<CMidiDeviceDlg>(CurrentMidiDeviceChoice(),
                                                                     std::vector<std::string>{}, "/nonexistent")});
    cases.push_back(
        {"settings.html", std::make_unique<CTransformationDlg>(CurrentTransformOptions(TransformSettings{}))});
    cases.push_back({"panes.html", std::make_unique<CSelectParamsDlg>(252, false)});
    cases.push_back({"panes.html", std::make_unique<CSnapToGridDlg>(8)});
    cases.push_back({"index.html", std::make_unique<CAboutDlg>()});
    for (const Case& c : cases) {
        const QString text = page(c.page);
        const QStringList names = ControlNames(*c.dlg);
        // A dialog with no names would pass trivially, so an empty list fails.
        EXPECT_FALSE(names.isEmpty()) << c.dlg->windowTitle().toStdString();
        for (const QString& n : names)
            EXPECT_TRUE(text.contains(n)) << c.page << " does not name \"" << n.toStdString() << "\" of "
                                          << c.dlg->windowTitle().toStdString();
    }
}

// The manual as the program's help window shows it.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Help pages are loaded below g_szAppDir, so it is pointed at the source resources for
        // each test and restored in TearDown.
        saved = g_szAppDir;
        g_szAppDir = QV_SOURCE_DIR "/resources/";
    }
    void TearDown() override {
        // The help window is a single shared instance that outlives each test, so it is hidden to
        // let the next test see whether it opened it.
        if (CHelpWindow* w = CHelpWindow::Instance()) w->hide();
        g_szAppDir = saved;
    }
    // Only the file name of the shown page, without the fragment; tests check the fragment
    // separately.
    static QString Page(CHelpWindow* w) { return w->Browser()->source().fileName(); }
    // Clicks the tool button bound to the action, as a user would, rather than triggering the
    // action directly; a failed ASSERT here returns only from Click.
    static void Click(CHelpWindow* w, QAction* a) {
        QToolButton* button = nullptr;
        for (QToolButton* b : w->findChildren<QToolButton*>())
            if (b->defaultAction() == a) button = b;
        ASSERT_NE(button, nullptr) << a->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::string saved;
};

TEST_F(HelpWindowTest, OpensOnThePageAndFollowsLinksBackAndForwardAndFinds) {
    // The quantizer dialog's help id opens tools.html at the anchor quantizer.
    OpenHelp(kHelpResourceBase + kDlgQuantizer);
    CHelpWindow* w = CHelpWindow::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Page(w), "tools.html");
    EXPECT_EQ(w->Browser()->source().fragment(), "quantizer");
    EXPECT_FALSE(w->Browser()->toPlainText().isEmpty()) << "the page is shown";
    Click(w, w->ContentsAction());
    EXPECT_EQ(Page(w), "index.html");
    // A click on a link of the contents.
    ASSERT_TRUE(w->Browser()->find("Playback, the sequencer"));
    const QPoint link = w->Browser()->cursorRect().center() - QPoint(20, 0);
    // The selection is dropped before the click, so the click follows the link rather than acting
    // on selected text.
    w->Browser()->moveCursor(QTextCursor::Start);
    QTest::mouseClick(w->Browser()->viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(Page(w), "playback.html");
    // History now holds tools, index and playback; two Backs reach tools, and Forward returns to
    // index.
    Click(w, w->BackAction());
    EXPECT_EQ(Page(w), "index.html");
    Click(w, w->BackAction());
    EXPECT_EQ(Page(w), "tools.html");
    Click(w, w->ForwardAction());
    EXPECT_EQ(Page(w), "index.html");
    QTest::keyClicks(w->FindField(), "shift");
    QTest::keyClick(w->FindField(), Qt::Key_Return);
    // Return in the find field selects the next match; it is compared in lower case because the
    // match in the page may differ in case from what was typed.
    EXPECT_EQ(w->Browser()->textCursor().selectedText().toLower(), "shift");
}

TEST_F(HelpWindowTest, F1InADialogOpensItsPageInAWindowTheDialogDoesNotBlock) {
    ResetSettingsDefaults();
    CColorsDlg colors(CurrentColorsChoice(), SystemColors{});
    CMidiDeviceDlg device(MidiDeviceChoice{}, {"Port A"}, "/nonexistent");
    CTransformationDlg transformation(TransformOptions{});
    CSelectParamsDlg lanes(4, true);
    struct Case {
        QDialog* dlg;
        const char* page;
        const char* anchor;
    } cases[] = {{&colors, "settings.html", "colors"},
                 {&device, "settings.html", "device"},
                 {&transformation, "settings.html", "transformation"},
                 {&lanes, "panes.html", "lanes"}};
    for (const Case& c : cases) {
        // Hiding the shared help window first makes isVisible show that this dialog's F1 opened
        // it.
        if (CHelpWindow* w = CHelpWindow::Instance()) w->hide();
        // A zero timer runs only once exec has started the dialog's modal loop, so F1 goes to a
        // shown, active dialog.
        QTimer::singleShot(0, c.dlg, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(c.dlg));
            QTest::keyClick(c.dlg, Qt::Key_F1);
            CHelpWindow* w = CHelpWindow::Instance();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible()) << c.page;
            EXPECT_EQ(Page(w), c.page);
            EXPECT_EQ(w->Browser()->source().fragment(), c.anchor);
            // The help window answers the mouse while the dialog is up.
            Click(w, w->ContentsAction());
            EXPECT_EQ(Page(w), "index.html") << "blocked by " << c.anchor;
            // Rejecting ends exec, and the loop moves on to the next dialog.
            c.dlg->reject();
        });
        c.dlg->exec();
    }
}

TEST_F(OptionCommandsTest, ContextHelpOfTheTempoControlThePanesAndTheMenus) {
    HelpSpy help;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    CMainFrame* frame = app.Frame();
    frame->activateWindow();
    // Keyboard and focus checks need an active main window, so the test is skipped on platforms
    // that cannot give one.
    if (!QTest::qWaitForWindowActive(frame)) GTEST_SKIP() << "no active window on this platform";
    // F1 in a pane: the panes page.
    QWidget* pane = frame->PaneWidget(kNotesView);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_F1);
    ASSERT_EQ(help.opened.size(), 1u);
    // F1 with focus in a notes pane opens panes.html, the first URL.
    EXPECT_EQ(help.opened.back().fileName(), "panes.html");
    // Shift+F1, then a click on the tempo control: its own page.
    QTest::keyClick(pane, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(CContextHelpMode::Active());
    auto* tempo = frame->findChild<CTempoFactorCtrl*>("TempoControl");
    ASSERT_NE(tempo, nullptr);
    const int index = tempo->TempoIndex();
    ASSERT_TRUE(tempo->isVisible());
    // The click is at the bottom left of the control; an unchanged tempo index shows that in help
    // mode it explained the control instead of setting it.
    QTest::mouseClick(tempo, Qt::LeftButton, {}, QPoint(2, tempo->height() - 3));
    ASSERT_EQ(help.opened.size(), 2u);
    EXPECT_EQ(help.opened.back().fileName(), "playback.html");
    EXPECT_EQ(help.opened.back().fragment(), "tempo");
    EXPECT_EQ(tempo->TempoIndex(), index) << "the click explained the control and did not set it";
    // Shift+F1, then the menu bar: the menu opens and the command picked there is explained.
    QTest::keyClick(pane, Qt::Key_F1, Qt::ShiftModifier);
    QMenuBar* bar = frame->menuBar();
    // value(0) gives nullptr on an empty menu bar, which the next check catches.
    QAction* fileMenu = bar->actions().value(0);
    ASSERT_TRUE(fileMenu && fileMenu->menu());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu).center());
    // Opening a menu keeps help mode on and opens no help, so the count stays at 2.
    EXPECT_TRUE(CContextHelpMode::Active()) << "the menu bar did not end the mode";
    EXPECT_EQ(help.opened.size(), 2u);
    QMenu* menu = fileMenu->menu();
    ASSERT_TRUE(menu->isVisible());
    QAction* open = nullptr;
    // The File Open entry is found by the command id in its action data, not by its text.
    for (QAction* a : menu->actions())
        if (a->data().toInt() == ID_FILE_OPEN) open = a;
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    // Picking the entry ends help mode, opens that command's help and closes the menu instead of
    // running File Open.
    EXPECT_FALSE(CContextHelpMode::Active());
    ASSERT_EQ(help.opened.size(), 3u);
    EXPECT_EQ(help.opened.back(), HelpUrlFor(kHelpCommandBase + ID_FILE_OPEN));
    EXPECT_FALSE(menu->isVisible());
    app.ExitInstance();
}

}  // namespace
}  // namespace qv
