// The window's place across starts under a real window manager on a virtual X server: a frame
// with a title bar is what the offscreen platform cannot show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "editor/app/main_frame.h"
#include "editor/app/qsettings_store.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"

namespace qv {
namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

// The window manager (started by with_window_manager.sh before this process connects) is ready
// once it frames a window.
bool WindowManagerFrames() {
    QWidget probe;
    probe.resize(100, 100);
    probe.show();
    return WaitFor([&] { return probe.frameGeometry().top() < probe.geometry().top(); }, 10000);
}

TEST(XcbPlacement, AWindowPlacedByTheUserStaysThereAcrossStarts) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    if (qEnvironmentVariableIsEmpty("QV_WINDOW_MANAGER")) GTEST_SKIP() << "runs under with_window_manager.sh";
    ASSERT_TRUE(WindowManagerFrames()) << "the window manager puts no frame on a window";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ResetSettingsDefaults();
    QSettingsStore store(dir.filePath("qv.ini"));
    store.WriteInt("State", "Maximized", 0);
    store.WriteInt("State", "WndX", 100);
    store.WriteInt("State", "WndY", 80);
    store.WriteInt("State", "WndW", 640);
    store.WriteInt("State", "WndH", 480);
    int titleBar = 0;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        CommandRouter router;
        auto frame = std::make_unique<CMainFrame>(router, store);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Placed once shown, then framed by the window manager: the frame reaches above the client.
        ASSERT_TRUE(WaitFor([&] { return frame->geometry().topLeft() == QPoint(100, 80); }, 5000))
            << "client at " << frame->geometry().x() << "," << frame->geometry().y();
        ASSERT_TRUE(WaitFor([&] { return frame->frameGeometry().top() < frame->geometry().top(); }, 5000))
            << "the window manager put no title bar on the window: frame top " << frame->frameGeometry().top()
            << ", client top " << frame->geometry().top();
        titleBar = frame->geometry().top() - frame->frameGeometry().top();
        EXPECT_EQ(frame->size(), QSize(640, 480));
        frame->close();
        EXPECT_EQ(store.GetInt("State", "WndX", -1), 100);
        EXPECT_EQ(store.GetInt("State", "WndY", -1), 80) << "the title bar is " << titleBar << " high";
    }

    // Moved by the user, the window comes back where it was left.
    {
        CommandRouter router;
        CMainFrame frame(router, store);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ASSERT_TRUE(WaitFor([&] { return frame.geometry().topLeft() == QPoint(100, 80); }, 5000));
        frame.move(300, 200);  // the frame's corner, as a window manager's drag leaves it
        ASSERT_TRUE(WaitFor([&] { return frame.frameGeometry().topLeft() == QPoint(300, 200); }, 5000));
        frame.close();
    }
    CommandRouter router;
    CMainFrame frame(router, store);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(WaitFor([&] { return frame.frameGeometry().topLeft() == QPoint(300, 200); }, 5000))
        << "frame at " << frame.frameGeometry().x() << "," << frame.frameGeometry().y();
    frame.close();
}

}  // namespace
}  // namespace qv
