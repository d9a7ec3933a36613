/*
 * Keeps a copy of an open file's contents in a per-user state folder, under a name built from that
 * file's device and inode plus the new content's size and hash. KeepSaveCopy writes the copy first
 * as a hidden part file, syncs it and renames it into place. FindSaveCopy reads size and hash back
 * from the name, and RemoveSaveCopies deletes every copy for one file. RemoveStaleSaveTemps
 * separately deletes leftover temporary files beside a saved file unless a running save holds
 * their lock.
 */
#include "songmodel/save_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// Makes each missing folder of path, only this user's; the last one must be ours alone.
bool MakePrivateFolders(const std::string& path, std::string* error) {
    // Creates each prefix that ends at a slash, then the whole path: for /a/b it makes /a and then
    // /a/b. A folder that already exists (EEXIST) is passed over.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // lstat, not stat, so a symlink in the last place fails the folder test instead of being
    // followed.
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Another user's folder, or one others may write, could hand us a copy that is not ours.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077)) {
        if (error) *error = path + ": the folder is not this user's alone";
        return false;
    }
    return true;
}

// Device and inode in hex, each followed by a dash: device 0x803 and inode 0x1a2 give '803-1a2-'.
// Every copy name for one file starts with this prefix.
std::string CopyPrefix(dev_t dev, ino_t ino) {
    char text[64];
    std::snprintf(text, sizeof text, "%llx-%llx-", static_cast<unsigned long long>(dev),
                  static_cast<unsigned long long>(ino));
    return text;
}

// The whole of fd, from its start, into to.
bool CopyContent(int fd, int to) {
    // Reads with pread from offset 0, whatever fd's own position is, 1 MiB at a time. EINTR is
    // retried, and the loop ends when a read returns 0.
    std::vector<uint8_t> piece(size_t(1) << 20);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAllBytes(to, piece.data(), size_t(n))) return false;
        at += n;
    }
}

void SyncFolder(const std::string& dir) {
    // Flushing the folder makes the rename into it reach the disk. Failures here are ignored.
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

template <class On>
void ForEachEntry(const std::string& dir, On&& on) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    // All names are gathered before any callback runs, so a callback may unlink entries while the
    // list is walked.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) on(name);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

namespace {

std::string SaveCopyFolderPath() {
    // Only absolute values are used. XDG_STATE_HOME wins over HOME, and with neither an empty path
    // is returned.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/BALIMT/QV30/unfinished-saves";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/state/BALIMT/QV30/unfinished-saves";
    return {};
}

// The folder when it is there and this user's alone; nothing is made.
std::string ExistingSaveCopyFolder() {
    const std::string folder = SaveCopyFolderPath();
    struct stat st {};
    // Unlike SaveCopyFolder, nothing is created. A missing folder, a symlink, or one that another
    // user owns or others may access all count as no folder.
    if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077))
        return {};
    return folder;
}

}  // namespace

bool WriteAllBytes(int fd, const uint8_t* p, size_t left) {
    while (left) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 would repeat without progress, so it is reported as EIO.
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

std::string SaveCopyFolder(std::string* error) {
    const std::string folder = SaveCopyFolderPath();
    if (folder.empty()) {
        if (error) *error = "there is no home folder to keep a copy in";
        return {};
    }
    return MakePrivateFolders(folder, error) ? folder : std::string();
}

uint64_t ContentHash(const uint8_t* data, size_t size) {
    // Each byte is xored into the running value, which is then multiplied, so every byte changes
    // the result and equal contents give equal hashes.
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

bool KeepSaveCopy(int fd, dev_t dev, ino_t ino, uint64_t newSize, uint64_t newHash, SaveCopy* out,
                  std::string* error) {
    const std::string folder = SaveCopyFolder(error);
    if (folder.empty()) return false;
    auto failed = [error](const std::string& path) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    };
    // Earlier copies and part files for this file are removed first, so FindSaveCopy sees only the
    // copy made here.
    RemoveSaveCopies(dev, ino);
    char tail[48];
    // For example, size 0x1f40 and hash 0xab give '1f40-00000000000000ab.mid'; FindSaveCopy parses
    // the same form back.
    std::snprintf(tail, sizeof tail, "%llx-%016llx.mid", static_cast<unsigned long long>(newSize),
                  static_cast<unsigned long long>(newHash));
    const std::string name = folder + "/" + CopyPrefix(dev, ino) + tail;
    // Named after the file, so that the next save of it replaces what a killed one left.
    const std::string part = folder + "/." + CopyPrefix(dev, ino) + "part";
    // O_NOFOLLOW refuses a symlink at the part path, and O_TRUNC discards whatever a killed save
    // left in it.
    const int to = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (to < 0) return failed(part);
    // The error text is set before close and unlink run, since they can change errno.
    if (!CopyContent(fd, to) || ::fsync(to) != 0) {
        failed(part);
        ::close(to);
        ::unlink(part.c_str());
        return false;
    }
    ::close(to);
    // Only a fully written and synced copy is renamed to its final name, so a copy under that name
    // is never half written.
    if (::rename(part.c_str(), name.c_str()) != 0) {
        failed(name);
        ::unlink(part.c_str());
        return false;
    }
    SyncFolder(folder);
    out->path = name;
    out->newSize = newSize;
    out->newHash = newHash;
    return true;
}

bool FindSaveCopy(dev_t dev, ino_t ino, SaveCopy* out) {
    const std::string folder = ExistingSaveCopyFolder();
    if (folder.empty()) return false;
    const std::string prefix = CopyPrefix(dev, ino);
    bool found = false;
    ForEachEntry(folder, [&](const std::string& name) {
        unsigned long long size = 0, hash = 0;
        int used = 0;
        if (found || !StartsWith(name, prefix)) return;
        // %n records how far the match reached. Comparing it with the name's length rejects names
        // with text after '.mid'. Only the first matching entry is taken.
        if (std::sscanf(name.c_str() + prefix.size(), "%llx-%llx.mid%n", &size, &hash, &used) != 2 ||
            name.size() != prefix.size() + size_t(used))
            return;
        out->path = folder + "/" + name;
        out->newSize = size;
        out->newHash = hash;
        found = true;
    });
    return found;
}

void RemoveSaveCopies(dev_t dev, ino_t ino) {
    const std::string folder = ExistingSaveCopyFolder();
    if (folder.empty()) return;
    const std::string prefix = CopyPrefix(dev, ino);
    // The part file starts with a dot, so it does not share the copy prefix and is matched by its
    // full name.
    const std::string part = "." + prefix + "part";
    ForEachEntry(folder, [&](const std::string& name) {
        if (StartsWith(name, prefix) || name == part) ::unlink((folder + "/" + name).c_str());
    });
}

// Base 'song.mid' gives '.song.mid.'.
std::string SaveTempPrefix(const std::string& base) { return "." + base + "."; }

void RemoveStaleSaveTemps(const std::string& dir, const std::string& base) {
    const std::string prefix = SaveTempPrefix(base);
    const size_t suffix = std::strlen(kSaveTempSuffix);
    ForEachEntry(dir, [&](const std::string& name) {
        // Only names of the form prefix, at least one character, then kSaveTempSuffix are
        // considered.
        if (name.size() <= prefix.size() + suffix || !StartsWith(name, prefix) ||
            name.compare(name.size() - suffix, suffix, kSaveTempSuffix) != 0)
            return;
        const std::string path = dir + "/" + name;
        // O_NONBLOCK and O_NOCTTY keep the open from blocking or taking a terminal if the name is
        // a fifo or device; the file type is checked after opening. LOCK_NB fails at once while
        // another process holds the lock, and closing the descriptor releases ours.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return;
        struct stat st {};
        // Only our own files, and only those no running save holds.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    });
}

}  // namespace qv
