#pragma once
// The device outputs; each gives null with *error set (a MidiError code) when it cannot open.
#include <memory>
#include <string>

#include "sequencer/midi_output.h"

namespace qv::seq {

// The built-in synthesizer with a General MIDI sound font; plays through the audio system, or
// renders to wavPath when one is given (stamped times become sample positions).
std::unique_ptr<IMidiOutput> OpenSynthOutput(const std::string& soundFont, const std::string& wavPath, int* error);
// A writable ALSA sequencer port, connected from a port of our own.
std::unique_ptr<IMidiOutput> OpenAlsaOutput(int client, int port, int* error);
// A JACK MIDI output port "qv21seq:midi_out"; events are placed in the period by their stamps.
std::unique_ptr<IMidiOutput> OpenJackOutput(int* error);
// Closes the clients of JACK outputs whose server has gone; before any new client, a probe too.
void CloseLostJackClients();

}  // namespace qv::seq
