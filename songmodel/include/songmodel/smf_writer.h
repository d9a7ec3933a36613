#pragma once
// Writes a song as a Standard MIDI File image that the reader turns back into the same song.
#include <cstdint>
#include <string>
#include <vector>

#include "songmodel/song.h"

namespace qv {

// Builds the file image of song into out. False when memory ran out (out is then empty).
bool BuildSmfImage(const CSong& song, std::vector<uint8_t>* out);

// How a save makes its new file: without a name until it is complete where the file system
// allows it (a save killed midway then leaves nothing behind), else under a temporary name.
enum class TempFileKind { Unnamed, Named };

// Writes bytes to path so that a failure leaves the old file as it was; the new file keeps the
// old one's permission bits. A file the user may not write is refused (EACCES). False on failure,
// with errno's text in *error.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr,
                         TempFileKind kind = TempFileKind::Unnamed);

}  // namespace qv
