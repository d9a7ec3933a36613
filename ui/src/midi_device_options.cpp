/*
 * Reads and applies MIDI device options held in globals. CurrentMidiDeviceChoice takes a snapshot
 * of the device, reset and SysEx settings and of the name list files in use. ApplyMidiDeviceChoice
 * writes a choice back: it clamps the SysEx times, passes them to the sequencer link if one
 * exists, saves them under "Options" and reloads each name list whose file changed.
 * ListNameListFiles and FindNoCase help a chooser find the files in a folder.
 */
#include "ui/midi_device_options.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "document/sequencer_link.h"
#include "songmodel/name_list.h"
#include "ui/app_settings.h"
#include "ui/color_options.h"

namespace qv {

namespace {
// With no list loaded, the configured file name stands in for the list's own.
std::string FileOf(const CNameList* list, const std::string& fallback) { return list ? list->FileName() : fallback; }

bool EndsWith(const std::string& s, const std::string& tail) {
    // The strict size check rejects a name that is only the extension; the tail is compared with
    // SameFace.
    return s.size() > tail.size() && SameFace(s.substr(s.size() - tail.size()), tail);
}

// A name list is one file of the program folder; a different name means another file (names are
// case-sensitive here), so the list is read again only then.
bool Replace(CNameList*& list, const std::string& file, bool controllers, const char* defaultFile) {
    // An empty name or the file already loaded leaves the list untouched and reports no
    // replacement.
    if (file.empty() || (list && list->FileName() == file)) return false;
    // The new list is built before the old one is deleted, so a constructor that throws leaves the
    // old list in place.
    auto* fresh = new CNameList(file, controllers, defaultFile);
    delete list;
    list = fresh;
    return true;
}
}  // namespace

MidiDeviceChoice CurrentMidiDeviceChoice() {
    MidiDeviceChoice c;
    c.device = g_nMidiDev;
    c.reset = g_nMidiReset;
    c.sysexReact = g_nSysExReact;
    c.sysexDelay = g_nSysExDelay;
    c.patches = FileOf(g_pPatchNames, g_szPatchesFile);
    c.ctrls = FileOf(g_pCtrlNames, g_szCtrlsFile);
    c.drums = FileOf(g_pDrumNames, g_szDrumsFile);
    return c;
}

std::vector<std::string> ListNameListFiles(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    // readdir returns entries in no set order, which is why the result is sorted at the end.
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (!EndsWith(name, ext)) continue;
        std::string path = folder + "/" + name;
        struct stat st {};
        // Only regular files that this process can read are listed.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0)
            out.push_back(name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the index of the first name SameFace matches, or -1 when none does.
int FindNoCase(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameFace(names[i], name)) return int(i);
    return -1;
}

MidiDeviceResult ApplyMidiDeviceChoice(const MidiDeviceChoice& c, ISettingsStore& s, ISequencerLink* link) {
    g_nMidiDev = c.device;
    // Any nonzero reset flag is stored as 1.
    g_nMidiReset = c.reset ? 1 : 0;
    // Both SysEx times are clamped to 0..kMaxSysExMs before they reach the sequencer or the store.
    g_nSysExReact = std::clamp(c.sysexReact, 0, kMaxSysExMs);
    g_nSysExDelay = std::clamp(c.sysexDelay, 0, kMaxSysExMs);
    // Without a link the values are still stored in the globals and saved.
    if (link) {
        link->SeqSetDevice(g_nMidiReset, g_nMidiDev);
        link->SeqSetSysExReact(g_nSysExReact);
        link->SeqSetSysExDelay(g_nSysExDelay);
    }
    s.WriteInt("Options", "MidiDev", g_nMidiDev);
    s.WriteInt("Options", "Reset", g_nMidiReset);
    s.WriteInt("Options", "SysExReact", g_nSysExReact);
    s.WriteInt("Options", "SysExDelay", g_nSysExDelay);
    MidiDeviceResult r;
    // The file name is saved only when the list was actually replaced, so an empty or unchanged
    // choice leaves the stored name as it was.
    if ((r.ctrlsReplaced = Replace(g_pCtrlNames, c.ctrls, true, "gm.ctl"))) {
        g_szCtrlsFile = c.ctrls;
        s.WriteString("Options", "Controllers", c.ctrls);
    }
    if ((r.patchesReplaced = Replace(g_pPatchNames, c.patches, false, "gm.prg"))) {
        g_szPatchesFile = c.patches;
        s.WriteString("Options", "Patches", c.patches);
    }
    if ((r.drumsReplaced = Replace(g_pDrumNames, c.drums, false, "gmnotes.drm"))) {
        g_szDrumsFile = c.drums;
        s.WriteString("Options", "Drums", c.drums);
    }
    return r;
}

}  // namespace qv
