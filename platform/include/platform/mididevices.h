#pragma once
// The MIDI output devices of this machine, in the order the device index counts them. The index
// -1 is always the built-in synthesizer ("MIDI Mapper"); 0 and up are what MidiOutputDevices
// lists. The MIDI Device dialog and the sequencer both use this list, so an index means the same
// device on both sides.
#include <string>
#include <vector>

namespace qv {

enum class MidiDeviceKind { Synth, AlsaPort, Jack };

struct MidiDeviceInfo {
    std::string name;     // shown in the device list
    MidiDeviceKind kind;
    int alsaClient = -1;  // AlsaPort: the destination
    int alsaPort = -1;
};

constexpr int kMidiMapper = -1;
constexpr const char* kMidiMapperName = "MIDI Mapper";

// The writable ALSA sequencer ports (where /dev/snd/seq exists), then a JACK MIDI output when a
// JACK server runs. Never throws; an unreachable system gives an empty list.
std::vector<MidiDeviceInfo> MidiOutputDevices();

// True where the machine has an ALSA sequencer device.
bool HaveAlsaSequencer();
// True when a JACK server answers (without starting one).
bool JackServerRunning();

// The system's General MIDI sound font for the built-in synthesizer; "" when there is none.
std::string DefaultSoundFont();

}  // namespace qv
