#pragma once
// Whole-file reads for the verbs that take a song file.
#include <cstdint>
#include <string>
#include <vector>

namespace qvsmf {

// Reads path whole into image. False (with errno-based text in error) when it cannot.
bool ReadFileImage(const char* path, std::vector<uint8_t>& image, std::string& error);

}  // namespace qvsmf
