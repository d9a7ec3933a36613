#include "songmodel/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/memblock.h"
#include "platform/prefault.h"

namespace qv {

namespace {

// Steps of a read that moves the progress bar.
constexpr size_t kReadSteps = 32;

bool ReadFully(int fd, uint8_t* p, size_t n) {
    // The read writes every byte: its pages are mapped at once rather than one fault at a time.
    if (n >= platform::kPrefaultMinBytes) platform::PrefaultForWrite(p, n);
    while (n) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}

}  // namespace

uint8_t* AllocSongImage(size_t size) {
    if (mem::detail::ShouldFail()) return nullptr;
    void* p = size >= platform::kLargeBlockMinBytes ? platform::AllocForLargeWrite(size) : std::malloc(size ? size : 1);
    return static_cast<uint8_t*>(p);
}

CSongFile::~CSongFile() {
    if (m_fd >= 0) ::close(m_fd);
}

SongFileStatus CSongFile::Open(const std::string& path) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_nSize = 0;
    m_nError = 0;
    // Without O_NONBLOCK a named pipe would keep the open waiting for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        m_nError = errno;
        return SongFileStatus::CantOpen;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        m_nError = known ? 0 : errno;
        ::close(fd);
        return SongFileStatus::CantOpen;
    }
    m_nSize = uint64_t(st.st_size);
    if (m_nSize > kMaxSongFileSize) {
        ::close(fd);
        return SongFileStatus::TooLarge;
    }
    // Reads of a regular file do not wait anyway; back to the ordinary mode all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    return SongFileStatus::Ok;
}

bool CSongFile::ReadHead(uint8_t* into) {
    if (m_fd < 0 || m_nSize < kSongFileHeadBytes) return false;
    for (size_t done = 0; done < kSongFileHeadBytes;) {
        const ssize_t got = ::pread(m_fd, into + done, kSongFileHeadBytes - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_nError = got == 0 ? EIO : errno;
            return false;
        }
        done += size_t(got);
    }
    return true;
}

bool CSongFile::Read(uint8_t* into, IProgress* progress) {
    if (m_fd < 0) return false;
    const size_t size = size_t(m_nSize);
    if (!progress || size < kProgressReadSize) {
        if (ReadFully(m_fd, into, size)) return true;
        m_nError = errno;
        return false;
    }
    progress->Begin(long(kReadSteps));
    progress->PostEnd();
    const size_t piece = (size + kReadSteps - 1) / kReadSteps;
    for (size_t done = 0; done < size;) {
        const size_t n = size - done < piece ? size - done : piece;
        if (!ReadFully(m_fd, into + done, n)) {
            m_nError = errno;
            return false;
        }
        done += n;
        progress->Step();
    }
    return true;
}

}  // namespace qv
