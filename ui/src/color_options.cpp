/*
 * Backs the Colors dialog: the colour schemes it offers, the parsing of its font height field, and
 * the move between the dialog's choice and the global colour and font settings.
 * CurrentColorsChoice copies the globals into a ColorsChoice. ApplyColorsChoice writes each
 * changed value back to its global and to the Colors or Options section of the store. It then
 * reports whether the views must be rebuilt and whether the font changed.
 */
#include "ui/color_options.h"

#include <algorithm>
#include <cctype>

namespace qv {

namespace {
using Table = std::array<ColorRef, kColorCount>;

// This is the only scheme that depends on the system colours; the other two are fixed tables.
Table Default(const SystemColors& sys) {
    return {sys.window,          sys.windowText,         sys.highlight,          sys.highlightText,
            MakeRgb(0, 0, 0),    MakeRgb(0, 0, 255),     MakeRgb(255, 0, 0),     MakeRgb(104, 210, 240),
            MakeRgb(87, 210, 112), MakeRgb(0, 0, 255),   MakeRgb(206, 163, 81),  MakeRgb(255, 0, 255),
            MakeRgb(128, 0, 128), sys.buttonShadow,      MakeRgb(255, 255, 255), MakeRgb(0, 0, 128),
            sys.buttonFace};
}

constexpr Table kColors1 = {MakeRgb(160, 160, 160), MakeRgb(0, 0, 0),       MakeRgb(128, 128, 192),
                            MakeRgb(255, 255, 255), MakeRgb(0, 0, 0),       MakeRgb(0, 119, 240),
                            MakeRgb(255, 96, 96),   MakeRgb(0, 240, 240),   MakeRgb(240, 192, 16),
                            MakeRgb(0, 176, 80),    MakeRgb(255, 0, 255),   MakeRgb(192, 0, 96),
                            MakeRgb(128, 16, 255),  MakeRgb(96, 96, 96),    MakeRgb(255, 255, 255),
                            MakeRgb(128, 128, 128), MakeRgb(160, 160, 0)};

constexpr Table kColors2 = {MakeRgb(201, 201, 146), MakeRgb(0, 0, 0),       MakeRgb(0, 149, 149),
                            MakeRgb(255, 255, 255), MakeRgb(0, 0, 0),       MakeRgb(226, 107, 29),
                            MakeRgb(26, 255, 26),   MakeRgb(0, 255, 255),   MakeRgb(121, 121, 255),
                            MakeRgb(0, 128, 64),    MakeRgb(255, 0, 128),   MakeRgb(255, 255, 96),
                            MakeRgb(154, 9, 170),   MakeRgb(117, 117, 117), MakeRgb(255, 255, 255),
                            MakeRgb(128, 0, 64),    MakeRgb(206, 155, 49)};
}  // namespace

// An enum value not listed in the switch also falls through to the Default scheme.
Table SchemeColors(ColorScheme scheme, const SystemColors& sys) {
    switch (scheme) {
    case ColorScheme::Colors1: return kColors1;
    case ColorScheme::Colors2: return kColors2;
    case ColorScheme::Default: break;
    }
    return Default(sys);
}

// Writes only when the colour changes and returns whether it did; ApplyColorsChoice folds that
// result into its rebuild flag.
bool StoreColor(ColorRef color, ColorRef& var, const char* key, ISettingsStore& s) {
    if (color == var) return false;
    var = color;
    s.WriteString("Colors", key, FormatProfileColor(color));
    return true;
}

// height is left untouched when the text is not a whole number in kMinFontHeight..kMaxFontHeight.
bool ParseFontHeight(const std::string& text, int& height) {
    int v = 0;
    if (!ParseSettingsInt(text, v) || v < kMinFontHeight || v > kMaxFontHeight) return false;
    height = v;
    return true;
}

// Compares byte by byte without regard to case, so "Arial" and "ARIAL" count as one face and cause
// no font change.
bool SameFace(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

ColorsChoice CurrentColorsChoice() {
    ColorsChoice c;
    c.colors = g_Colors;
    c.fontHeight = g_nFontHeight;
    c.face = g_szFontFace;
    c.invert = g_bInvertCtrls;
    return c;
}

ColorsResult ApplyColorsChoice(const ColorsChoice& choice, ISettingsStore& s) {
    ColorsResult r;
    // The switch is compared as a boolean, so 2 and 1 are the same choice, and the stored value is
    // always written as 1 or 0.
    if ((choice.invert != 0) != (g_bInvertCtrls != 0)) {
        g_bInvertCtrls = choice.invert ? 1 : 0;
        s.WriteInt("Colors", "InvertCtrls", g_bInvertCtrls);
        r.rebuild = true;
    }
    for (int i = 0; i < kColorCount; ++i)
        r.rebuild |= StoreColor(choice.colors[size_t(i)], g_Colors[size_t(i)], kColorKeys[i], s);
    // An out-of-range height is clamped here rather than rejected; a change in either the height
    // or the face rewrites both keys and forces a rebuild.
    const int height = std::clamp(choice.fontHeight, kMinFontHeight, kMaxFontHeight);
    const std::string face = choice.face.substr(0, kMaxFaceName);
    if (height != g_nFontHeight || !SameFace(face, g_szFontFace)) {
        g_nFontHeight = height;
        s.WriteInt("Options", "FontHeight", height);
        g_szFontFace = face;
        s.WriteString("Options", "FontFaceName", face);
        r.fontChanged = true;
        r.rebuild = true;
    }
    return r;
}

}  // namespace qv
