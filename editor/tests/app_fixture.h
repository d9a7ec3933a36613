#pragma once
// A whole editor started in the test process: its own settings file and instance name, a small
// song on disk, and the real qv21seq on its recording output (no sound device needed).
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "editor/app/qv130_app.h"
#include "songmodel/song.h"
#include "ui/app_settings.h"
#include "ui/testing/song_fixture.h"

namespace qv::testing {

// Runs the event loop until done() or the timeout; done()'s last result. (QTest's QTRY macros
// report to QTest, not to GoogleTest, so a failure there would pass unseen.)
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

// Closes every modal message box as soon as it shows, counting them and noting their icons.
struct BoxCloser {
    int closed = 0;
    std::vector<QMessageBox::Icon> icons;
    QTimer timer;
    BoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++closed;
                icons.push_back(box->icon());
                box->done(QMessageBox::Ok);
            }
        });
        timer.start(20);
    }
};

// The start-up tests that open a song need the file reader; without it they cannot run.
inline bool ReaderReadsTinySong() {
    CSong probe;
    const QByteArray bytes = testing::TinySong();
    return probe.LoadSmf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())).Ok();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ResetSettingsDefaults();
        options.settingsFile = dir.filePath("qv.ini");
        options.instanceName = QStringLiteral("qv30-test-%1").arg(QCoreApplication::applicationPid());
        record = dir.filePath("played.txt").toStdString();
        options.seqProgram = QV_SEQ_PROGRAM;
        options.seqArgs = {"--record", record};
        song = dir.filePath("song.mid");
        ASSERT_TRUE(WriteFile(song, TinySong()));
    }
    CommandLine Args(const QString& file) {
        CommandLine cl;
        cl.file = file.toStdString();
        cl.showSplash = false;
        return cl;
    }
    QTemporaryDir dir;
    CQV130App::Options options;
    QString song;
    std::string record;
};

}  // namespace qv::testing
