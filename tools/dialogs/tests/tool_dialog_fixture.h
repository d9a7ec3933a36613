#pragma once
// A document with a song for the tool dialogs' tests, and the means to act inside a modal dialog.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "document/testing/doc_fixture.h"
#include "resources/strings.h"
#include "tools/dialogs/tool_dialog.h"
#include "ui/controls/shared_drawing.h"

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
    // A selection of track 0 holding only record; the dialog is to say "No Data" and close.
    void ExpectNoDataWith(CToolDialog& dlg, const EventRecord& record) {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, {record}, 960));
        Load(std::move(t));
        doc.SelectTrack(kSelectOnly, 0);
        EXPECT_EQ(CToolDialog::Launch(doc, dlg), QDialog::Rejected);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].id, IDS_NO_DATA);
    }
    // Runs act on the next modal dialog that opens (a dialog opened from the tool dialog).
    static void OnNextModal(std::function<void(QDialog&)> act) {
        QTimer::singleShot(0, [act] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) act(*d);
        });
    }
};

}  // namespace qv::testing
