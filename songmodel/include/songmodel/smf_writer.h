#pragma once
// Writes a song as a Standard MIDI File image that the reader turns back into the same song.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "songmodel/song.h"

namespace qv {

// Builds the file image of song into out. False when memory ran out or the song has more track
// rows than a file holds (out is then empty).
bool BuildSmfImage(const CSong& song, std::vector<uint8_t>* out);

// Takes the bytes of a file piece by piece, in order; false when they could not be kept.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;

enum class SmfWriteResult { Done, NotBuilt, SinkFailed };

// Hands the file image of song to sink a few chunks at a time, so that no whole image is held.
// NotBuilt where BuildSmfImage fails; SinkFailed when sink refused a piece.
SmfWriteResult WriteSmfImage(const CSong& song, const ByteSink& sink);

// Track rows a format 1 file holds beside its conductor chunk.
int SmfMaxTrackRows();
// The latest tick of the file the song is saved as; reading it back rounds this up to whole
// measures for the song's length.
uint32_t SmfSavedEnd(const CSong& song);

// How a save makes its new file: without a name until it is complete where the file system
// allows it (a save killed midway then leaves nothing behind), else under a temporary name.
enum class TempFileKind { Unnamed, Named };

// Writes bytes to path so that a failure leaves the old file as it was; the new file keeps the
// old one's owner and permission bits. A file the user may not write is refused (EACCES). A file
// with other names, one whose owner a new file could not keep, or one in a folder where no file
// may be made is written over in place instead, from an image made whole first; a symbolic link
// stays a link, to the file it leads to. False on failure, with errno's text in *error.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr,
                         TempFileKind kind = TempFileKind::Unnamed);

// The bytes of a file, handed to put piece by piece; false when they could not all be made or put.
// It is called again from the start where the first way of making the file proves unsupported.
using FileContent = std::function<bool(const ByteSink& put)>;

// As above, with the file's bytes made while it is written.
bool WriteFileAtomically(const std::string& path, const FileContent& content, std::string* error = nullptr,
                         TempFileKind kind = TempFileKind::Unnamed);

}  // namespace qv
