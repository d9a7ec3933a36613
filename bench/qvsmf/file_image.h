#pragma once
// Whole-file reads for the verbs that take a song file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qvsmf {

enum class FileImage {
    Read,
    Refused,    // larger than any song; error holds the user's message
    CantOpen,   // missing, unreadable or not a regular file; error says why
};

// A file's bytes, not cleared before they are read: the read writes every one.
struct ImageBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    const uint8_t* data() const { return bytes.get(); }
};

// Reads path whole into image, as the editor's open does: a named pipe or a device is not
// waited on, and a file larger than any song is refused before it is read. A file that does not
// start as a Standard MIDI File is not read past its first bytes: image holds those alone, which
// the reader refuses as it would the whole file.
FileImage ReadFileImage(const char* path, ImageBytes& image, std::string& error);

}  // namespace qvsmf
