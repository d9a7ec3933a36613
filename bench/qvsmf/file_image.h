#pragma once
// Whole-file reads for the verbs that take a song file.
#include <cstdint>
#include <string>
#include <vector>

namespace qvsmf {

enum class FileImage {
    Read,
    Refused,    // larger than any song; error holds the user's message
    CantOpen,   // missing, unreadable or not a regular file; error says why
};

// Reads path whole into image, as the editor's open does: a named pipe or a device is not
// waited on, and a file larger than any song is refused before it is read.
FileImage ReadFileImage(const char* path, std::vector<uint8_t>& image, std::string& error);

}  // namespace qvsmf
