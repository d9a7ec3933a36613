/*
 * Maps each MidiError code to the fixed text the editor shows; any other value, negative ones
 * included, gets the generic text.
 */
#include "platform/midierrors.h"

namespace qv {

const char* MidiErrorText(int code) {
    switch (code) {
    case kMidiErrNone: return "The operation completed successfully.";
    case kMidiErrNoDevice: return "The specified MIDI output device does not exist.";
    case kMidiErrOpenFailed: return "The MIDI output device could not be opened.";
    case kMidiErrNoSoundFont: return "The built-in synthesizer has no General MIDI sound font.";
    case kMidiErrNoAudio: return "The built-in synthesizer could not reach the audio system.";
    case kMidiErrNoServer: return "No JACK server is running.";
    case kMidiErrDeviceLost: return "The MIDI output device was disconnected.";
    case kMidiErrWriteFailed: return "The MIDI output device did not accept the data.";
    // The returned texts are string literals, valid for the whole run and never freed by the
    // caller.
    default: return "Unknown MIDI output device error.";
    }
}

}  // namespace qv
