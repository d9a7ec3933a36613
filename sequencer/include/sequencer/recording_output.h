#pragma once
// An output that writes down what it plays: each event with the time it was due and the time it
// was actually sent, in memory or, when given a path, one line per event in a file:
//   <due us> <sent us> <hex bytes>
// A file recording is written by a thread of its own: the player only puts the bytes into a ring,
// so that it never waits on the disk or on stdio's lock.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sequencer/event_writer.h"
#include "sequencer/midi_output.h"

namespace qv::seq {

struct RecordedEvent {
    int64_t due;
    int64_t sent;
    std::vector<uint8_t> bytes;
};

class RecordingOutput : public IMidiOutput {
public:
    static constexpr size_t kDefaultRingBytes = 1u << 20;
    // now: the player's clock; path: file to write, empty for memory only; ringBytes: what the
    // player may run ahead of the writer.
    explicit RecordingOutput(std::function<int64_t()> now, const std::string& path = {},
                             size_t ringBytes = kDefaultRingBytes);
    ~RecordingOutput() override;  // what is still in the ring is written first
    bool Opened() const { return m_path.empty() || m_writer; }
    // From one thread at a time. A memory recording grows its list here; a file recording only
    // copies into the ring, and waits for room only when the writer has fallen a whole ring behind.
    void Send(const uint8_t* msg, size_t n, int64_t timeUs) override;
    void Idle() override;
    // Returns once everything sent before the call is in the file.
    void Drain() override;
    int TakeError() override { return m_error.exchange(0); }
    // What a recording to memory holds.
    const std::vector<RecordedEvent>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }

private:
    std::function<int64_t()> m_now;
    std::string m_path;
    FILE* m_file = nullptr;
    std::vector<RecordedEvent> m_events;
    std::atomic<int> m_error{0};
    std::unique_ptr<EventWriter> m_writer;  // last: it stops before the file closes
};

// Reads a recording file back; lines that do not parse are skipped.
std::vector<RecordedEvent> ReadRecording(const std::string& path);

}  // namespace qv::seq
