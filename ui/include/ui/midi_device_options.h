#pragma once
// The MIDI Device command below its dialog: device, reset option, SysEx timing and the three
// name-list files, and what a confirmed choice changes.
#include <string>
#include <vector>

#include "ui/settings_store.h"

namespace qv {

class ISequencerLink;

inline constexpr int kMaxSysExMs = 10000;

struct MidiDeviceChoice {
    int device = -1;  // -1: the built-in synthesizer ("MIDI Mapper")
    int reset = 0;
    int sysexReact = 0;
    int sysexDelay = 0;
    std::string patches, ctrls, drums;  // name-list file names in the program folder
};

MidiDeviceChoice CurrentMidiDeviceChoice();

// The readable regular files of folder whose name ends in ext (".prg"), sorted by name.
std::vector<std::string> ListNameListFiles(const std::string& folder, const std::string& ext);
// The entry equal to name without regard to case, -1 when none.
int FindNoCase(const std::vector<std::string>& names, const std::string& name);

struct MidiDeviceResult {
    bool patchesReplaced = false;
    bool ctrlsReplaced = false;
    bool drumsReplaced = false;
};

// Takes the choice into the program-wide values, tells the sequencer, writes the settings and
// reads the name lists whose file changed.
MidiDeviceResult ApplyMidiDeviceChoice(const MidiDeviceChoice& c, ISettingsStore& s, ISequencerLink* link);

}  // namespace qv
