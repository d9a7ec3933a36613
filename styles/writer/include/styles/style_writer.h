#pragma once
// Writes the style files (STYLES.DAT, nnnnn.CNV, *.prs) from plain values. Used by the build-time
// style compiler and by tests that need such files.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convkit/contract.h"
#include "modeling/transform_params.h"

namespace qv::styles {

// The recipe header's fields; text fields are cut to their width minus the terminator.
struct HeaderFields {
    int16_t tempo[2] = {40, 240};
    int16_t durations[2] = {4, 250};
    int16_t velocity[2] = {1, 127};
    int16_t expression[2] = {0, 127};
    std::string scoreType;
    std::string phraseMarkers;
    int16_t keys[2] = {0, 127};
    uint16_t timeBase = 0;
    std::string meter;
    uint8_t available[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t keep[6] = {1, 1, 1, 1, 1, 1};
    int16_t initial[4] = {120, 100, 100, 64};
    std::string actions[5];
    std::string description;
};

struct RecipeRow {
    std::string name;
    uint16_t number = 0xFFFF;
    std::vector<uint8_t> blob;
    uint8_t disabled = 0;
    std::array<DepthPair, kPairCount> depths{};
};

struct TreeItem {
    uint32_t code;  // below 0x8000 a style id, else a folder code
    std::string text;
};

std::array<uint8_t, 706> BuildHeader(const HeaderFields& h);
std::vector<uint8_t> WriteRecipeImage(const std::array<uint8_t, 706>& header, const std::vector<RecipeRow>& rows);
std::vector<uint8_t> WriteCatalogImage(const std::vector<std::pair<uint32_t, std::string>>& styles,
                                       const std::vector<TreeItem>& tree);
std::vector<uint8_t> WritePresetImage(int32_t styleId, const TransformParams& params);
// Folder code of a level (0 top) and picture index.
uint32_t FolderCode(int level, int picture);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qv::styles
