/*
 * Records MIDI messages with their due time and the clock time at which they were sent. With an
 * empty path they go into m_events; otherwise an EventWriter over a ring of ringBytes writes them
 * as text lines to a file, and Idle and Drain pass on to that writer. ReadRecording parses such a
 * file back.
 */
#include "sequencer/recording_output.h"

#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/midierrors.h"

namespace qv::seq {

RecordingOutput::RecordingOutput(std::function<int64_t()> now, const std::string& path, size_t ringBytes)
    : m_now(std::move(now)), m_path(path) {
    // With an empty path nothing is opened and Send keeps events in m_events; if fopen fails,
    // m_writer stays null and Send drops every message.
    if (path.empty()) return;
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) return;
    m_writer = std::make_unique<EventWriter>(
        ringBytes,
        [this](int64_t due, int64_t sent, const uint8_t* msg, size_t n) {
            // Three characters and the terminator, so byte 0x90 prints as " 90" and a line reads
            // like "1000 1012 90 3C 64".
            char hex[4];
            std::fprintf(m_file, "%" PRId64 " %" PRId64, due, sent);
            for (size_t i = 0; i < n; ++i) {
                std::snprintf(hex, sizeof hex, " %02X", msg[i]);
                std::fputs(hex, m_file);
            }
            std::fputc('\n', m_file);
        },
        [this] {
            if (std::fflush(m_file) != 0) m_error.store(kMidiErrWriteFailed);
        });
}

RecordingOutput::~RecordingOutput() {
    // The writer goes first, since its callbacks write to m_file.
    m_writer.reset();
    if (m_file) std::fclose(m_file);
}

void RecordingOutput::Send(const uint8_t* msg, size_t n, int64_t timeUs) {
    const int64_t sent = m_now();
    if (m_path.empty()) {
        m_events.push_back({timeUs, sent, std::vector<uint8_t>(msg, msg + n)});
        return;
    }
    // Only the file path drops zero-length messages; the in-memory path above keeps them.
    if (m_writer && n > 0 && !m_writer->Put(timeUs, sent, msg, n)) m_error.store(kMidiErrWriteFailed);
}

void RecordingOutput::Idle() {
    if (m_writer) m_writer->Nudge();
}

void RecordingOutput::Drain() {
    if (m_writer) m_writer->Drain();
}

std::vector<RecordedEvent> ReadRecording(const std::string& path) {
    std::vector<RecordedEvent> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        RecordedEvent e{};
        // A line without two leading integers is skipped. Bytes stop at the first token that is
        // not wholly hex or exceeds 0xFF, and a line left with no bytes is dropped.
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
