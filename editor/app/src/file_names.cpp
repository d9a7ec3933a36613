/*
 * Converts file names between the raw bytes of the file system and QString without losing any
 * byte. Valid UTF-8 sequences become their characters, and each byte that starts no valid sequence
 * becomes the lone low surrogate 0xDC00 plus that byte, which the reverse conversion turns back
 * into the same byte. Also makes names absolute against the working directory, takes their folder,
 * and gives the last path part as display text.
 */
#include "editor/app/file_names.h"

#include <unistd.h>

#include <climits>

namespace qv {

namespace {

// Length of the valid UTF-8 sequence at p (at most n bytes there), 0 when there is none.
size_t ValidSequence(const unsigned char* p, size_t n, char32_t* cp) {
    // The lead byte fixes the sequence length and its own payload bits; least is the smallest
    // value that length may encode, used below to reject overlong forms.
    const unsigned char b = p[0];
    size_t len;
    char32_t v, least;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) len = 2, v = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0) len = 3, v = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0) len = 4, v = b & 0x07, least = 0x10000;
    else return 0;
    // A sequence cut off by the end of the buffer is invalid, so the lead byte alone is taken as
    // undecodable.
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        // Each continuation byte must be 10xxxxxx and adds six bits; for C3 A9, v = 0x03 << 6 |
        // 0x29 = 0xE9.
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
    if (v < least || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0;
    *cp = v;
    return len;
}

// Encodes v as one to four bytes by the standard UTF-8 layout, the byte count chosen by the
// value's range.
void PutUtf8(std::string& out, char32_t v) {
    if (v < 0x80) {
        out += char(v);
    } else if (v < 0x800) {
        out += char(0xC0 | (v >> 6));
        out += char(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += char(0xE0 | (v >> 12));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    } else {
        out += char(0xF0 | (v >> 18));
        out += char(0x80 | ((v >> 12) & 0x3F));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    }
}

}  // namespace

QString FileNameToQString(const std::string& bytes) {
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        char32_t cp = 0;
        const size_t len = ValidSequence(p + i, n - i, &cp);
        if (len) {
            const char32_t one[1] = {cp};
            out += QString::fromUcs4(one, 1);
            i += len;
        } else {
            // Only bytes of 0x80 and above can fail, so these characters lie in 0xDC80..0xDCFF;
            // byte 0xFF becomes U+DCFF. Only that one byte is consumed, so a bad byte never
            // swallows the valid bytes after it.
            out += QChar(char16_t(0xDC00 + p[i]));
            ++i;
        }
    }
    return out;
}

std::string FileNameToBytes(const QString& name) {
    std::string out;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        // A proper surrogate pair stands for one character above U+FFFF and is written as a
        // four-byte sequence.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode())) {
            PutUtf8(out, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += char(c - 0xDC00);
        } else if (QChar::isSurrogate(c)) {
            PutUtf8(out, 0xFFFD);
        } else {
            PutUtf8(out, c);
        }
    }
    return out;
}

// Empty and absolute names come back unchanged, and so does a relative name when the working
// directory cannot be read. A leading "./" is dropped: "./a.mid" in /home/u gives "/home/u/a.mid".
std::string AbsoluteFileName(const std::string& bytes) {
    if (bytes.empty() || bytes[0] == '/') return bytes;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return bytes;
    std::string out = cwd;
    // Keeps a slash between directory and name without doubling it when the directory is the root.
    if (out.empty() || out.back() != '/') out += '/';
    return out + (bytes.compare(0, 2, "./") == 0 ? bytes.substr(2) : bytes);
}

std::string FolderOfFileName(const std::string& bytes) {
    const std::string abs = AbsoluteFileName(bytes);
    const size_t slash = abs.rfind('/');
    // No slash remains only for an empty name or a relative one whose working directory was
    // unknown; a file directly in the root gives "/".
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : abs.substr(0, slash);
}

// Only the part after the last slash is shown; a name without a slash is shown whole.
QString DisplayedFileName(const std::string& bytes) {
    const size_t slash = bytes.rfind('/');
    // Shown as text: a byte of no valid character shows as the replacement character.
    return QString::fromUtf8(slash == std::string::npos ? bytes : bytes.substr(slash + 1));
}

}  // namespace qv
