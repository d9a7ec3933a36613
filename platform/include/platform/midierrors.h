#pragma once
// Error codes of the MIDI outputs, as the sequencer reports them, with the texts the editor shows.
namespace qv {

enum MidiError : int {
    kMidiErrNone = 0,
    kMidiErrNoDevice = 1,
    kMidiErrOpenFailed = 2,
    kMidiErrNoSoundFont = 3,
    kMidiErrNoAudio = 4,
    kMidiErrNoServer = 5,
    kMidiErrDeviceLost = 6,
    kMidiErrWriteFailed = 7,
};

// Text for a code, at most 255 characters; unknown codes get a generic text.
const char* MidiErrorText(int code);

}  // namespace qv
