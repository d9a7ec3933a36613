/*
 * Reads a song file into memory for the qvsmf verbs. CSongFile::Open sorts the path into readable,
 * too large (Refused) or unopenable (CantOpen). A file at least kSongFileHeadBytes long then has
 * its head read and checked with StartsAsSmfHeader. Only a file whose head passes, or one too
 * short to check, is read whole into a new buffer.
 */
#include "file_image.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "document/doc.h"
#include "songmodel/smf_scanner.h"
#include "songmodel/song.h"
#include "songmodel/song_file.h"

namespace qvsmf {

FileImage ReadFileImage(const char* path, ImageBytes& image, std::string& error) {
    qv::CSongFile file;
    // Emptied first, so a failed return leaves no bytes of an earlier read.
    image = ImageBytes{};
    switch (file.Open(path)) {
        case qv::SongFileStatus::Ok: break;
        case qv::SongFileStatus::TooLarge: {
            char reason[96];
            std::snprintf(reason, sizeof reason, "the file is larger than any song (%llu bytes)",
                          static_cast<unsigned long long>(file.Size()));
            error = qv::ImportErrorText(path, reason);
            return FileImage::Refused;
        }
        case qv::SongFileStatus::CantOpen:
            error = std::string(path) + ": " + (file.Error() ? std::strerror(file.Error()) : "not a regular file");
            return FileImage::CantOpen;
    }
    const size_t size = size_t(file.Size());
    uint8_t first[qv::kSongFileHeadBytes];
    const bool headFirst = size >= sizeof first;
    if (headFirst && !file.ReadHead(first)) {
        error = std::string(path) + ": " + std::strerror(file.Error());
        return FileImage::CantOpen;
    }
    if (headFirst && !qv::StartsAsSmfHeader(first, sizeof first)) {
        image.bytes.reset(new uint8_t[sizeof first]);
        std::memcpy(image.bytes.get(), first, sizeof first);
        image.size = sizeof first;
        return FileImage::Read;
    }
    // With nothrow, a failed allocation returns null and is reported as Refused instead of
    // throwing.
    image.bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!image.bytes) {
        error = "No memory";
        return FileImage::Refused;
    }
    image.size = size;
    if (!file.Read(image.bytes.get())) {
        error = std::string(path) + ": " + std::strerror(file.Error());
        return FileImage::CantOpen;
    }
    return FileImage::Read;
}

}  // namespace qvsmf
