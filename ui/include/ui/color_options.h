#pragma once
// The Colors command below its dialog: the three colour schemes, storing a changed colour, and
// what the confirmed dialog changes in the settings.
#include <array>
#include <string>

#include "ui/app_settings.h"

namespace qv {

enum class ColorScheme { Default, Colors1, Colors2 };

std::array<ColorRef, kColorCount> SchemeColors(ColorScheme scheme, const SystemColors& sys);

// Stores color in var and writes "Colors"/key when it differs; true when it did.
bool StoreColor(ColorRef color, ColorRef& var, const char* key, ISettingsStore& s);

inline constexpr int kMinFontHeight = 9;
inline constexpr int kMaxFontHeight = 18;
// The height edit's text as the dialog accepts it: a whole number in 9..18.
bool ParseFontHeight(const std::string& text, int& height);

// Font family names compare as the font system matches them: without regard to case.
bool SameFace(const std::string& a, const std::string& b);

struct ColorsChoice {
    std::array<ColorRef, kColorCount> colors{};
    int fontHeight = 0;
    std::string face;
    int invert = 0;
};

// The dialog's values as it opens, from the program-wide settings.
ColorsChoice CurrentColorsChoice();

struct ColorsResult {
    bool rebuild = false;      // colour objects and font to be made again, panes repainted
    bool fontChanged = false;  // height or face taken
};

// Takes a confirmed choice into the program-wide values and writes what changed.
ColorsResult ApplyColorsChoice(const ColorsChoice& choice, ISettingsStore& s);

}  // namespace qv
