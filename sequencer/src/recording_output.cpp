#include "sequencer/recording_output.h"

#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::seq {

RecordingOutput::RecordingOutput(std::function<int64_t()> now, const std::string& path)
    : m_now(std::move(now)), m_path(path) {
    if (!path.empty()) m_file = std::fopen(path.c_str(), "w");
}

RecordingOutput::~RecordingOutput() {
    Idle();
    if (m_file) std::fclose(m_file);
}

void RecordingOutput::Idle() {
    if (m_file) std::fflush(m_file);
}

void RecordingOutput::Send(const uint8_t* msg, size_t n, int64_t timeUs) {
    const int64_t sent = m_now();
    if (m_path.empty()) {
        m_events.push_back({timeUs, sent, std::vector<uint8_t>(msg, msg + n)});
        return;
    }
    if (!m_file) return;
    // Written through the stream's own bounded buffer: a long run must not pile up in memory.
    std::fprintf(m_file, "%" PRId64 " %" PRId64, timeUs, sent);
    for (size_t i = 0; i < n; ++i) std::fprintf(m_file, " %02X", msg[i]);
    std::fputc('\n', m_file);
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
