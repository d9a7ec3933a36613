#pragma once
// Where the player's MIDI goes: a synthesizer, a port of the system, or a recording.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::seq {

class IMidiOutput {
public:
    virtual ~IMidiOutput() = default;
    // One whole message (a short message, or a SysEx from 0xF0 to 0xF7) due at timeUs on the
    // player's clock. The player calls it at that time or as soon after as it can, so an output
    // may place it exactly by the stamp.
    virtual void Send(const uint8_t* msg, size_t n, int64_t timeUs) = 0;
    // Non-zero once the device has failed while in use (a MidiError code); the player reports it.
    virtual int TakeError() { return 0; }
    // The player has nothing due (stopped or at the end): a moment for slow work such as writing.
    virtual void Idle() {}
    // Returns once everything sent so far has left for its destination. Called from a thread
    // other than the player's (before a stop is answered, for instance); it may wait.
    virtual void Drain() {}
};

// Plays nothing: used when no device could be opened, so the program still runs.
class NullOutput : public IMidiOutput {
public:
    void Send(const uint8_t*, size_t, int64_t) override {}
};

}  // namespace qv::seq
