#pragma once
// What CSong::LoadSmf is asked to do and what it hands back: the read's options, and the outcome
// with what the user is told about a refused file.
#include <cstddef>
#include <string>

namespace qv {

// Why a read failed.
enum class SmfLoadError {
    None,
    NoMemory,
    NoImage,
    BadHeader,      // bad header or chunk structure
    BadDivision,    // SMPTE or too small a division
    BadData,        // damaged event data
    Unrecognized,   // undefined status byte, at SmfLoadResult::offset
    TooLong,        // a time beyond 24 bits
    Format2,        // a format 2 file: independent patterns the song cannot hold
    Truncated,      // the file ends inside a track
};

// The outcome of a read. On a failure the song is empty.
struct SmfLoadResult {
    SmfLoadError error = SmfLoadError::None;
    std::string reason;  // why, in words for the user; may be empty
    size_t offset = 0;   // in the image, of the fault where it is known (always for Unrecognized)
    int track = -1;      // the file track of the fault, counted from 0 in file order; -1 unknown

    bool Ok() const { return error == SmfLoadError::None; }
    explicit operator bool() const { return Ok(); }
};

// Whether a read on one thread may go in one pass.
enum class SmfOnePass {
    Never,
    WherePays,  // tracks of a few KiB on average or more
    Always,     // whatever the tracks' size
};

struct SmfLoadOptions {
    // Threads a format 1 file's tracks are read on; 0 = as many as the machine has, up to four,
    // for a file large enough to be worth it.
    unsigned threads = 0;
    SmfOnePass onePass = SmfOnePass::WherePays;
};

}  // namespace qv
