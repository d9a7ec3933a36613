#pragma once
// The Modeler's rules on its parameter block, below the dialog: what a style load, "Clear" and the
// column headers do to the rows and the initial part, the editor's ranges, and the marks of a
// style description.
#include <cstdint>
#include <string>

#include "modeling/transform_params.h"

namespace qv {

struct ConversionRecipe;

// Program-wide state of the Modeler, kept between openings.
inline int g_nCurStyleId = 0;
inline bool g_bAdvancedShown = true;
inline bool g_bResetOnLoad = true;

// The description shown, and the name of row 7 ("Variable" without a "$" mark). Each "%" takes
// the four characters after it as pad axes (a digit 0..7 sets that axis of padAxis, anything else
// leaves it); a description that ends within them sets what it has.
struct StyleDescription {
    std::string visible;
    std::string variableName = "Variable";
};
StyleDescription ParseStyleDescription(const std::string& text, int32_t padAxis[4]);

// The loaded style's rows and initial part. keepUser: the first load of an opening while the
// program's first load is over, which keeps the user's rows and initial part.
void LoadStyleParams(const ConversionRecipe& style, TransformParams* p, bool keepUser);
// "Clear": every row on at 100/20, the style's initial part.
void ClearParams(const ConversionRecipe& style, TransformParams* p);
// The style's initial part: tempo kept at 120, the rest from the recipe header.
void StyleInitialPart(const ConversionRecipe& style, int32_t flags[6], int32_t values[4]);

// Column headers; each returns whether the settings changed (the caller marks them modified).
bool InitialColumn(const ConversionRecipe& style, TransformParams* p);
bool MuteColumn(TransformParams* p);
bool DepthColumn(TransformParams* p);
bool RndColumn(TransformParams* p);

// Control ids of the rows and of the initial part.
constexpr int kIdMuteFirst = 1016;    // "m" of rows 0..7
constexpr int kIdDepthFirst = 1024;   // depth of rows 0..7
constexpr int kIdRndFirst = 1040;     // randomness of rows 0..6
constexpr int kIdKeepFirst = 1048;    // "i" of tempo, velocity, Expression*, wheel, modulation, pan
constexpr int kIdInitTempo = 1054;
constexpr int kIdInitVelocity = 1055;
constexpr int kIdInitExpr = 1057;
constexpr int kIdDelWheel = 1058;
constexpr int kIdDelMod = 1059;
constexpr int kIdInitPan = 1065;

// The in-place editor's range for a value button; false for an id that has none.
bool EditRange(int id, int* lo, int* hi);
// A value typed into the editor: decimal digits only, within lo..hi.
bool ParseEditValue(const std::string& text, int lo, int hi, int* value);

}  // namespace qv
