#pragma once
// An output that writes down what it plays: each event with the time it was due and the time it
// was actually sent, in memory or, when given a path, one line per event in a file, written as it
// plays and flushed whenever the player is idle and at the end:
//   <due us> <sent us> <hex bytes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sequencer/midi_output.h"

namespace qv::seq {

struct RecordedEvent {
    int64_t due;
    int64_t sent;
    std::vector<uint8_t> bytes;
};

class RecordingOutput : public IMidiOutput {
public:
    // now: the player's clock; path: file to append to, empty for memory only.
    explicit RecordingOutput(std::function<int64_t()> now, const std::string& path = {});
    ~RecordingOutput() override;
    bool Opened() const { return m_path.empty() || m_file; }
    void Send(const uint8_t* msg, size_t n, int64_t timeUs) override;
    // The file is flushed here.
    void Idle() override;
    // What a recording to memory holds.
    const std::vector<RecordedEvent>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }

private:
    std::function<int64_t()> m_now;
    std::string m_path;
    FILE* m_file = nullptr;
    std::vector<RecordedEvent> m_events;
};

// Reads a recording file back; lines that do not parse are skipped.
std::vector<RecordedEvent> ReadRecording(const std::string& path);

}  // namespace qv::seq
