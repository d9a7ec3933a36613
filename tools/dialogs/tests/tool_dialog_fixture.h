#pragma once
// A document with a song for the tool dialogs' tests, and the means to act inside a modal dialog.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "../../../songmodel/tests/doc_fixture.h"
#include "controls/shared_drawing.h"
#include "tools/dialogs/tool_dialog.h"

namespace qv::testing {

class ToolDialogFixture : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        CreateSharedDrawingObjects();
    }
    void TearDown() override {
        DestroySharedDrawingObjects();
        DocFixture::TearDown();
    }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out;
        EXPECT_TRUE(doc.BuildFileImage(&out));
        return out;
    }
    // Launches the dialog as its command does, running inside once it shows.
    static int LaunchWith(CQV130Doc& d, CToolDialog& dlg, std::function<void()> inside) {
        QTimer::singleShot(0, &dlg, [inside] { inside(); });
        return CToolDialog::Launch(d, dlg);
    }
    // Runs act on the next modal dialog that opens (a dialog opened from the tool dialog).
    static void OnNextModal(std::function<void(QDialog&)> act) {
        QTimer::singleShot(0, [act] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) act(*d);
        });
    }
};

}  // namespace qv::testing
