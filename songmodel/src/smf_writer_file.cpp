// Writing a file so that a failure, or a kill midway, never leaves it half written and leaves no
// stray file beside it; and so that a file keeps its owner and every name it has.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "songmodel/save_copy.h"
#include "songmodel/smf_writer.h"

namespace qv {

namespace {

bool Fail(std::string* error, int err) {
    if (error) *error = std::strerror(err);
    return false;
}

// What the user may replace: the superuser passes every permission check, so for him a file
// that carries no write bit at all counts as read-only.
bool MayWrite(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
    return ::access(path.c_str(), W_OK) == 0;
}

// The content into fd; errno tells why it failed, EIO where the content could not be made.
bool WriteContent(int fd, const FileContent& content) {
    int err = 0;
    auto put = [fd, &err](const uint8_t* p, size_t n) {
        if (WriteAllBytes(fd, p, n)) return true;
        err = errno;
        return false;
    };
    if (content(put)) return true;
    errno = err ? err : EIO;
    return false;
}

// Gives the new file the owner and group of the one it replaces; false when we may not (only the
// superuser gives a file away, and only to a group of ours may its group be changed).
bool KeepOwner(int fd, const struct stat* old) {
    if (!old || (old->st_uid == ::geteuid() && old->st_gid == ::getegid())) return true;
    return ::fchown(fd, old->st_uid, old->st_gid) == 0;
}

// The permission bits, then the data on disk.
bool Finish(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0; }

std::string RandomName(const std::string& dir, const std::string& base) {
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != ssize_t(sizeof r)) r = uint64_t(::getpid()) << 32 ^ uint64_t(std::rand());
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(r & 0xFFFFFFFFFFFFull));
    return dir + "/" + SaveTempPrefix(base) + suffix + kSaveTempSuffix;
}

// Gives the unnamed file fd the name `name`; false with errno set (EEXIST when it is taken).
bool LinkIn(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void SyncFolder(const std::string& dir) {
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

// InPlace: a new file could not stand in for the old one (its owner could not be kept, or no file
// may be made beside it); nothing was written.
enum class Outcome { Done, Failed, Unsupported, InPlace };

// No new file may be made in the folder, although the old file may be writable.
bool Denied(int err) { return err == EACCES || err == EPERM; }

// The file is made without a name and linked in only once it is complete, so a save that is
// killed midway leaves nothing behind. A new target is linked in directly; an old one is replaced
// by a rename from a short-lived name.
Outcome WriteUnnamed(const std::string& dir, const std::string& base, const std::string& target, mode_t mode,
                     const struct stat* old, const FileContent& content, int* err) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        *err = errno;
        if (old && Denied(errno)) return Outcome::InPlace;
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Outcome::Unsupported : Outcome::Failed;
    }
    auto failed = [&](Outcome o) {
        *err = errno;
        ::close(fd);
        return o;
    };
    // Held until the file is closed: a later save removes the named copy of a killed one.
    ::flock(fd, LOCK_EX);
    if (!KeepOwner(fd, old)) return failed(Outcome::InPlace);
    if (!WriteContent(fd, content) || !Finish(fd, mode)) return failed(Outcome::Failed);
    if (!old) {
        if (LinkIn(fd, target)) {
            ::close(fd);
            return Outcome::Done;
        }
        // Someone made the file meanwhile: it is replaced like any old one.
        if (errno != EEXIST) return failed(errno == ENOENT ? Outcome::Unsupported : Outcome::Failed);
    }
    std::string name;
    for (int attempt = 0;; ++attempt) {
        name = RandomName(dir, base);
        if (LinkIn(fd, name)) break;
        if (errno != EEXIST || attempt == 16) return failed(errno == ENOENT ? Outcome::Unsupported : Outcome::Failed);
    }
    ::close(fd);
    if (::rename(name.c_str(), target.c_str()) != 0) {
        *err = errno;
        ::unlink(name.c_str());
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Where the file system has no unnamed files: a named temporary file renamed over the target.
Outcome WriteNamed(const std::string& dir, const std::string& base, const std::string& target, mode_t mode,
                   const struct stat* old, const FileContent& content, int* err) {
    std::string tmp = dir + "/" + SaveTempPrefix(base) + "XXXXXX" + kSaveTempSuffix;
    const int fd = ::mkostemps(tmp.data(), int(std::strlen(kSaveTempSuffix)), O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return old && Denied(errno) ? Outcome::InPlace : Outcome::Failed;
    }
    ::flock(fd, LOCK_EX);
    if (!KeepOwner(fd, old)) {
        *err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return Outcome::InPlace;
    }
    bool ok = WriteContent(fd, content) && Finish(fd, mode);
    if (!ok) *err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        *err = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        *err = errno;
    }
    if (!ok) ::unlink(tmp.c_str());
    return ok ? Outcome::Done : Outcome::Failed;
}

// The pieces an in-place write is made of: a kill between two leaves the file partly new.
constexpr size_t kInPlacePiece = size_t(64) << 10;

void Step(int* n) {
    if (g_pInPlaceSaveStep) g_pInPlaceSaveStep((*n)++);
}

bool WriteAllAt(int fd, const uint8_t* p, size_t left, int* step) {
    off_t at = 0;
    while (left) {
        const ssize_t n = ::pwrite(fd, p, left < kInPlacePiece ? left : kInPlacePiece, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        at += n;
        left -= size_t(n);
        Step(step);
    }
    return true;
}

// Writes over the file itself, so that it keeps its owner and its other names. The image is made
// whole first and, where the file system can, room for it is taken before the first byte is
// written, so that an image that cannot be made, or a full disk, leaves the old file as it was.
// A copy of the old content is on disk before the first byte is written and goes once the new
// content is: a kill between the two leaves the copy, which the next open offers.
bool WriteInPlace(const std::string& target, const FileContent& content, int* err, std::string* reason) {
    std::vector<uint8_t> image;
    bool made = false;
    int putErr = 0;
    try {
        made = content([&image](const uint8_t* p, size_t n) {
            image.insert(image.end(), p, p + n);
            return true;
        });
    } catch (const std::bad_alloc&) {
        putErr = ENOMEM;
    }
    if (!made) {
        *err = putErr ? putErr : EIO;
        return false;
    }
    int step = 0;
    Step(&step);
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    auto failed = [&] {
        *err = errno;
        ::close(fd);
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed();
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return failed();
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    SaveCopy copy;
    std::string why;
    if (!KeepSaveCopy(fd, st.st_dev, st.st_ino, image.size(), ContentHash(image.data(), image.size()), &copy, &why)) {
        ::close(fd);
        *err = EIO;
        *reason = "no copy of the file as it was could be kept (" + why + ")";
        return false;
    }
    Step(&step);
    if (off_t(image.size()) > st.st_size && ::fallocate(fd, 0, 0, off_t(image.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int saved = errno;
        if (::ftruncate(fd, st.st_size) == 0) RemoveSaveCopies(st.st_dev, st.st_ino);
        errno = saved;
        return failed();
    }
    if (!WriteAllAt(fd, image.data(), image.size(), &step) || ::ftruncate(fd, off_t(image.size())) != 0 ||
        ::fsync(fd) != 0) {
        // The copy stays: the file may be partly new.
        *reason = std::string(std::strerror(errno)) + "; the file as it was is kept at " + copy.path;
        return failed();
    }
    Step(&step);
    if (::close(fd) != 0) {
        *err = errno;
        *reason = std::string(std::strerror(errno)) + "; the file as it was is kept at " + copy.path;
        return false;
    }
    RemoveSaveCopies(st.st_dev, st.st_ino);
    Step(&step);
    return true;
}

// Where a symbolic link that leads to no file yet points: the file a save through it makes.
bool DanglingTarget(const std::string& path, std::string* target) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        char text[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), text, sizeof text - 1);
        if (n < 0) return false;
        text[n] = 0;
        std::string next = text;
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        if (next[0] != '/') {
            const size_t slash = at.rfind('/');
            if (slash != std::string::npos) next = at.substr(0, slash + 1) + next;
        }
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            *target = next;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            // It leads somewhere after all (made meanwhile, or a folder on the way is missing).
            errno = ENOENT;
            return false;
        }
        at = next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error,
                         TempFileKind kind) {
    return WriteFileAtomically(
        path, [&bytes](const ByteSink& put) { return put(bytes.data(), bytes.size()); }, error, kind);
}

bool WriteFileAtomically(const std::string& path, const FileContent& content, std::string* error,
                         TempFileKind kind) {
    if (path.empty()) return Fail(error, ENOENT);
    // Replace what a link points to, not the link itself; a link to no file yet makes that file.
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (::realpath(path.c_str(), resolved))
            target = resolved;
        else if (errno != ENOENT || !DanglingTarget(path, &target))
            return Fail(error, errno);
    }
    exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return Fail(error, EISDIR);
    // The rename would replace a file the user may not write; that is his to decide, not ours.
    if (exists && !MayWrite(target, st)) return Fail(error, EACCES);

    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const struct stat* old = exists ? &st : nullptr;
    RemoveStaleSaveTemps(dir, base);
    int err = 0;
    Outcome done = Outcome::Unsupported;
    // A file of several names would lose all but this one to a replacement.
    if (old && st.st_nlink > 1) done = Outcome::InPlace;
    if (done == Outcome::Unsupported && kind == TempFileKind::Unnamed)
        done = WriteUnnamed(dir, base, target, mode, old, content, &err);
    if (done == Outcome::Unsupported) done = WriteNamed(dir, base, target, mode, old, content, &err);
    if (done == Outcome::InPlace) {
        std::string reason;
        if (WriteInPlace(target, content, &err, &reason)) return true;
        if (reason.empty()) return Fail(error, err ? err : EIO);
        if (error) *error = reason;
        return false;
    }
    if (done != Outcome::Done) return Fail(error, err ? err : EIO);
    SyncFolder(dir);
    // A copy an earlier in-place save of the old file left is of no use now.
    if (old) RemoveSaveCopies(st.st_dev, st.st_ino);
    return true;
}

}  // namespace qv
