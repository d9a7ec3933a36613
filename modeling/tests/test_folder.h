#pragma once
// The program folder of the modeling tests: the fake plug-ins and a STYLES folder the tests fill.
#include <filesystem>
#include <string>

#include "platform/program_folder.h"
#include "styles/style_writer.h"

namespace qv::testing {

inline std::string UseTestProgramFolder() {
    platform::SetProgramFolder(QV_TEST_PROGRAM_FOLDER);
    std::filesystem::create_directories(std::string(QV_TEST_PROGRAM_FOLDER) + "/STYLES");
    return std::string(QV_TEST_PROGRAM_FOLDER) + "/STYLES/";
}

inline styles::RecipeRow Row(uint16_t number, std::vector<uint8_t> blob = std::vector<uint8_t>(10), uint8_t disabled = 0) {
    styles::RecipeRow r;
    r.name = "step " + std::to_string(number);
    r.number = number;
    r.blob = std::move(blob);
    r.disabled = disabled;
    for (auto& d : r.depths) d = {100, 0};
    return r;
}

}  // namespace qv::testing
