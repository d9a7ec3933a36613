#pragma once
// A style recipe (STYLES/nnnnn.CNV): the 706-byte header that describes the style and the chain of
// up to 64 converter steps. Whoever runs a style owns its recipe (the Modeler while it is open)
// and hands it to the run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convkit/contract.h"
#include "modeling/transform_params.h"

namespace qv {

constexpr size_t kCnvHeaderSize = 706;
constexpr int kConvStepCount = 64;
constexpr uint16_t kEmptyConverter = 0xFFFF;
// Step blobs are kept at least this large, zero-padded, so that no converter reads past a blob
// that a recipe stored shorter than the converter's layout (the largest layout is 1806 bytes).
constexpr size_t kMinBlobStorage = 2048;

// LoadConversionFile results; r + 255 is the message's string id.
enum RecipeResult : int { kRecipeOk = 0, kRecipeNoMemory = 1, kRecipeCantOpen = 13, kRecipeBadFormat = 14 };

struct ConvStep {
    char name[64] = {};
    uint16_t number = kEmptyConverter;
    int16_t blobSize = 0;
    std::vector<uint8_t> blob;  // at least kMinBlobStorage bytes when the row has a blob
    uint8_t disabled = 0;
    DepthPair depths[kPairCount] = {};

    // Not empty, not disabled, and not one of the retired numbers the runner skips.
    bool IsActive() const {
        return number != kEmptyConverter && !disabled && number != 13 && number != 15 && number != 18;
    }
    const uint8_t* Blob() const { return blob.empty() ? nullptr : blob.data(); }
};

struct ConversionRecipe {
    std::array<uint8_t, kCnvHeaderSize> header{};
    std::array<ConvStep, kConvStepCount> steps{};
};

// Parses a whole recipe file image into out. Result as LoadConversionFile; out is only complete
// on kRecipeOk.
int ParseConversionImage(const uint8_t* data, size_t size, ConversionRecipe& out);
// Loads STYLES/nnnnn.CNV of the program folder into recipe; -1 loads nothing. A file that cannot
// be read or is malformed leaves the recipe as it was.
int LoadConversionFile(int number, ConversionRecipe& recipe);
// The path of a recipe: five digits at least.
std::string RecipePath(int number);
// Empties the steps and the header.
void ResetConvSteps(ConversionRecipe& recipe);
// Empties the steps.
void FreeConvSteps(ConversionRecipe& recipe);

std::string GetCnvHeaderText(const ConversionRecipe& recipe, int item);
int GetCnvHeaderFlag(const ConversionRecipe& recipe, int i);
long GetCnvHeaderValue(const ConversionRecipe& recipe, int i);
// The same getters over any header.
std::string CnvHeaderText(const std::array<uint8_t, kCnvHeaderSize>& h, int item);
int CnvHeaderFlag(const std::array<uint8_t, kCnvHeaderSize>& h, int i);
long CnvHeaderValue(const std::array<uint8_t, kCnvHeaderSize>& h, int i);

// True when the header's phrase-marker requirement reads "Required" (in any case): such a style
// shapes marked phrases only.
bool RequiresPhraseMarkers(const std::array<uint8_t, kCnvHeaderSize>& h);

// What the first style load of a program run takes from the recipe header: the default keep
// flags and initial values (the tempo stays kept at 120) and the available rows.
void TakeStyleDefaults(const ConversionRecipe& recipe, TransformParams* params);

// Duration name of a value in 32nds of a quarter note ("1/4", "1/8T", ...).
const char* DurationName(int value);
std::string FormatDurationRange(int a, int b);

}  // namespace qv
