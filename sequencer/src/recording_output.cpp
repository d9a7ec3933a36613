#include "sequencer/recording_output.h"

#include <time.h>

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/midierrors.h"

namespace qv::seq {

namespace {
constexpr int64_t kWriterPeriodUs = 10'000;  // the file follows the playing at least this closely

int64_t MonotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RecordingOutput::RecordingOutput(std::function<int64_t()> now, const std::string& path, size_t ringBytes)
    : m_now(std::move(now)), m_path(path), m_ring(path.empty() ? 1 : ringBytes) {
    if (path.empty()) return;
    m_file = std::fopen(path.c_str(), "w");
    if (m_file) m_thread = std::thread([this] { Writer(); });
}

RecordingOutput::~RecordingOutput() {
    if (m_thread.joinable()) {
        m_quit.store(true);
        m_wakeWriter.Raise();
        m_thread.join();
    }
    if (m_file) std::fclose(m_file);
}

void RecordingOutput::Send(const uint8_t* msg, size_t n, int64_t timeUs) {
    const int64_t sent = m_now();
    if (m_path.empty()) {
        m_events.push_back({timeUs, sent, std::vector<uint8_t>(msg, msg + n)});
        return;
    }
    if (!m_file || n == 0) return;
    const Head h{timeUs, sent, uint32_t(n)};
    if (sizeof h + n > m_ring.Capacity()) {
        m_error.store(kMidiErrWriteFailed);
        return;
    }
    while (!m_ring.Write(&h, sizeof h, msg, n)) {
        // A whole ring behind: better late than a hole in the recording.
        m_wakeWriter.Raise();
        timespec pause{0, 200'000};
        nanosleep(&pause, nullptr);
    }
    const uint64_t total = m_sentBytes.load(std::memory_order_relaxed) + sizeof h + n;
    m_sentBytes.store(total, std::memory_order_release);
    if (m_ring.ReadSpace() > m_ring.Capacity() / 4) m_wakeWriter.Raise();
}

void RecordingOutput::Idle() {
    if (m_thread.joinable()) m_wakeWriter.Raise();
}

void RecordingOutput::Drain() {
    if (!m_thread.joinable()) return;
    const uint64_t target = m_sentBytes.load(std::memory_order_acquire);
    while (m_savedBytes.load(std::memory_order_acquire) < target) {
        m_wakeWriter.Raise();
        m_written.WaitUntil(MonotonicUs() + kWriterPeriodUs);
    }
}

size_t RecordingOutput::WriteOut() {
    size_t taken = 0;
    std::vector<uint8_t> bytes;
    char line[64];
    for (;;) {
        Head h;
        if (m_ring.ReadSpace() < sizeof h) break;
        m_ring.Peek(&h, sizeof h);
        bytes.resize(sizeof h + h.size);
        m_ring.Peek(bytes.data(), bytes.size());
        m_ring.Skip(bytes.size());
        taken += bytes.size();
        std::fprintf(m_file, "%" PRId64 " %" PRId64, h.due, h.sent);
        for (size_t i = sizeof h; i < bytes.size(); ++i) {
            std::snprintf(line, sizeof line, " %02X", bytes[i]);
            std::fputs(line, m_file);
        }
        std::fputc('\n', m_file);
    }
    if (taken && std::fflush(m_file) != 0) m_error.store(kMidiErrWriteFailed);
    return taken;
}

void RecordingOutput::Writer() {
    uint64_t saved = 0;
    for (;;) {
        const bool quit = m_quit.load();
        // What the player counted as sent is in the ring by now; so it is in the file after this.
        const uint64_t sentBefore = m_sentBytes.load(std::memory_order_acquire);
        saved += WriteOut();
        if (saved < sentBefore) continue;
        m_savedBytes.store(saved, std::memory_order_release);
        m_written.Raise();
        if (quit) break;
        m_wakeWriter.WaitUntil(MonotonicUs() + kWriterPeriodUs);
    }
}

std::vector<RecordedEvent> ReadRecording(const std::string& path) {
    std::vector<RecordedEvent> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        RecordedEvent e{};
        if (!(ls >> e.due >> e.sent)) continue;
        std::string hex;
        while (ls >> hex) {
            char* end = nullptr;
            unsigned long b = std::strtoul(hex.c_str(), &end, 16);
            if (*end || b > 0xFF) break;
            e.bytes.push_back(uint8_t(b));
        }
        if (!e.bytes.empty()) out.push_back(std::move(e));
    }
    return out;
}

}  // namespace qv::seq
