#pragma once
// The program's command line: an optional MIDI file to open and --no-splash.
#include <string>
#include <vector>

namespace qv {

struct CommandLine {
    std::string file;       // empty: start with an empty document
    bool showSplash = true;
    std::vector<std::string> ignored;  // options we do not know, kept for a warning
};

// args excludes the program name. The first plain argument is the file; "--" ends the options so a
// file whose name starts with '-' can still be given.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace qv
