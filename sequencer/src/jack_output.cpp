// A JACK MIDI output port. The player hands over each event with its due time; the process
// callback places it at the matching frame two periods later, so the spacing of events is kept to
// the frame whatever the player thread's wake-up jitter.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midierrors.h"
#include "sequencer/outputs.h"

namespace qv::seq {

namespace {
struct EventHead {
    jack_time_t due;  // on JACK's clock, latency added
    uint32_t size;
};
constexpr size_t kRingBytes = 1 << 20;
constexpr uint32_t kMaxEventBytes = 1 << 16;

void Quiet(const char*) {}

int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class JackOutput;

// Every JACK output of the process, so that a dead client can be closed before a new one opens:
// the JACK library keeps one view of the server for all clients of a process, and a client opened
// while a dead one is still open shares that view of the old server and is soon dropped by the
// new one.
std::mutex g_outputsMutex;
std::vector<JackOutput*> g_outputs;

class JackOutput : public IMidiOutput {
public:
    JackOutput() {
        std::lock_guard lock(g_outputsMutex);
        g_outputs.push_back(this);
    }
    ~JackOutput() override {
        {
            std::lock_guard lock(g_outputsMutex);
            g_outputs.erase(std::remove(g_outputs.begin(), g_outputs.end(), this), g_outputs.end());
        }
        CloseClient();
        if (m_ring) jack_ringbuffer_free(m_ring);
    }

    // After the server has gone, the client is closed without a word to the server: deactivating
    // a dead client can crash inside the library. Send does nothing once the client is lost, so
    // the player may still hold this output.
    void CloseClient() {
        if (!m_client) return;
        if (m_lost) WaitForShutdownThread();
        else jack_deactivate(m_client);
        jack_client_close(m_client);
        m_client = nullptr;
    }
    bool Lost() const { return m_lost; }

    int Open() {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
        jack_status_t status;
        m_client = jack_client_open("qv21seq", JackNoStartServer, &status);
        if (!m_client) return kMidiErrNoServer;
        m_port = jack_port_register(m_client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_ring = jack_ringbuffer_create(kRingBytes);
        if (!m_port || !m_ring) return kMidiErrOpenFailed;
        // Neither the player nor the process callback may fault a page in.
        jack_ringbuffer_mlock(m_ring);
        // With one period, an event due just after a cycle starts had to be written before that
        // cycle ran: a player waking even slightly late pushed it a whole period late. The second
        // period is the player's margin.
        m_latencyUs = jack_time_t(2.0 * jack_get_buffer_size(m_client) * 1e6 / jack_get_sample_rate(m_client));
        jack_set_process_callback(m_client, Process, this);
        jack_on_shutdown(m_client, Shutdown, this);
        if (jack_activate(m_client) != 0) return kMidiErrOpenFailed;
        // Sound at once where the machine has a MIDI synthesizer or interface on JACK.
        if (const char** ports =
                jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsPhysical)) {
            for (const char** p = ports; *p; ++p) jack_connect(m_client, jack_port_name(m_port), *p);
            jack_free(ports);
        }
        return kMidiErrNone;
    }

    void Send(const uint8_t* msg, size_t n, int64_t timeUs) override {
        if (m_lost || n == 0 || n > kMaxEventBytes) return;
        // The player's clock and JACK's may differ by an offset; sample it next to the stamp.
        int64_t offset = int64_t(jack_get_time()) - SteadyUs();
        int64_t due = timeUs + offset + int64_t(m_latencyUs);
        EventHead h{jack_time_t(due < 0 ? 0 : due), uint32_t(n)};
        if (jack_ringbuffer_write_space(m_ring) < sizeof h + n) {
            m_error = kMidiErrWriteFailed;
            return;
        }
        // The process callback takes a head only once its bytes are in as well.
        jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(&h), sizeof h);
        jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(msg), n);
    }

    int TakeError() override { return m_error.exchange(0); }

private:
    static int Process(jack_nframes_t nframes, void* arg) {
        auto* self = static_cast<JackOutput*>(arg);
        void* buf = jack_port_get_buffer(self->m_port, nframes);
        jack_midi_clear_buffer(buf);
        jack_nframes_t start = jack_last_frame_time(self->m_client);
        jack_nframes_t last = 0;
        uint8_t data[kMaxEventBytes];
        for (;;) {
            EventHead h;
            if (jack_ringbuffer_peek(self->m_ring, reinterpret_cast<char*>(&h), sizeof h) < sizeof h) break;
            if (jack_ringbuffer_read_space(self->m_ring) < sizeof h + h.size) break;
            jack_nframes_t frame = jack_time_to_frames(self->m_client, h.due);
            int32_t off = int32_t(frame - start);
            if (off >= int32_t(nframes)) break;  // due in a later period
            if (off < 0) off = 0;                // late: as early as this period allows
            if (jack_nframes_t(off) < last) off = int32_t(last);
            jack_ringbuffer_read_advance(self->m_ring, sizeof h);
            jack_ringbuffer_read(self->m_ring, reinterpret_cast<char*>(data), h.size);
            if (jack_midi_event_write(buf, jack_nframes_t(off), data, h.size) != 0) self->m_error = kMidiErrWriteFailed;
            last = jack_nframes_t(off);
        }
        return 0;
    }

    static void Shutdown(void* arg) {
        auto* self = static_cast<JackOutput*>(arg);
        self->m_shutdownTid = gettid();
        self->m_error = kMidiErrDeviceLost;
        self->m_lost = true;
    }

    // The library's thread that told of the shutdown still uses the client after telling, and
    // nothing joins it before the client is freed: wait for it to end first.
    void WaitForShutdownThread() const {
        const std::string task = "/proc/self/task/" + std::to_string(m_shutdownTid.load());
        for (int i = 0; i < 200 && access(task.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    jack_ringbuffer_t* m_ring = nullptr;
    jack_time_t m_latencyUs = 0;
    std::atomic<pid_t> m_shutdownTid{0};
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_error{0};
};
}  // namespace

void CloseLostJackClients() {
    std::lock_guard lock(g_outputsMutex);
    for (JackOutput* out : g_outputs)
        if (out->Lost()) out->CloseClient();
}

std::unique_ptr<IMidiOutput> OpenJackOutput(int* error) {
    CloseLostJackClients();
    auto out = std::make_unique<JackOutput>();
    *error = out->Open();
    if (*error != kMidiErrNone) return nullptr;
    return out;
}

}  // namespace qv::seq
