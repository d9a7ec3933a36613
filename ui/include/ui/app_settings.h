#pragma once
// The program-wide view and option values read from the settings at start-up, with their defaults
// and clamps, and the keys written back at shut-down. Stored values are untrusted: anything out of
// range falls back or is clamped, never used as it stands.
#include <array>
#include <string>

#include "songmodel/midi_track.h"
#include "ui/color_ref.h"
#include "ui/settings_store.h"

namespace qv {

inline constexpr int kColorCount = 17;
enum ColorIndex {
    kClrWndNorm, kClrTxtNorm, kClrWndSel, kClrTxtSel, kClrNote, kClrNote1, kClrPhr, kClrVel, kClrExp,
    kClrMod, kClrPan, kClrWheel, kClrTmp, kClrGrid, kClrNote2, kClrNote3, kClrGrid1,
};
// The "Colors" key of each colour, in index order.
extern const char* const kColorKeys[kColorCount];

// System colours that stand in as defaults for the colours the user has not chosen.
struct SystemColors {
    ColorRef window = MakeRgb(255, 255, 255);
    ColorRef windowText = MakeRgb(0, 0, 0);
    ColorRef highlight = MakeRgb(0, 0, 128);
    ColorRef highlightText = MakeRgb(255, 255, 255);
    ColorRef buttonShadow = MakeRgb(128, 128, 128);
    ColorRef buttonFace = MakeRgb(192, 192, 192);
    ColorRef buttonText = MakeRgb(0, 0, 0);
};

inline constexpr int kPrmColumns = 7;
// The widest a parameters-pane column may be, read or dragged: seven of them stay well inside
// the header strip and an int.
inline constexpr int kMaxPrmColumnWidth = 2048;
inline constexpr int kThinKinds = 5;
inline constexpr int kMaxGridIndex = 10;
inline constexpr int kMeasuresLaneMask = 124;     // velocity .. pitch wheel
inline constexpr int kControllersLaneMask = 252;  // the same plus tempo
inline constexpr int kMaxFaceName = 31;

extern int g_nHZoom;
extern int g_nVZoomPhr;
extern int g_nVZoomCtr;
extern int g_nScrollPhr;
extern int g_nScrollCtr;
extern std::array<int, kPrmColumns> g_nPrmHdrWidth;
extern int g_nMidiDev;
extern int g_nMidiReset;
extern int g_nSysExReact;
extern int g_nSysExDelay;
extern int g_bKeepAA;
extern int g_nFontHeight;
extern std::string g_szFontFace;
extern std::array<ColorRef, kColorCount> g_Colors;
extern ColorRef g_crButtonText;
extern int g_bInvertCtrls;
extern int g_nCtrls1;
// g_nCtrls2, g_byPhraseCtrl, g_nEditMode and g_szAppDir live with the document core.
extern int g_nGrid1;
extern int g_nGrid2;
extern std::string g_szPatchesFile;
extern std::string g_szCtrlsFile;
extern std::string g_szDrumsFile;
// The folder the file dialogs start in; never made the process's working directory.
extern std::string g_szLastDir;

// The options that the style runs, the Adjuster and the controllers pane's strokes read: read
// from "Options" at start-up and changed by the Transformation dialog. The application owns one
// and hands it to whatever reads it.
struct TransformSettings {
    uint8_t byExprCtrl = kDefaultExprCtrl;                      // "Expr": Expression*, 0..127
    std::array<int, kThinKinds> bThinEnable{1, 1, 1, 1, 1};     // "aoBX": thin tempo .. pan
    std::array<int, kThinKinds> nThinThreshold{1, 4, 4, 8, 2};  // "aoVX": 1..64, same order
};

// A numbered key: the digit i in place of the X of "PrmHdrX", "aoBX" or "aoVX".
std::string Numbered(const char* stem, int i);

// Puts every global above back to its built-in default.
void ResetSettingsDefaults();

// Start-up reads, in the order the program does them.
void ReadStateSettings(ISettingsStore& s);       // zooms, scroll positions, column widths
void ReadNameListSettings(ISettingsStore& s);    // the three name-list file names
void ReadOptionSettings(ISettingsStore& s, TransformSettings& t);  // device, SysEx, controllers, thinning
void ReadFontSettings(ISettingsStore& s);
void ReadColorSettings(ISettingsStore& s, const SystemColors& sys);
void ReadPaneSettings(ISettingsStore& s);        // folder, lane masks, grids
void ReadAllSettings(ISettingsStore& s, const SystemColors& sys, TransformSettings& t);

// The keys written when the program ends after a finished start-up.
void WriteShutdownSettings(ISettingsStore& s);
// The zoom keys, written when the main window closes.
void WriteZoomSettings(ISettingsStore& s);

// Parses "%i,%i,%i" (decimal, 0x hex or 0 octal each); on success color = RGB of the low bytes.
// Anything else leaves color unchanged.
bool ReadProfileColor(const std::string& text, ColorRef& color);
std::string FormatProfileColor(ColorRef color);

}  // namespace qv
