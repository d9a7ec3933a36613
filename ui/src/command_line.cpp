/*
 * Splits the program's arguments into the splash switch, one file to open and the rest, which are
 * kept as ignored.
 */
#include "ui/command_line.h"

namespace qv {

// Before "--" a lone "-" is not an option and may become the file, and after "--" even "-x" can;
// {"-v","a","b"} gives the file "a" and ignores "-v" and "b".
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    bool optionsEnded = false;
    for (const std::string& a : args) {
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--no-splash" || a == "-nosplash" || a == "/nosplash")) {
            cl.showSplash = false;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            cl.ignored.push_back(a);
        } else if (cl.file.empty()) {
            cl.file = a;
        } else {
            cl.ignored.push_back(a);
        }
    }
    return cl;
}

}  // namespace qv
