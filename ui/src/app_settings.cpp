/*
 * Holds the program-wide settings variables and moves them between these globals and an
 * ISettingsStore. ResetSettingsDefaults fills the defaults during static initialisation.
 * ReadAllSettings then lays the stored State, Options, Colors and pane values over them. Each
 * reader passes a fallback for a missing key, either the current value or a fixed default, and
 * forces a bad value back through a default, a clamp or a mask. WriteShutdownSettings and
 * WriteZoomSettings write parts of the State section back, and colours travel as "r,g,b" text
 * through ReadProfileColor and FormatProfileColor.
 */
#include "ui/app_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "document/doc.h"
#include "songmodel/name_list.h"

namespace qv {

// Key i names the store entry of g_Colors[i], as ReadColorSettings pairs them by index.
const char* const kColorKeys[kColorCount] = {"WndNorm", "TxtNorm", "WndSel", "TxtSel", "Note",  "Note1",
                                             "Phr",     "Vel",     "Exp",    "Mod",    "Pan",   "Wheel",
                                             "Tmp",     "Grid",    "Note2",  "Note3",  "Grid1"};

namespace {
constexpr std::array<int, kPrmColumns> kDefaultPrmHdr = {30, 128, 24, 40, 128, 48, 48};
constexpr int kDefaultFontHeight = 15;
constexpr int kDefaultExpr = 11;
constexpr int kDefaultPhrase = 50;
constexpr int kDefaultGrid1 = 0;
constexpr int kDefaultGrid2 = 8;
const char* const kDefaultPatches = "gm.prg";
const char* const kDefaultCtrls = "gm.ctl";
const char* const kDefaultDrums = "gmnotes.drm";

int InRangeOr(int v, int lo, int hi, int fallback) { return v < lo || v > hi ? fallback : v; }
}  // namespace

// Overwrites the stem's last character with the digit of i, so Numbered("aoBX", 3) gives "aoB3"; i
// must be 0..9 to stay a single digit.
std::string Numbered(const char* stem, int i) {
    std::string k = stem;
    k.back() = char('0' + i);  // the X of "PrmHdrX", "aoBX", "aoVX"
    return k;
}

int g_nHZoom;
int g_nVZoomPhr;
int g_nVZoomCtr;
int g_nScrollPhr;
int g_nScrollCtr;
std::array<int, kPrmColumns> g_nPrmHdrWidth;
int g_nMidiDev;
int g_nMidiReset;
int g_nSysExReact;
int g_nSysExDelay;
int g_bKeepAA;
int g_nFontHeight;
std::string g_szFontFace;
std::array<ColorRef, kColorCount> g_Colors;
ColorRef g_crButtonText;
int g_bInvertCtrls;
int g_nCtrls1;
int g_nGrid1;
int g_nGrid2;
std::string g_szPatchesFile;
std::string g_szCtrlsFile;
std::string g_szDrumsFile;
std::string g_szLastDir;

void ResetSettingsDefaults() {
    g_nHZoom = 8;
    g_nVZoomPhr = 1;
    g_nVZoomCtr = 1;
    g_nScrollPhr = 0;
    g_nScrollCtr = 0;
    g_nPrmHdrWidth = kDefaultPrmHdr;
    g_nMidiDev = -1;
    g_nMidiReset = 0;
    g_nSysExReact = 0;
    g_nSysExDelay = 0;
    g_byPhraseCtrl = kDefaultPhrase;
    g_bKeepAA = 0;
    g_nFontHeight = kDefaultFontHeight;
    g_szFontFace.clear();
    // Holds the same entries, in the same order, as the Default scheme of color_options.cpp; the
    // window, text, selection and grid colours come from the system.
    SystemColors sys;
    const ColorRef defaults[kColorCount] = {
        sys.window,          sys.windowText,       sys.highlight,        sys.highlightText,
        MakeRgb(0, 0, 0),    MakeRgb(0, 0, 255),   MakeRgb(255, 0, 0),   MakeRgb(104, 210, 240),
        MakeRgb(87, 210, 112), MakeRgb(0, 0, 255), MakeRgb(206, 163, 81), MakeRgb(255, 0, 255),
        MakeRgb(128, 0, 128), sys.buttonShadow,    MakeRgb(255, 255, 255), MakeRgb(0, 0, 128),
        sys.buttonFace,
    };
    std::copy(std::begin(defaults), std::end(defaults), g_Colors.begin());
    g_crButtonText = sys.buttonText;
    g_bInvertCtrls = 0;
    g_nCtrls1 = kMeasuresLaneMask;
    g_nGrid1 = kDefaultGrid1;
    g_nGrid2 = kDefaultGrid2;
    g_szPatchesFile = kDefaultPatches;
    g_szCtrlsFile = kDefaultCtrls;
    g_szDrumsFile = kDefaultDrums;
    g_szLastDir.clear();
}

namespace {
// Makes sure the globals hold their defaults before main runs.
const bool kDefaultsSet = (ResetSettingsDefaults(), true);
}  // namespace

void ReadStateSettings(ISettingsStore& s) {
    // The current value is the fallback for a missing key, and any stored value is clamped into
    // range, so an HZoom of 30 becomes 24 and one of 0 becomes 1.
    g_nHZoom = std::clamp(s.GetInt("State", "HZoom", g_nHZoom), 1, 24);
    g_nVZoomPhr = std::clamp(s.GetInt("State", "VZoomPhr", g_nVZoomPhr), 1, 8);
    g_nVZoomCtr = std::clamp(s.GetInt("State", "VZoomCtr", g_nVZoomCtr), 1, 8);
    g_nScrollPhr = std::max(0, s.GetInt("State", "ScrollPhr", g_nScrollPhr));
    g_nScrollCtr = std::max(0, s.GetInt("State", "ScrollCtr", g_nScrollCtr));
    for (int i = 0; i < kPrmColumns; ++i) {
        // A missing or negative width takes the column's fixed default, not its current width: -5
        // for column 0 gives 30, and 10000 is cut to kMaxPrmColumnWidth.
        const int w = s.GetInt("State", Numbered("PrmHdrX", i), kDefaultPrmHdr[i]);
        // A negative column width is no width.
        g_nPrmHdrWidth[i] = w < 0 ? kDefaultPrmHdr[i] : std::min(w, kMaxPrmColumnWidth);
    }
}

void ReadNameListSettings(ISettingsStore& s) {
    auto file = [&](const char* key, const char* def) {
        const std::string name = s.GetString("Options", key, def);
        // A stored name that CNameList does not accept as a bare file name falls back to the
        // built-in list file.
        return CNameList::IsBareFileName(name) ? name : std::string(def);
    };
    g_szPatchesFile = file("Patches", kDefaultPatches);
    g_szCtrlsFile = file("Controllers", kDefaultCtrls);
    g_szDrumsFile = file("Drums", kDefaultDrums);
}

void ReadOptionSettings(ISettingsStore& s, TransformSettings& t) {
    // The device and reset values are taken as stored, with no range check.
    g_nMidiDev = s.GetInt("Options", "MidiDev", g_nMidiDev);
    g_nMidiReset = s.GetInt("Options", "Reset", g_nMidiReset);
    // A delay outside 0..10000 is dropped to 0 rather than clamped, so a stored 20000 reads as 0.
    g_nSysExReact = InRangeOr(s.GetInt("Options", "SysExReact", g_nSysExReact), 0, 10000, 0);
    g_nSysExDelay = InRangeOr(s.GetInt("Options", "SysExDelay", g_nSysExDelay), 0, 10000, 0);
    // A controller number is 0..127; anything else is not a choice the dialog could have made.
    t.byExprCtrl = uint8_t(InRangeOr(s.GetInt("Options", "Expr", t.byExprCtrl), 0, 127, kDefaultExpr));
    g_byPhraseCtrl =
        uint8_t(InRangeOr(s.GetInt("Options", "Phrase", g_byPhraseCtrl), 0, 127, kDefaultPhrase));
    for (int i = 0; i < kThinKinds; ++i) {
        // Any nonzero switch counts as on; thresholds are clamped, so 0 reads as 1 and 100 reads
        // as 64.
        t.bThinEnable[i] = s.GetInt("Options", Numbered("aoBX", i), t.bThinEnable[i]) != 0;
        t.nThinThreshold[i] = std::clamp(s.GetInt("Options", Numbered("aoVX", i), t.nThinThreshold[i]), 1, 64);
    }
    // KeepAA falls back to 0, not to its current value.
    g_bKeepAA = s.GetInt("Options", "KeepAA", 0);
}

void ReadFontSettings(ISettingsStore& s) {
    // A height outside 9..18 is replaced by 15, not clamped; the face name is cut to kMaxFaceName
    // characters, and an empty name is kept.
    g_nFontHeight = InRangeOr(s.GetInt("Options", "FontHeight", kDefaultFontHeight), 9, 18, kDefaultFontHeight);
    g_szFontFace = s.GetString("Options", "FontFaceName", "").substr(0, kMaxFaceName);
}

void ReadColorSettings(ISettingsStore& s, const SystemColors& sys) {
    // The system-derived entries are refreshed before the stored ones are read, so such a colour
    // with no valid stored value follows the current system colour. Every other entry keeps what
    // g_Colors already held, since ReadProfileColor leaves the colour alone when parsing fails.
    g_Colors[kClrWndNorm] = sys.window;
    g_Colors[kClrTxtNorm] = sys.windowText;
    g_Colors[kClrWndSel] = sys.highlight;
    g_Colors[kClrTxtSel] = sys.highlightText;
    g_Colors[kClrGrid] = sys.buttonShadow;
    g_Colors[kClrGrid1] = sys.buttonFace;
    g_crButtonText = sys.buttonText;
    for (int i = 0; i < kColorCount; ++i) ReadProfileColor(s.GetString("Colors", kColorKeys[i], ""), g_Colors[i]);
    g_bInvertCtrls = s.GetInt("Colors", "InvertCtrls", 0);
}

void ReadPaneSettings(ISettingsStore& s) {
    g_szLastDir = s.GetString("State", "Dir", "");
    // Lanes the panes do not know are dropped rather than drawn as garbage.
    g_nCtrls1 = s.GetInt("State", "Ctrls1", kMeasuresLaneMask) & kMeasuresLaneMask;
    // Ctrls2 is masked in the same way; a grid index outside 0..kMaxGridIndex goes back to its
    // default.
    g_nCtrls2 = s.GetInt("State", "Ctrls2", kControllersLaneMask) & kControllersLaneMask;
    g_nGrid1 = InRangeOr(s.GetInt("State", "Grid1", kDefaultGrid1), 0, kMaxGridIndex, kDefaultGrid1);
    g_nGrid2 = InRangeOr(s.GetInt("State", "Grid2", kDefaultGrid2), 0, kMaxGridIndex, kDefaultGrid2);
}

// Reads every group of settings; t supplies the fallbacks for the expression controller and the
// thinning values, and it receives what is read.
void ReadAllSettings(ISettingsStore& s, const SystemColors& sys, TransformSettings& t) {
    ReadStateSettings(s);
    ReadNameListSettings(s);
    ReadOptionSettings(s, t);
    ReadFontSettings(s);
    ReadColorSettings(s, sys);
    ReadPaneSettings(s);
}

// Writes the last folder, the lanes, the grids, the scroll positions and the column widths; the
// zooms are left to WriteZoomSettings.
void WriteShutdownSettings(ISettingsStore& s) {
    s.WriteString("State", "Dir", g_szLastDir);
    s.WriteInt("State", "Ctrls1", g_nCtrls1);
    s.WriteInt("State", "Ctrls2", g_nCtrls2);
    s.WriteInt("State", "Grid1", g_nGrid1);
    s.WriteInt("State", "Grid2", g_nGrid2);
    s.WriteInt("State", "ScrollPhr", g_nScrollPhr);
    s.WriteInt("State", "ScrollCtr", g_nScrollCtr);
    for (int i = 0; i < kPrmColumns; ++i) s.WriteInt("State", Numbered("PrmHdrX", i), g_nPrmHdrWidth[i]);
}

void WriteZoomSettings(ISettingsStore& s) {
    s.WriteInt("State", "HZoom", g_nHZoom);
    s.WriteInt("State", "VZoomPhr", g_nVZoomPhr);
    s.WriteInt("State", "VZoomCtr", g_nVZoomCtr);
}

bool ReadProfileColor(const std::string& text, ColorRef& color) {
    // Reads the first 255 characters as three integers split by commas. strtoll skips blanks
    // before each number, but a blank before a comma fails. Base 0 reads "0x10, 8,010" as 16, 8,
    // 8, and any text after the third number is ignored.
    const std::string t = text.substr(0, 255);
    const char* p = t.c_str();
    long long v[3];
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        errno = 0;
        v[i] = std::strtoll(p, &end, 0);  // base 0: 0x hex and 0 octal as well
        // Where a number should be there are no digits: false, and color keeps its value.
        if (end == p) return false;
        p = end;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    // Only the low byte of each number is kept, so 256 gives 0 and -1 gives 255.
    color = MakeRgb(int(v[0] & 0xFF), int(v[1] & 0xFF), int(v[2] & 0xFF));
    return true;
}

std::string FormatProfileColor(ColorRef color) {
    // Decimal "r,g,b", the form ReadProfileColor reads back.
    return std::to_string(RedOf(color)) + "," + std::to_string(GreenOf(color)) + "," + std::to_string(BlueOf(color));
}

}  // namespace qv
