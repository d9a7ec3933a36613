// qvsmf dump FILE: the song as the model holds it, one line per record.
//
//   song format F division D numerator N denompower P length L rows R sysex S texts X
//   track I name "NAME" channel C program P volume V pan N events E
//   I TICK note KEY VELOCITY DURATION CHANNEL
//   I TICK msg STATUS DATA1 DATA2        status in hex, channel in its low nibble
//   I TICK marker begin|end CHANNEL
//   I TICK tempo BPM
//   I TICK sysex OFFSET LENGTH
//   I TICK end
//   meta I TICK TYPE LENGTH BYTES     a record of the text block, after the records of its track
// The conductor is track -1. A refused file prints the user's message and exits 1.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/doc.h"
#include "file_image.h"
#include "songmodel/song.h"
#include "verbs.h"

namespace qvsmf {

namespace {

// Output built by hand into one buffer: a dump of a large song is millions of lines. Written
// straight to the descriptor, a page at a time until the output is large: on a small song each
// page the buffer (or a stdio buffer) first touches costs more than a write of it.
class Out {
public:
    ~Out() { Flush(); }
    template <size_t N>
    void Str(const char (&s)[N]) {
        std::memcpy(m_p, s, N - 1);
        m_p += N - 1;
    }
    // Text of unknown length (names): may flush first.
    void Text(const char* s) {
        size_t n = std::strlen(s);
        if (n > kLine) n = kLine;
        Reserve();
        std::memcpy(m_p, s, n);
        m_p += n;
    }
    void Ch(char c) { *m_p++ = c; }
    void Num(long v) {
        char tmp[24];
        int n = 0;
        bool neg = v < 0;
        unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            tmp[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (neg) tmp[n++] = '-';
        while (n) *m_p++ = tmp[--n];
    }
    void Hex2(unsigned v) {
        static const char kDigits[] = "0123456789ABCDEF";
        *m_p++ = kDigits[(v >> 4) & 15];
        *m_p++ = kDigits[v & 15];
    }
    // Every line stays below kLine bytes; the buffer keeps that much room free.
    void EndLine() {
        *m_p++ = '\n';
        Reserve();
    }
    void Flush() {
        for (const char* p = m_buf; p < m_p;) {
            const ssize_t n = ::write(STDOUT_FILENO, p, size_t(m_p - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // as fwrite's result before, a failed write is not reported
            p += n;
        }
        m_p = m_buf;
        if (++m_nFlushes == kSmallFlushes) m_nUsed = sizeof m_buf;
    }

private:
    void Reserve() {
        if (size_t(m_p - m_buf) > m_nUsed - 2 * kLine) Flush();
    }
    static constexpr size_t kLine = 256;
    static constexpr unsigned kSmallFlushes = 16;
    char m_buf[1 << 20];
    char* m_p = m_buf;
    size_t m_nUsed = 4096;  // of m_buf, until the output has passed kSmallFlushes pages
    unsigned m_nFlushes = 0;
};

// Length of the SysEx record at offset, 0 when it lies outside the block.
unsigned long SysexLength(const qv::CSong& song, uint32_t offset) {
    size_t size = qv::mem::Size(song.m_hSysex);
    if (size < 8 || offset > size - 8) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(song.m_hSysex->data) + offset + 4;
    return p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

void DumpRecord(Out& out, const qv::CSong& song, int index, const qv::EventRecord& r) {
    out.Num(index);
    out.Ch(' ');
    out.Num(long(r.Time()));
    if (r.IsNote()) {
        out.Str(" note ");
        out.Num(r.Key());
        out.Ch(' ');
        out.Num(r.Velocity());
        out.Ch(' ');
        out.Num(r.Duration());
        out.Ch(' ');
        out.Num(r.NoteChannel());
    } else if (r.IsChannelMessage()) {
        out.Str(" msg ");
        out.Hex2(r.Status());
        out.Ch(' ');
        out.Num(r.Data1());
        out.Ch(' ');
        out.Num(r.Data2());
    } else if (r.IsMarker()) {
        if (r.MarkerIsEnd())
            out.Str(" marker end ");
        else
            out.Str(" marker begin ");
        out.Num(r.b[7] & 0x0F);
    } else if (r.IsTempo()) {
        out.Str(" tempo ");
        out.Num(r.Bpm());
    } else if (r.IsSysexRef()) {
        out.Str(" sysex ");
        out.Num(long(r.SysexOffset()));
        out.Ch(' ');
        out.Num(long(SysexLength(song, r.SysexOffset())));
    } else if (r.IsEnd()) {
        out.Str(" end");
    } else {
        out.Str(" special ");
        out.Hex2(r.b[4]);
    }
    out.EndLine();
}

// A record of the text block: its meta type and length in hex and decimal, then its first
// kMetaBytes bytes in hex, and "+" when it holds more.
void DumpMeta(Out& out, const qv::CSong& song, const qv::TextRecord& r) {
    constexpr uint32_t kMetaBytes = 96;
    const uint8_t* p = static_cast<const uint8_t*>(song.m_hText->data) + r.offset;
    out.Str("meta ");
    out.Num(r.track);
    out.Ch(' ');
    out.Num(long(r.tick));
    out.Ch(' ');
    if (r.type < 0)
        out.Str("--");
    else
        out.Hex2(unsigned(r.type));
    out.Ch(' ');
    out.Num(long(r.length));
    out.Ch(' ');
    for (uint32_t i = 0; i < r.length && i < kMetaBytes; ++i) out.Hex2(p[i]);
    if (r.length > kMetaBytes) out.Ch('+');
    out.EndLine();
}

}  // namespace

int RunDump(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: qvsmf dump FILE\n");
        return 2;
    }
    ImageBytes image;
    std::string error;
    const FileImage read = ReadFileImage(argv[0], image, error);
    if (read != FileImage::Read) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return read == FileImage::Refused ? 1 : 2;
    }
    qv::CSong song;
    if (const qv::SmfLoadResult loaded = song.LoadSmf(image.data(), image.size); !loaded) {
        std::fprintf(stderr, "%s\n", qv::ImportFailureMessage(loaded, argv[0]).text.c_str());
        return 1;
    }
    static Out out;  // 1 MB: not on the stack
    out.Str("song format ");
    out.Num(song.m_nFormat);
    out.Str(" division ");
    out.Num(song.m_nDivision);
    out.Str(" numerator ");
    out.Num(song.m_nNumerator);
    out.Str(" denompower ");
    out.Num(song.m_nDenomPower);
    out.Str(" length ");
    out.Num(song.m_nLength);
    out.Str(" rows ");
    out.Num(song.GetInfo(qv::kInfoRows));
    out.Str(" sysex ");
    out.Num(song.m_nSysexCount);
    out.Str(" texts ");
    out.Num(song.m_nTextCount);
    out.EndLine();

    std::vector<qv::CMidiTrack*> tracks;
    tracks.push_back(song.m_pConductor.get());
    for (auto& t : song.m_Tracks) tracks.push_back(t.get());
    // The text block's records by track, each track's in block order; those of an index that
    // names no track come after the last track.
    std::vector<qv::TextRecord> metas = song.TextRecords();
    std::stable_sort(metas.begin(), metas.end(),
                     [](const qv::TextRecord& a, const qv::TextRecord& b) { return a.track < b.track; });
    auto meta = metas.cbegin();
    for (qv::CMidiTrack* t : tracks) {
        qv::TrackRecord rec{};
        song.GetInfo(qv::kInfoTrackRecord, t->m_nIndex, &rec);
        out.Str("track ");
        out.Num(t->m_nIndex);
        out.Str(" name \"");
        out.Text(t->m_nIndex < 0 ? "" : rec.named ? song.TrackName(t->m_nIndex).c_str() : "---");
        out.Str("\" channel ");
        out.Num(rec.channel);
        out.Str(" program ");
        out.Num(t->m_nProgram);
        out.Str(" volume ");
        out.Num(t->m_nVolume);
        out.Str(" pan ");
        out.Num(t->m_nPan);
        out.Str(" events ");
        out.Num(long(t->m_nEventCount));
        out.EndLine();
        if (const qv::EventRecord* r = t->Lock()) {
            for (uint32_t i = 0; i <= t->m_nEventCount; ++i) DumpRecord(out, song, t->m_nIndex, r[i]);
            t->Unlock();
        }
        for (; meta != metas.cend() && meta->track <= t->m_nIndex; ++meta) DumpMeta(out, song, *meta);
    }
    for (; meta != metas.cend(); ++meta) DumpMeta(out, song, *meta);
    return 0;
}

}  // namespace qvsmf
