#pragma once
// What a save keeps so that a kill at any moment cannot cost the old song: the copy of a file that
// is written over in place, and the clean-up of temporary files a killed save left behind.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// The folder of the copies: only this user's (made 0700, refused when anyone else may reach it).
// $XDG_STATE_HOME, else ~/.local/state, then BALIMT/QV30/unfinished-saves. Empty when it cannot be
// had, with the reason in *error.
std::string SaveCopyFolder(std::string* error = nullptr);

// Writes all n bytes to fd; false with errno set (EIO where nothing more could be written).
bool WriteAllBytes(int fd, const uint8_t* p, size_t n);

uint64_t ContentHash(const uint8_t* data, size_t size);

// The copy of a file's old content, kept while its new content is written over it, and what
// that new content is, so that a later open can tell a finished save from one that was cut.
struct SaveCopy {
    std::string path;
    uint64_t newSize = 0;
    uint64_t newHash = 0;
};

// Keeps a copy of what fd holds (the file dev/ino), saying that the new content will be
// newSize bytes of hash newHash; on disk before it returns. False with the reason in *error.
bool KeepSaveCopy(int fd, dev_t dev, ino_t ino, uint64_t newSize, uint64_t newHash, SaveCopy* out,
                  std::string* error);
// The copy kept for the file dev/ino, if a save of it did not finish.
bool FindSaveCopy(dev_t dev, ino_t ino, SaveCopy* out);
// Forgets every copy of the file dev/ino.
void RemoveSaveCopies(dev_t dev, ino_t ino);

// How the temporary file of a save of `base` is named: ".base.<random>.qvsave".
std::string SaveTempPrefix(const std::string& base);
inline constexpr const char* kSaveTempSuffix = ".qvsave";
// Removes the temporary files of saves of base in dir whose save is over: a save holds a lock on
// its file for as long as it runs, so a file that nobody locks was left by a save that was killed.
void RemoveStaleSaveTemps(const std::string& dir, const std::string& base);

// Test hook: called at each step of an in-place save (numbered from 0), so that a test can stop
// the saving process at every one of them.
inline void (*g_pInPlaceSaveStep)(int step) = nullptr;

}  // namespace qv
