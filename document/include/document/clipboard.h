#pragma once
// The clipboard as the document sees it: one private format holding a Standard MIDI File image.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // The song format could be registered at start-up.
    virtual bool IsFormatRegistered() const = 0;
    // The clipboard holds data of the song format.
    virtual bool IsSongAvailable() const = 0;
    // Copies the song data out. False when the clipboard cannot be opened or holds no song.
    virtual bool GetSong(std::vector<uint8_t>* bytes) = 0;
    // Replaces the clipboard's contents with the song data. False when the clipboard cannot be
    // opened or the data cannot be placed.
    virtual bool SetSong(const uint8_t* bytes, size_t size) = 0;
};

}  // namespace qv
