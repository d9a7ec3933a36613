// Start-up as the user meets it: a message box shown while the editor starts is the window in
// front, and stored sizes that do not fit the screen are brought inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "app_fixture.h"
#include "main_frame.h"
#include "panes/prm_view.h"
#include "qv130_app.h"
#include "workspace/app_settings.h"
#include "workspace/window_layout.h"

namespace qv {
namespace {

using testing::AppTest;

TEST_F(AppTest, AnErrorBoxAtStartUpIsInFrontAndTheWindowComesAfterIt) {
    // A damaged file and a folder, as a file manager or a command line hands them over.
    const QString bad = dir.filePath("bad.mid");
    ASSERT_TRUE(testing::WriteFile(bad, "MThd and then nothing sensible"));
    for (const QString& path : {bad, dir.path()}) {
        ResetSettingsDefaults();
        QWidget* frame = nullptr;
        int boxes = 0;
        bool frameShownUnderBox = false, boxActive = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            QTest::qWait(100);  // what start-up left queued runs now, under the box
            boxActive = QApplication::activeWindow() == box;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<CMainFrame*>(w) && w->isVisible()) frameShownUnderBox = true;
            ++boxes;
            box->done(QMessageBox::Ok);
            poll.start(20);
        });
        poll.start(20);
        CQV130App app(options);
        ASSERT_TRUE(app.InitInstance(Args(path)));
        poll.stop();
        frame = app.Frame();
        EXPECT_EQ(boxes, 1) << path.toStdString();
        EXPECT_TRUE(boxActive) << "the box has the focus";
        EXPECT_FALSE(frameShownUnderBox) << "no window of ours covers the box";
        // Once the box is closed the window comes up as it would have without it.
        QTest::qWait(50);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(frame->isMaximized());
        EXPECT_EQ(app.Frame()->BottomSplitter()->sizes().value(0), kNotesPaneHeight);
        app.ExitInstance();
    }
}

}  // namespace
}  // namespace qv
