#pragma once
// A private JACK server on its dummy driver, started and ended by a test, and a client that writes
// down every MIDI event arriving at its input with the frame it arrived at.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/mididevices.h"

extern char** environ;

namespace qv::seq::testing {

class JackServer {
public:
    static constexpr int kRate = 48000;
    // Starts jackd under a name of its own and points this process (and its children) at it. With
    // real-time priority where the system grants it, as a JACK set up for music runs; a server that
    // cannot have it runs without.
    bool Start() {
        static int started = 0;
        m_name = "qvtest" + std::to_string(getpid()) + "-" + std::to_string(++started);
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        return Spawn(true) || Spawn(false);
    }
    bool Realtime() const { return m_realtime; }
    // Ends the server as a user does, its clients still connected.
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    // The same server again, under the name its clients know.
    bool Restart() {
        Stop();
        return Spawn(m_realtime) || Spawn(false);
    }
    ~JackServer() {
        Stop();
        unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    bool Spawn(bool realtime) {
        // Synchronous: each cycle waits for every client, so a client that a loaded machine runs
        // late is not skipped and its events are not lost to the receiver.
        std::vector<std::string> args = {"jackd", "-n", m_name, realtime ? "--realtime" : "--no-realtime", "--sync",
                                         "-d", "dummy", "-r", std::to_string(kRate), "-p", "256"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&m_pid, "jackd", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        m_realtime = realtime;
        for (int i = 0; i < 200; ++i) {
            if (JackServerRunning()) return true;
            int status;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) break;  // gave up, on real-time perhaps
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        return false;
    }

    std::string m_name;
    pid_t m_pid = -1;
    bool m_realtime = false;
};

struct ArrivedEvent {
    jack_nframes_t frame;
    jack_time_t us;  // JACK's estimate of when that frame is heard
    uint8_t bytes[3];
    uint8_t size;
};

class JackReceiver {
public:
    bool Open() {
        jack_status_t st;
        m_client = jack_client_open("qvreceiver", JackNoStartServer, &st);
        if (!m_client) return false;
        m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, Process, this);
        return m_port && jack_activate(m_client) == 0;
    }
    // Connects the sequencer's port once it exists. The port is registered before its client is
    // activated, and a connection to it is refused until then, so refusals are retried.
    bool ConnectFrom(const char* port, int timeoutMs) {
        for (int t = 0; t < timeoutMs; t += 20) {
            if (jack_port_by_name(m_client, port)) {
                int rc = jack_connect(m_client, port, jack_port_name(m_port));
                if (rc == 0 || rc == EEXIST) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool HasPort(const char* port) const { return jack_port_by_name(m_client, port) != nullptr; }
    ~JackReceiver() {
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }
    std::vector<ArrivedEvent> Events() const {
        size_t n = m_count.load(std::memory_order_acquire);
        std::vector<ArrivedEvent> out(n);
        std::copy_n(m_events.begin(), n, out.begin());
        return out;
    }
    void Clear() { m_count = 0; }

private:
    static int Process(jack_nframes_t nframes, void* arg) {
        auto* self = static_cast<JackReceiver*>(arg);
        void* buf = jack_port_get_buffer(self->m_port, nframes);
        jack_nframes_t start = jack_last_frame_time(self->m_client);
        uint32_t n = jack_midi_get_event_count(buf);
        for (uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buf, i) != 0) continue;
            size_t k = self->m_count.load(std::memory_order_relaxed);
            if (k >= self->m_events.size()) break;
            ArrivedEvent& a = self->m_events[k];
            a.frame = start + ev.time;
            a.us = jack_frames_to_time(self->m_client, a.frame);
            a.size = uint8_t(ev.size < 3 ? ev.size : 3);
            for (int b = 0; b < a.size; ++b) a.bytes[b] = ev.buffer[b];
            self->m_count.store(k + 1, std::memory_order_release);
        }
        return 0;
    }
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::array<ArrivedEvent, 1 << 16> m_events{};
    std::atomic<size_t> m_count{0};
};

// Index of the JACK output in the shared device list, -1 when there is none.
inline int JackDeviceIndex() {
    auto devices = MidiOutputDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].kind == MidiDeviceKind::Jack) return int(i);
    return -1;
}

}  // namespace qv::seq::testing
