// The editor with the real qv21seq behind it, offscreen: start-up, the transport commands with
// their states, the reports moving the song pointer, device errors, and a sequencer that fails
// to start or dies.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <map>

#include "app_fixture.h"
#include "document/doc.h"
#include "editor/app/main_frame.h"
#include "editor/app/tempo_factor_ctrl.h"
#include "platform/midierrors.h"
#include "sequencer/recording_output.h"
#include "sequencer/seq_link.h"
#include "ui/command_ids.h"
#include "ui/testing/widget_events.h"

namespace qv {
namespace {

using testing::AppTest;
using testing::BoxCloser;
using testing::WaitFor;

struct State {
    bool enabled;
    bool checked;
    bool operator==(const State&) const = default;
};
using States = std::map<int, State>;

const int kTransport[] = {ID_REWIND, ID_PLAY, ID_STOP, ID_FAST_FORWARD, ID_LOOP, ID_DEVICE_RESET};

// What the menu and the Playback toolbar show now, after the frame's refresh.
States Shown(CMainFrame& frame) {
    QApplication::processEvents();
    frame.RefreshCommandStates();
    States s;
    for (int id : kTransport) s[id] = {frame.Action(id)->isEnabled(), frame.Action(id)->isChecked()};
    return s;
}

void ExpectStates(CMainFrame& frame, const States& want, const char* when) {
    const States got = Shown(frame);
    for (const auto& [id, w] : want) {
        EXPECT_EQ(got.at(id).enabled, w.enabled) << when << ": enabled of " << id;
        EXPECT_EQ(got.at(id).checked, w.checked) << when << ": checked of " << id;
    }
}

bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0; }

TEST_F(AppTest, PlayMovesTheSongPointerAndTheEndStopsIt) {
    if (!testing::ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    ASSERT_TRUE(app.Sequencer()->IsRunning());
    const pid_t child = app.Sequencer()->ChildPid();
    CMainFrame& frame = *app.Frame();
    CQV130Doc& doc = *app.Document();
    ASSERT_EQ(doc.SongEnd(), 480);  // one 4/4 measure: two seconds at the default tempo

    frame.Action(ID_PLAY)->trigger();
    ASSERT_TRUE(doc.m_bPlaying);
    ExpectStates(frame, {{ID_PLAY, {true, true}}, {ID_STOP, {true, false}}, {ID_LOOP, {false, false}}}, "playing");

    // The reports move the pointer while the song plays; the end report stops it.
    long seenWhilePlaying = 0;
    QDeadlineTimer deadline(15000);
    while (doc.m_bPlaying && !deadline.hasExpired()) {
        QTest::qWait(10);
        if (doc.m_bPlaying) seenWhilePlaying = std::max(seenWhilePlaying, doc.m_nSongPtr);
    }
    ASSERT_FALSE(doc.m_bPlaying) << "no end report";
    EXPECT_GT(seenWhilePlaying, 0);
    EXPECT_GE(doc.m_nSongPtr, seenWhilePlaying);
    ExpectStates(frame, {{ID_PLAY, {true, false}}, {ID_STOP, {true, true}}, {ID_LOOP, {true, false}}}, "after the end");

    frame.close();
    app.ExitInstance();
    EXPECT_TRUE(ProcessGone(child)) << "our sequencer was closed at shut-down";
    int notes = 0;
    for (const auto& e : seq::ReadRecording(record))
        if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[1] == 60 && e.bytes[2] > 0) ++notes;
    EXPECT_EQ(notes, 1) << "the song's one note was played";
}

TEST_F(AppTest, TransportStatesFollowTheRules) {
    if (!testing::ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    CMainFrame& frame = *app.Frame();
    CQV130Doc& doc = *app.Document();
    CTempoFactorCtrl& tempo = *frame.TempoControl();

    ExpectStates(frame, {{ID_REWIND, {false, false}}, {ID_PLAY, {true, false}}, {ID_STOP, {true, true}},
                         {ID_FAST_FORWARD, {true, false}}, {ID_LOOP, {true, false}}, {ID_DEVICE_RESET, {true, false}}},
                 "song at 0");
    frame.Action(ID_FAST_FORWARD)->trigger();
    EXPECT_EQ(doc.m_nSongPtr, 480);
    frame.Action(ID_LOOP)->trigger();
    ExpectStates(frame, {{ID_REWIND, {true, false}}, {ID_FAST_FORWARD, {false, false}}, {ID_LOOP, {true, true}}},
                 "at the end, loop on");
    frame.Action(ID_REWIND)->trigger();
    EXPECT_EQ(doc.m_nSongPtr, 0);
    frame.Action(ID_DEVICE_RESET)->trigger();  // a send: it returns once the sequencer has reset
    EXPECT_TRUE(app.Sequencer()->IsRunning());

    // The tempo control and the Tempo menu drive the same factor and show each other's choice.
    tempo.resize(40, 24);
    testing::Press(&tempo, {3, 18});
    QApplication::processEvents();
    EXPECT_EQ(doc.m_nTempoIndex, 0);
    EXPECT_TRUE(frame.Action(ID_TEMPO_05)->isChecked());
    EXPECT_FALSE(frame.Action(ID_TEMPO_10)->isChecked());
    frame.Action(ID_TEMPO_15)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(doc.m_nTempoIndex, 3);
    EXPECT_EQ(tempo.TempoIndex(), 3);
    EXPECT_TRUE(frame.Action(ID_TEMPO_15)->isChecked());

    // Without a song only Device Reset and the tempo stay available; closing resets the factor.
    frame.SendCommand(ID_FILE_NEW);
    ExpectStates(frame, {{ID_REWIND, {false, false}}, {ID_PLAY, {false, false}}, {ID_STOP, {false, true}},
                         {ID_FAST_FORWARD, {false, false}}, {ID_LOOP, {false, false}}, {ID_DEVICE_RESET, {true, false}}},
                 "no song");
    EXPECT_EQ(doc.m_nTempoIndex, 2);
    EXPECT_EQ(tempo.TempoIndex(), 2);
    EXPECT_TRUE(frame.Action(ID_TEMPO_15)->isEnabled());
    app.ExitInstance();
}

TEST_F(AppTest, ASequencerThatCannotStartGivesOneMessageAndNoPlayback) {
    if (!testing::ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    struct Case {
        const char* name;
        std::string program;
    };
    const Case cases[] = {
        {"missing program", dir.filePath("no-such-sequencer").toStdString()},
        {"relative path", "qv21seq"},
        {"ends without a hello", "/bin/true"},
    };
    for (const Case& c : cases) {
        ResetSettingsDefaults();
        options.seqProgram = c.program;
        BoxCloser closer;
        CQV130App app(options);
        ASSERT_TRUE(app.InitInstance(Args(song))) << c.name;
        EXPECT_EQ(closer.closed, 1) << c.name << ": message 257 once";
        EXPECT_FALSE(app.Sequencer()->IsRunning()) << c.name;
        EXPECT_TRUE(app.StartupFinished()) << c.name;
        EXPECT_TRUE(app.Document()->m_bSongPresent) << c.name;
        CMainFrame& frame = *app.Frame();
        // Nothing plays, but the song pointer and the loop flag still move.
        ExpectStates(frame, {{ID_REWIND, {false, false}}, {ID_PLAY, {false, false}}, {ID_STOP, {true, true}},
                             {ID_FAST_FORWARD, {true, false}}, {ID_LOOP, {true, false}},
                             {ID_DEVICE_RESET, {false, false}}},
                     c.name);
        frame.Action(ID_FAST_FORWARD)->trigger();
        EXPECT_EQ(app.Document()->m_nSongPtr, 480) << c.name;
        EXPECT_TRUE(frame.Action(ID_EDIT_COPY)->isEnabled()) << c.name << ": the editor works on";
        frame.SendCommand(ID_PLAY);
        frame.SendCommand(ID_TEMPO_20);
        QTest::qWait(50);
        EXPECT_FALSE(app.Document()->m_bPlaying) << c.name;
        EXPECT_EQ(app.Document()->m_nTempoIndex, 4) << c.name;
        EXPECT_EQ(closer.closed, 1) << c.name << ": nothing further";
        app.ExitInstance();
    }
}

TEST_F(AppTest, ASequencerThatDiesEndsPlaybackWithOneMessage) {
    if (!testing::ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    BoxCloser closer;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    CMainFrame& frame = *app.Frame();
    CQV130Doc& doc = *app.Document();
    frame.SendCommand(ID_PLAY);
    ASSERT_TRUE(doc.m_bPlaying);
    ASSERT_EQ(::kill(app.Sequencer()->ChildPid(), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return closer.closed == 1; }, 10000));
    EXPECT_FALSE(doc.m_bPlaying);
    EXPECT_FALSE(app.Sequencer()->IsRunning());
    // Play and Device Reset stay at hand: they start a new sequencer. Stop shows it stopped.
    ExpectStates(frame, {{ID_PLAY, {true, false}}, {ID_STOP, {true, true}}, {ID_DEVICE_RESET, {true, false}}},
                 "sequencer gone");
    QTest::qWait(300);
    EXPECT_EQ(closer.closed, 1) << "one message only";
    app.ExitInstance();
}

TEST_F(AppTest, AfterTheSequencerDiedPlayAndDeviceResetStartANewOne) {
    if (!testing::ReaderReadsTinySong()) GTEST_SKIP() << "no file reader in this build";
    // A copy of the sequencer that the test can take away.
    const QString program = dir.filePath("qv21seq");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SEQ_PROGRAM), program));
    options.seqProgram = program.toStdString();
    BoxCloser closer;
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(song)));
    CMainFrame& frame = *app.Frame();
    CQV130Doc& doc = *app.Document();
    CSeqLink& seq = *app.Sequencer();
    frame.SendCommand(ID_TEMPO_15);
    frame.SendCommand(ID_PLAY);
    ASSERT_TRUE(doc.m_bPlaying);
    const pid_t firstPid = seq.ChildPid();
    ASSERT_EQ(::kill(firstPid, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return closer.closed == 1; }, 10000));
    EXPECT_TRUE(frame.Action(ID_MIDI_DEVICE)->isEnabled()) << "its OK starts a new sequencer too";

    // The user moves the pointer while no sequencer runs; the Play that starts one begins there.
    ExpectStates(frame, {{ID_STOP, {true, true}}, {ID_FAST_FORWARD, {true, false}}, {ID_LOOP, {true, false}}},
                 "sequencer gone");
    frame.Action(ID_FAST_FORWARD)->trigger();
    EXPECT_EQ(doc.m_nSongPtr, 480);
    ExpectStates(frame, {{ID_REWIND, {true, false}}, {ID_FAST_FORWARD, {false, false}}}, "moved to the end");
    doc.SetSelection(120, 240);
    frame.Action(ID_REWIND)->trigger();
    EXPECT_EQ(doc.m_nSongPtr, 240);
    frame.Action(ID_STOP)->trigger();
    EXPECT_FALSE(doc.m_bPlaying);
    EXPECT_EQ(doc.m_nSongPtr, 240);

    // Play: a new sequencer, given the song again, plays it from where the pointer is.
    frame.SendCommand(ID_PLAY);
    EXPECT_EQ(doc.m_nSongPtr, 240);
    EXPECT_TRUE(seq.IsRunning());
    EXPECT_NE(seq.ChildPid(), firstPid);
    EXPECT_TRUE(doc.m_bPlaying);
    EXPECT_FALSE(doc.m_bResend) << "the song was uploaded to the new sequencer";
    EXPECT_EQ(closer.closed, 1);
    ExpectStates(frame, {{ID_PLAY, {true, true}}, {ID_STOP, {true, false}}, {ID_DEVICE_RESET, {true, false}}},
                 "playing again");

    // Its loss is reported as the first one was.
    ASSERT_EQ(::kill(seq.ChildPid(), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return closer.closed == 2; }, 10000));
    EXPECT_FALSE(doc.m_bPlaying);

    // Device Reset with the program gone: "Can't load QV30 Sequencer", and it may be tried again.
    ASSERT_TRUE(QFile::remove(program));
    frame.SendCommand(ID_DEVICE_RESET);
    EXPECT_TRUE(WaitFor([&] { return closer.closed == 3; }, 15000)) << "the failed start was not told";
    EXPECT_FALSE(seq.IsRunning());
    ExpectStates(frame, {{ID_PLAY, {true, false}}, {ID_DEVICE_RESET, {true, false}}}, "start failed");

    // Device Reset with the program back: a sequencer runs, playback can start.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SEQ_PROGRAM), program));
    frame.SendCommand(ID_DEVICE_RESET);
    EXPECT_TRUE(seq.IsRunning());
    EXPECT_EQ(closer.closed, 3);
    EXPECT_TRUE(doc.m_bResend) << "the next Play sends the song";
    frame.SendCommand(ID_PLAY);
    EXPECT_TRUE(doc.m_bPlaying);
    EXPECT_FALSE(doc.m_bResend);
    app.ExitInstance();
}

TEST_F(AppTest, ADeviceErrorShowsOneBoxThatDoesNotBlock) {
    // A device index that names no device: the sequencer runs on, reporting the open error.
    {
        QSettings ini(options.settingsFile, QSettings::IniFormat);
        ini.setValue("Options/MidiDev", 99);
    }
    options.seqArgs = {"--virtual-clock"};
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(QString())));
    CMainFrame& frame = *app.Frame();
    ASSERT_TRUE(WaitFor([&] { return frame.DeviceErrorBox() != nullptr; }, 10000));
    QMessageBox* box = frame.DeviceErrorBox();
    EXPECT_EQ(box->text(), QString::fromUtf8(MidiErrorText(kMidiErrNoDevice)));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(app.Sequencer()->IsRunning()) << "a device error leaves the sequencer up";

    // Further reports while it is up add no box; a report of another kind is ignored.
    frame.OnSequencerNotify(3, kMidiErrWriteFailed);
    frame.OnSequencerNotify(5, 0);
    QApplication::processEvents();
    EXPECT_EQ(frame.findChildren<QMessageBox*>().size(), 1);
    EXPECT_EQ(box->text(), QString::fromUtf8(MidiErrorText(kMidiErrNoDevice)));

    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return frame.DeviceErrorBox() == nullptr; }, 5000));
    frame.OnSequencerNotify(3, kMidiErrWriteFailed);
    ASSERT_NE(frame.DeviceErrorBox(), nullptr) << "the next error after the box closed is shown";
    EXPECT_EQ(frame.DeviceErrorBox()->text(), QString::fromUtf8(MidiErrorText(kMidiErrWriteFailed)));
    frame.close();
    app.ExitInstance();
}

// No sound device and a file that cannot be read: the device error and the import error come one
// after the other, never one over the other's text.
TEST_F(AppTest, BoxesAtStartUpComeOneAfterTheOther) {
    {
        QSettings ini(options.settingsFile, QSettings::IniFormat);
        ini.setValue("Options/MidiDev", 99);
    }
    options.seqArgs = {"--virtual-clock"};
    const QString bad = dir.filePath("bad.mid");
    ASSERT_TRUE(testing::WriteFile(bad, "MThd and then nothing sensible"));
    int most = 0, polls = 0;
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        int shown = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++shown;
        most = std::max(most, shown);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (!texts.contains(box->text())) texts << box->text(), polls = 0;
        // Long enough up for a second box to land on it.
        if (++polls > 10) box->done(QMessageBox::Ok);
    });
    poll.start(20);
    CQV130App app(options);
    ASSERT_TRUE(app.InitInstance(Args(bad)));
    EXPECT_TRUE(WaitFor([&] { return texts.size() >= 2 && !app.Frame()->DeviceErrorBox(); }, 10000))
        << texts.join(" / ").toStdString();
    poll.stop();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(MidiErrorText(kMidiErrNoDevice)))) << texts.join(" / ").toStdString();
    EXPECT_EQ(most, 1) << "two boxes were up at once";
    app.Frame()->close();
    app.ExitInstance();
}

}  // namespace
}  // namespace qv
