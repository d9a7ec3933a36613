#pragma once
// The Modeler on a document with a small song, its catalogue and presets read from a program
// folder, and the program-wide state of a fresh program run.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "document/testing/doc_fixture.h"
#include "modeling/dialogs/modeler_dlg.h"
#include "modeling/modeler_params.h"
#include "modeling/preset_list.h"
#include "modeling/style_catalog.h"
#include "platform/program_folder.h"
#include "ui/app_settings.h"
#include "ui/controls/shared_drawing.h"

namespace qv::testing {

// Answers every question box with the given button as soon as it shows.
struct Answerer {
    QMessageBox::StandardButton answer;
    int asked = 0;
    QTimer timer;
    explicit Answerer(QMessageBox::StandardButton a) : answer(a) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++asked;
                box->button(answer)->click();
            }
        });
        timer.start(10);
    }
};

class ModelerFixture : public DocFixture {
protected:
    // folder: the program folder to read STYLES from.
    void StartProgram(const QString& folder) {
        platform::SetProgramFolder(folder.toStdString());
        ResetSettingsDefaults();
        g_nCurStyleId = 0;
        g_bResetOnLoad = true;
        g_bAdvancedShown = true;
        g_bModelerAuto = false;
        g_pStyleCatalog = new CStyleCatalog();
        g_pPresetList = new CPresetList();
        CreateSharedDrawingObjects();
    }
    // A copy of the built STYLES folder that a test may change.
    QString CopyOfStyles() {
        EXPECT_TRUE(temp.isValid());
        QDir().mkpath(temp.filePath("STYLES"));
        QDir src(QStringLiteral(QV_PROGRAM_DIR "/STYLES"));
        for (const QString& f : src.entryList(QDir::Files))
            QFile::copy(src.filePath(f), temp.filePath("STYLES/" + f));
        return temp.path();
    }
    void TearDown() override {
        DestroySharedDrawingObjects();
        delete g_pStyleCatalog;
        delete g_pPresetList;
        g_pStyleCatalog = nullptr;
        g_pPresetList = nullptr;
        platform::SetProgramFolder("");
        DocFixture::TearDown();
    }
    // Runs the Modeler on the document; body runs once it is shown and must close it.
    int RunModeler(const std::function<void(CModelerDlg&)>& body) {
        CModelerDlg dlg(params);
        int result = -1;
        QTimer::singleShot(0, &dlg, [&] {
            body(dlg);
            if (dlg.isVisible()) dlg.reject();
        });
        result = CToolDialog::Launch(doc, dlg);
        return result;
    }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out;
        EXPECT_TRUE(doc.BuildFileImage(&out));
        return out;
    }
    QTemporaryDir temp;
    // What the program keeps for the Modeler between openings.
    TransformParams params = TransformParams::Defaults();
};

}  // namespace qv::testing
