// Writing a file so that a failure never leaves it half written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "songmodel/smf_writer.h"

namespace qv {

namespace {

bool Fail(std::string* error, int err, const std::string& tmp) {
    if (!tmp.empty()) ::unlink(tmp.c_str());
    if (error) *error = std::strerror(err);
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (path.empty()) return Fail(error, ENOENT, {});
    // Replace what a link points to, not the link itself.
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), resolved)) target = resolved;
    exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return Fail(error, EISDIR, {});

    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = dir + "/." + base + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Fail(error, errno, {});

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            return Fail(error, err, tmp);
        }
        p += n;
        left -= size_t(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return Fail(error, err, tmp);
    }
    if (::close(fd) != 0) return Fail(error, errno, tmp);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return Fail(error, errno, tmp);
    return true;
}

}  // namespace qv
