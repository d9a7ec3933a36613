/*
 * Checks that the four tool commands are registered in a CommandMap, stay disabled until a song is
 * loaded and a track selected, and that each dialog's Help button opens its own fragment of
 * tools.html, whose text names every fixed caption the dialog shows. The dialog is modal, so a
 * zero-delay timer posted before OnCommand does the checks inside its event loop and then rejects
 * the dialog.
 */
#include "tools/dialogs/tool_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <map>

#include "ui/dialogs/help_viewer.h"

#include "tool_dialog_fixture.h"
#include "ui/command_ids.h"
#include "ui/command_router.h"

namespace qv::testing {
namespace {

class ToolCommands : public ToolDialogFixture {};

// The names a tool dialog always shows: its buttons' and check boxes' captions, its group titles and
// plain labels; captions that show a value (a number, a note or drum name of the song) are left out.
QStringList FixedControlNames(const QWidget& dlg) {
    QStringList names;
    // Strips '&' mnemonics, one trailing colon and outer spaces, then keeps only texts longer than
    // one character that do not parse as an integer: "&Apply:" becomes "Apply", while "12" or "x"
    // are dropped.
    auto add = [&](QString t) {
        t.remove(QLatin1Char('&'));
        if (t.endsWith(QLatin1Char(':'))) t.chop(1);
        t = t.trimmed();
        bool number = false;
        t.toInt(&number);
        if (t.size() > 1 && !number) names << t;
    };
    // Compared by exact class name, so subclasses and other button kinds such as radio buttons are
    // not taken.
    for (const QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
        if (qstrcmp(b->metaObject()->className(), "QPushButton") == 0 ||
            qstrcmp(b->metaObject()->className(), "QCheckBox") == 0)
            add(b->text());
    for (const QGroupBox* g : dlg.findChildren<QGroupBox*>()) add(g->title());
    // The Adjuster's data marks show values, not names.
    static const QStringList kDataMarks = {"1186", "1190", "1191", "1192", "1193", "1194"};
    // Only exact QLabel instances count, and a label whose object name is in kDataMarks is
    // skipped.
    for (const QLabel* l : dlg.findChildren<QLabel*>())
        if (qstrcmp(l->metaObject()->className(), "QLabel") == 0 && !kDataMarks.contains(l->objectName()))
            add(l->text());
    return names;
}

TEST_F(ToolCommands, EachToolOpensFromItsCommandOnlyWithASong) {
    CommandMap map;
    const TransformSettings settings;
    RegisterToolCommands(map, doc, settings);
    for (int id : {ID_FILTRATION, ID_QUANTIZING, ID_ADJUSTING, ID_DRUMS_ADJUSTING}) {
        CmdUI ui;
        ui.id = id;
        // Fails when the map has no handler for the id.
        ASSERT_TRUE(map.OnUpdateCommand(ui)) << id;
        EXPECT_FALSE(ui.enabled) << "no song loaded";
    }
    LoadThree();
    doc.SelectTrack(kSelectOnly, 1);
    // Each tool's Help button opens its own page of the manual.
    QFile page(QStringLiteral(QV_SOURCE_DIR "/resources/help/tools.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The entities are decoded and whitespace collapsed, so a caption holding '<' or '>' or one
    // broken across HTML lines still matches.
    const QString manual = QString::fromUtf8(page.readAll())
                               .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                               .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                               .simplified();
    std::vector<QUrl> opened;
    // Clicking Help records the URL here instead of opening it; the opener is cleared again before
    // the test ends.
    SetHelpOpener([&](const QUrl& u) { opened.push_back(u); });
    const std::map<int, QString> pages = {{ID_FILTRATION, "filter"}, {ID_QUANTIZING, "quantizer"},
                                          {ID_ADJUSTING, "adjuster"}, {ID_DRUMS_ADJUSTING, "drums"}};
    for (int id : {ID_FILTRATION, ID_QUANTIZING, ID_ADJUSTING, ID_DRUMS_ADJUSTING}) {
        CmdUI ui;
        ui.id = id;
        map.OnUpdateCommand(ui);
        EXPECT_TRUE(ui.enabled) << id;
        QString title;
        QStringList names;
        QTimer::singleShot(0, [&] {
            // The timer fires once the modal loop runs, so the active modal widget is the tool
            // dialog just opened.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                names = FixedControlNames(*d);
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == "Help") b->click();
                d->reject();
            }
        });
        // Returns only after the dialog was rejected, so title and names are filled by then.
        EXPECT_TRUE(map.OnCommand(id));
        EXPECT_FALSE(title.isEmpty()) << id;
        ASSERT_FALSE(opened.empty()) << id;
        EXPECT_TRUE(opened.back().path().endsWith("help/tools.html")) << id;
        EXPECT_EQ(opened.back().fragment(), pages.at(id)) << id;
        // ... and that page names every control the dialog shows.
        EXPECT_FALSE(names.isEmpty()) << id;
        for (const QString& n : names)
            EXPECT_TRUE(manual.contains(n)) << "tools.html does not name \"" << n.toStdString() << "\" of "
                                            << title.toStdString();
    }
    SetHelpOpener(nullptr);
    // Nothing in the whole run may have raised a message box.
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace qv::testing
