#pragma once
// Opens the output for a device index: -1 the built-in synthesizer, 0 and up the devices of the
// shared enumeration. Options for tests and rendering replace the device.
#include <functional>
#include <memory>
#include <string>

#include "sequencer/midi_output.h"

namespace qv::seq {

struct OutputOptions {
    std::string recordPath;  // every device becomes a recording to this file
    std::string wavPath;     // the built-in synthesizer renders to this WAV file instead of the speakers
    std::string soundFont;   // in place of the system's General MIDI sound font
};

// Null with *error set (a MidiError code) when the device cannot be opened.
std::unique_ptr<IMidiOutput> OpenOutput(int device, const OutputOptions& opt, std::function<int64_t()> clock,
                                        int* error);

}  // namespace qv::seq
