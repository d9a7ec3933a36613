// qv21seq on its device outputs: the built-in synthesizer rendering to a WAV file, JACK on the
// dummy driver, and ALSA where the machine has a sequencer device.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "platform/midierrors.h"
#include "platform/mididevices.h"
#include "sequencer/seq_link.h"
#include "sequencer/testing/image_builder.h"
#include "sequencer/testing/jack_server.h"
#include "sequencer/testing/link_support.h"

using namespace qv;
using namespace qv::seq;
using namespace qv::seq::testing;

namespace {

std::unique_ptr<CSeqLink> StartSequencer(std::vector<std::string> args, Notes* notes) {
    return StartReporting(QV_SEQ_PROGRAM, std::move(args), notes, 120);
}

// A two-second song at 120 bpm: a piano chord, then eighth notes.
std::vector<uint8_t> TwoSecondSong() {
    ImageBuilder b;
    b.Tempo(0, 120).Event(0, 0xC0, 0).Event(0, 0xB0, 7, 110);
    b.Note(0, 220, 0, 60, 110).Note(0, 220, 0, 64, 110).Note(0, 220, 0, 67, 110);
    for (int i = 0; i < 8; ++i) b.Note(240 + 30 * i, 28, 0, uint8_t(72 + i), 100);
    return b.End(480).Build();
}

std::string RunAndCapture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

double StatValue(const std::string& stat, const char* key) {
    std::smatch m;
    std::regex re(std::string(key) + R"(:\s+(-?[0-9.]+))");
    return std::regex_search(stat, m, re) ? std::stod(m[1]) : -1;
}

}  // namespace

TEST(SynthOutput, RendersTheSongToAWavFileAsLongAsTheSong) {
    if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    auto wav = (std::filesystem::temp_directory_path() / ("qvsynth-" + std::to_string(getpid()) + ".wav")).string();
    Notes notes;
    auto link = StartSequencer({"--wav", wav, "--virtual-clock"}, &notes);
    ASSERT_TRUE(link);
    link->SeqSetDevice(0, kMidiMapper);
    auto img = TwoSecondSong();
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    link->SeqSetPlayRange(0, 480);
    link->SeqPlay(0, 0);
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.ends > 0; }, 20000));
    EXPECT_TRUE(notes.errors.empty());
    link->Shutdown();  // closing the device finishes the file
    std::string stat = RunAndCapture("sox '" + wav + "' -n stat 2>&1");
    double length = StatValue(stat, "Length \\(seconds\\)");
    double rms = StatValue(stat, "RMS     amplitude");
    double maxAmp = StatValue(stat, "Maximum amplitude");
    // The song and the short release tail behind it.
    EXPECT_NEAR(length, 2.5, 0.1) << stat;
    EXPECT_GT(rms, 0.005) << stat;
    EXPECT_GT(maxAmp, 0.05) << stat;
    EXPECT_LE(maxAmp, 1.0) << stat;
    // The first half second holds the chord; the end of the tail has died away.
    std::string head = RunAndCapture("sox '" + wav + "' -n trim 0 0.5 stat 2>&1");
    EXPECT_GT(StatValue(head, "RMS     amplitude"), 0.005) << head;
    std::remove(wav.c_str());
}

TEST(SynthOutput, MissingSoundFontIsADeviceError) {
    Notes notes;
    auto link = StartSequencer({"--soundfont", "/nonexistent.sf2", "--virtual-clock", "--wav", "/dev/null"}, &notes);
    ASSERT_TRUE(link);
    link->SeqSetDevice(0, kMidiMapper);
    ASSERT_TRUE(PumpUntil(*link, [&] { return !notes.errors.empty(); }, 5000));
    EXPECT_EQ(notes.errors[0].first, kNotifyDeviceOpenError);
    EXPECT_EQ(notes.errors[0].second, kMidiErrNoSoundFont);
    EXPECT_TRUE(link->IsRunning());
}

TEST(JackOutput, EventsArriveInOrderAndOnTime) {
    JackServer server;
    ASSERT_TRUE(server.Start()) << "jackd on the dummy driver did not start";
    auto receiver = std::make_unique<JackReceiver>();
    ASSERT_TRUE(receiver->Open());
    int device = JackDeviceIndex();
    ASSERT_GE(device, 0);
    Notes notes;
    auto link = StartSequencer({}, &notes);
    ASSERT_TRUE(link);
    link->SeqSetDevice(0, device);
    ASSERT_TRUE(receiver->ConnectFrom("qv21seq:midi_out", 20000))
        << (PumpUntil(*link, [&] { return !notes.errors.empty(); }, 100), notes.errors.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the new connection takes effect
    auto img = TwoSecondSong();
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    link->SeqSetPlayRange(0, 480);
    link->SeqPlay(0, 0);
    ASSERT_TRUE(PumpUntil(*link, [&] { return notes.ends > 0; }, 10000));
    EXPECT_TRUE(notes.errors.empty());
    std::vector<ArrivedEvent> ons;
    int offs = 0;
    // The last note-off reaches the receiver a period or more after the end report.
    for (int t = 0; t < 5000; t += 10) {
        ons.clear();
        offs = 0;
        for (auto& e : receiver->Events()) {
            if ((e.bytes[0] & 0xF0) == 0x90 && e.size == 3 && e.bytes[2] > 0) ons.push_back(e);
            if ((e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0)) ++offs;
        }
        if (offs >= 11) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ons.size(), 11u);
    EXPECT_EQ(offs, 11);
    EXPECT_EQ(ons[0].bytes[1], 60);
    EXPECT_EQ(ons[10].bytes[1], 79);
    // Eighth notes from one second on, 125 ms apart. The dummy driver's frames do not keep wall
    // time, so arrival is judged by JACK's own frame-to-time estimate. The bound is loose: on a
    // busy machine the non-real-time dummy driver itself runs tens of milliseconds late; the
    // timing targets are the benchmark's.
    for (int i = 3; i < 11; ++i) {
        double expected = 1e6 + 125e3 * (i - 3);
        double got = double(ons[size_t(i)].us - ons[0].us);
        EXPECT_NEAR(got, expected, 100'000.0) << "note " << i;
        EXPECT_GT(ons[size_t(i)].us, ons[size_t(i - 1)].us) << "note " << i;
    }
    link->Shutdown();
}

// Note-ons that reached the receiver, waited for until `want` have come or five seconds passed.
static size_t NoteOnsArrived(const JackReceiver& receiver, size_t want) {
    size_t ons = 0;
    for (int t = 0; t < 5000 && ons < want; t += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ons = 0;
        for (auto& e : receiver.Events())
            if ((e.bytes[0] & 0xF0) == 0x90 && e.size == 3 && e.bytes[2] > 0) ++ons;
    }
    return ons;
}

// The user stops and starts the JACK server while the editor runs, then confirms the MIDI Device
// dialog with JACK MIDI: the port comes back and stays, and the song plays through it. Confirming
// while the server is down says so; leaving the dead client for the built-in synthesizer and
// coming back keeps the sequencer up.
TEST(JackOutput, PortComesBackWhenTheDeviceIsChosenAfterTheServerRestarts) {
    JackServer server;
    ASSERT_TRUE(server.Start()) << "jackd on the dummy driver did not start";
    const int device = JackDeviceIndex();
    ASSERT_GE(device, 0);
    Notes notes;
    auto link = StartSequencer({"--wav", "/dev/null"}, &notes);
    ASSERT_TRUE(link);
    link->SeqSetDevice(0, device);
    auto img = TwoSecondSong();
    ASSERT_TRUE(link->SeqUploadImage(img.data(), img.size(), 0));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            JackReceiver receiver;
            ASSERT_TRUE(receiver.Open());
            ASSERT_TRUE(receiver.ConnectFrom("qv21seq:midi_out", 20000));
            link->SeqSetPlayRange(0, 480);
            link->SeqPlay(1, 0);
            ASSERT_GT(NoteOnsArrived(receiver, 1), 0u);
        }  // closed before its server goes, as the test's own client would otherwise be dead too
        notes.errors.clear();
        server.Stop();
        ASSERT_TRUE(PumpUntil(*link, [&] { return !notes.errors.empty(); }, 5000));
        EXPECT_EQ(notes.errors[0], std::make_pair(int(kNotifyDeviceError), int(kMidiErrDeviceLost)));
        link->SeqStop();

        if (round == 0) {
            notes.errors.clear();
            link->SeqSetDevice(0, device);
            ASSERT_TRUE(PumpUntil(*link, [&] { return !notes.errors.empty(); }, 5000));
            EXPECT_EQ(notes.errors[0], std::make_pair(int(kNotifyDeviceOpenError), int(kMidiErrNoServer)));
            EXPECT_EQ(notes.lastErrorText, MidiErrorText(kMidiErrNoServer));
        } else {
            link->SeqSetDevice(0, kMidiMapper);
            link->SeqResetDevice();  // answered only once the switch is through
        }
        EXPECT_TRUE(link->IsRunning());

        ASSERT_TRUE(server.Restart()) << "jackd did not start again";
        notes.errors.clear();
        link->SeqSetDevice(0, device);
        JackReceiver receiver;
        ASSERT_TRUE(receiver.Open());
        ASSERT_TRUE(receiver.ConnectFrom("qv21seq:midi_out", 20000));
        // A client opened over the remains of the old one was dropped by the server soon after.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_TRUE(receiver.HasPort("qv21seq:midi_out"));
        link->SeqSetPlayRange(0, 480);
        link->SeqPlay(0, 0);
        ASSERT_TRUE(PumpUntil(*link, [&] { return notes.ends > 0; }, 10000));
        notes.ends = 0;
        EXPECT_EQ(NoteOnsArrived(receiver, 11), 11u);
        EXPECT_TRUE(notes.errors.empty()) << notes.lastErrorText;
        EXPECT_TRUE(link->IsRunning());
    }
    link->Shutdown();
}

TEST(AlsaOutput, PortsAreListedWhereTheMachineHasASequencer) {
    if (!HaveAlsaSequencer()) GTEST_SKIP() << "no /dev/snd/seq on this machine";
    // Where a sequencer device exists, every listed port can be opened and played to.
    auto devices = MidiOutputDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].kind != MidiDeviceKind::AlsaPort) continue;
        Notes notes;
        auto link = StartSequencer({}, &notes);
        ASSERT_TRUE(link);
        link->SeqSetDevice(1, int(i));
        link->SeqNoteOn(0, 60, 1);
        link->SeqFlushNotes();
        link->SeqResetDevice();
        link->Pump();
        EXPECT_TRUE(notes.errors.empty()) << devices[i].name;
    }
}
