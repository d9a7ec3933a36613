// The document's life cycle: construction, clearing, loading and the song figures.

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "document/doc.h"
#include "platform/resident_memory.h"
#include "resources/strings.h"
#include "songmodel/image_pages.h"
#include "songmodel/save_copy.h"
#include "songmodel/smf_scanner.h"
#include "songmodel/smf_writer.h"
#include "songmodel/song_file.h"

namespace qv {

namespace {

// What an opened song must keep to: ticks in 24 bits, and every measure wide enough to be seen.
bool FitsThePanes(long measures, long ticksPerMeasure) {
    return measures * ticksPerMeasure <= long(kMaxTick) && measures * kMinMeasureWidth <= g_nMaxExtent;
}

}  // namespace

CQV130Doc::CQV130Doc() { m_song.m_pProgress = nullptr; }

CQV130Doc::~CQV130Doc() = default;

void CQV130Doc::SetView(int index, IDocView* view) {
    if (index >= 0 && index < kDocViewCount) m_pViews[index] = view;
}

IDocView* CQV130Doc::GetView(int index) const {
    return index >= 0 && index < kDocViewCount ? m_pViews[index] : nullptr;
}

void CQV130Doc::SetProgress(IProgress* progress) {
    m_pProgress = progress;
    m_song.m_pProgress = progress;
}

void CQV130Doc::ShowMessage(int stringId, const std::string& text) {
    if (m_pMessages) m_pMessages->ShowMessage(stringId, text);
}

void CQV130Doc::ShowMessage(int stringId) { ShowMessage(stringId, LoadString(stringId)); }

void CQV130Doc::ShowError(int stringId) {
    if (m_pMessages) m_pMessages->ShowError(stringId, LoadString(stringId));
}

bool CQV130Doc::OnNewDocument() {
    DeleteContents();
    m_bModified = false;
    m_strPathName.clear();
    m_nFileBytes = 0;
    return true;
}

void CQV130Doc::DeleteContents() {
    OnStop();
    g_nEditMode = kSelectTool;
    ApplyEditMode();
    m_song.Clear();
    m_TrackTable.clear();
    m_bSongPresent = false;
    m_bPlaying = false;
    m_bLoop = false;
    m_nTracks = 0;
    m_nMeasures = 0;
    m_nSongPtr = 0;
    m_nSelStart = m_nSelEnd = 0;
    m_bSolo = false;
    UpdateSongPtrText();
    UpdateSelectionText();
    if (IDocView* v = GetView(kParametersView)) v->EndEdit(false);
    for (int i : {kNotesView, kControllersView})
        if (IDocView* v = GetView(i)) v->SetCurrentTrack(-1);
    m_nSingleTrack = -1;
    if (m_pMainWindow) m_pMainWindow->PostCommand(kCmdTempo10);
    m_Undo.Clear();
    m_bResend = true;
}

void CQV130Doc::ReadSongInfo() {
    m_nTracks = int(m_song.GetInfo(kInfoRows));
    m_nMeasures = int(m_song.GetInfo(kInfoMeasures));
    m_nTicksPerMeasure = int(m_song.GetInfo(kInfoTicksPerMeasure));
    long numerator = m_song.GetInfo(kInfoNumerator);
    m_nTicksPerBeat = numerator > 0 ? int(m_nTicksPerMeasure / numerator) : 0;
    m_nDivision = int(m_song.GetInfo(kInfoDivision));
    m_nSysexState = int(m_song.GetInfo(kInfoSysexState));
    if (m_pSeq) m_pSeq->SeqSetTimebase(m_nDivision);
    m_TrackTable.assign(size_t(m_nTracks > 0 ? m_nTracks : 0), TrackRecord{});
    for (int r = 0; r < m_nTracks; ++r) m_song.GetInfo(kInfoTrackRecord, r, &m_TrackTable[size_t(r)]);
    g_nInsertDuration = m_nTicksPerBeat - 1 >= 1 ? m_nTicksPerBeat - 1 : 1;
    g_nInsertVelocity = 100;
}

void CQV130Doc::TakeSongInfo() {
    ReadSongInfo();
    if (m_nMeasures < 1) m_nMeasures = 1;
}

bool CQV130Doc::ReadSongImage(CSong& song, const uint8_t* image, size_t size, const std::string& fileName) {
    if (const SmfLoadResult loaded = song.LoadSmf(image, size, m_LoadOptions); !loaded) {
        const ImportMessage message = ImportFailureMessage(loaded, fileName);
        if (message.error) ShowError(message.id);
        else ShowMessage(message.id, message.text);
        return false;
    }
    const long measures = std::max(song.GetInfo(kInfoMeasures), 1L);
    const long ticksPerMeasure = song.GetInfo(kInfoTicksPerMeasure);
    const long numerator = song.GetInfo(kInfoNumerator);
    // Every pane divides by the measure and the beat: a timing without either cannot be shown.
    if (ticksPerMeasure <= 0 || numerator <= 0 || ticksPerMeasure / numerator <= 0) {
        ShowMessage(IDS_IMPORT_ERROR, ImportErrorText(fileName, "its time signature leaves no ticks to a beat"));
        return false;
    }
    if (!FitsThePanes(measures, ticksPerMeasure)) {
        ShowError(IDS_FILE_TOO_LONG);
        return false;
    }
    return true;
}

void CQV130Doc::TakeLoadedSong() {
    for (IDocView* v : m_pViews)
        if (v) v->SongLoaded();
    m_bSongPresent = true;
    TakeSongInfo();
    m_nUploadSysexState = m_nSysexState;
    UpdateSongPtrText();
    UpdateSelectionText();
}

bool CQV130Doc::LoadSongImage(const uint8_t* image, size_t size, const std::string& fileName) {
    if (!ReadSongImage(m_song, image, size, fileName)) return false;
    TakeLoadedSong();
    return true;
}

bool CQV130Doc::CheckSongOpensAgain() {
    if (m_song.m_nFormat != 0 && m_song.GetInfo(kInfoRows) > SmfMaxTrackRows()) {
        ShowMessage(IDS_TOO_MANY_TRACKS);
        return false;
    }
    // The file's length as the open will take it: its latest tick in whole measures.
    long tpm = m_song.TicksPerMeasure();
    if (tpm <= 0) return true;
    long measures = long((uint64_t(SmfSavedEnd(m_song)) + uint64_t(tpm) - 1) / uint64_t(tpm));
    if (!FitsThePanes(measures < 1 ? 1 : measures, tpm)) {
        ShowMessage(IDS_SONG_TOO_LONG_TO_SAVE);
        return false;
    }
    return true;
}

void CQV130Doc::InitialUpdateViews() {
    // The parameters pane comes first and selects the first row; the others then show it.
    if (IDocView* v = GetView(kParametersView)) v->InitialUpdate();
    if (m_bSongPresent) SelectTrack(kSelectOnly, 0);
    for (int i : {kMeasuresView, kNotesView, kControllersView})
        if (IDocView* v = GetView(i)) v->InitialUpdate();
}

namespace {

// The fixed text of a file that cannot be opened (missing, unreadable, a folder, a device).
constexpr const char* kCantOpenFile = "Can't open file.";

// The fixed text, then the file's name and why on a line of their own. err: errno of the failure,
// 0 when the file is there but not a regular one.
std::string CantOpenText(const std::string& path, int err) {
    std::string reason;
    struct stat st {};
    if (err) {
        reason = std::strerror(err);
    } else if (::stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder";
    } else if (S_ISFIFO(st.st_mode)) {
        reason = "it is a named pipe";
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        reason = "it is a device";
    } else if (S_ISSOCK(st.st_mode)) {
        reason = "it is a socket";
    } else {
        reason = "it is not a regular file";
    }
    return std::string(kCantOpenFile) + "\n" + path + ": " + reason;
}

}  // namespace

namespace {

// When a save over the file itself was cut short, the copy of the file as it was that it kept, as
// long as the file is neither that nor what the save wrote; the user is asked whether to take it.
bool TakeUnfinishedSaveCopy(IMessageSink* messages, const std::string& path, const uint8_t* bytes, size_t length,
                            std::vector<uint8_t>* out, std::string* copyPath) {
    struct stat st {};
    SaveCopy copy;
    if (::stat(path.c_str(), &st) != 0 || !FindSaveCopy(st.st_dev, st.st_ino, &copy)) return false;
    if (length == copy.newSize && ContentHash(bytes, length) == copy.newHash) {
        RemoveSaveCopies(st.st_dev, st.st_ino);
        return false;
    }
    CSongFile file;
    if (file.Open(copy.path) != SongFileStatus::Ok) return false;
    try {
        out->resize(size_t(file.Size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!file.Read(out->data())) return false;
    if (out->size() == length && std::memcmp(out->data(), bytes, length) == 0) {
        // Killed before it wrote anything.
        RemoveSaveCopies(st.st_dev, st.st_ino);
        return false;
    }
    if (!messages) return false;
    const std::string text = "The last save of " + path +
                             " did not finish, so the file may hold neither the song it held nor the one saved.\n"
                             "A copy of the file as it was before that save is kept at " + copy.path +
                             ".\nOpen that copy instead? Saving then writes it back to the file.";
    if (!messages->AskYesNo(0, text)) return false;
    *copyPath = copy.path;
    return true;
}

}  // namespace

bool CQV130Doc::OnOpenDocument(const std::string& path) {
    // The file is read into a song of its own: a file that fails leaves the open song, its name
    // and its undo levels as they were.
    const size_t residentBefore = platform::ResidentBytes();
    CSong song;
    song.m_pProgress = m_pProgress;
    bool ok = false;
    bool fromCopy = false;  // the song is that of a copy an unfinished save kept
    CSongFile file;
    const SongFileStatus opened = file.Open(path);
    if (opened == SongFileStatus::CantOpen) {
        ShowMessage(0, CantOpenText(path, file.Error()));
    } else if (opened == SongFileStatus::TooLarge) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "the file is larger than any song (%llu bytes)",
                      static_cast<unsigned long long>(file.Size()));
        ShowMessage(IDS_IMPORT_ERROR, ImportErrorText(path, reason));
    } else if (uint8_t head[kSongFileHeadBytes]; file.Size() >= sizeof head &&
               (!file.ReadHead(head) || !StartsAsSmfHeader(head, sizeof head))) {
        // Refused on its first bytes, with the reader's own message, before the rest is read.
        if (file.Error()) ShowMessage(0, CantOpenText(path, file.Error()));
        else ok = ReadSongImage(song, head, sizeof head, path);
    } else {
        const size_t length = size_t(file.Size());
        // Uncleared: the read fills it whole or it is dropped.
        uint8_t* const bytes = AllocSongImage(length);
        if (!bytes) {
            ShowMessage(IDS_NO_MEMORY);
        } else {
            // Read rather than mapped: a mapped file that another program cuts short would kill
            // this one, and the scan and the parse must see the same bytes.
            if (!file.Read(bytes, m_pProgress)) {
                ShowMessage(0, CantOpenText(path, file.Error() ? file.Error() : EIO));
            } else {
                std::vector<uint8_t> copy;
                std::string copyPath;
                if (TakeUnfinishedSaveCopy(m_pMessages, path, bytes, length, &copy, &copyPath)) {
                    fromCopy = true;
                    ok = ReadSongImage(song, copy.data(), copy.size(), copyPath);
                } else {
                    CImagePages pages(bytes, length);
                    song.m_pImageRelease = &pages;
                    ok = ReadSongImage(song, bytes, length, path);
                    song.m_pImageRelease = nullptr;
                }
            }
            std::free(bytes);
        }
    }
    if (!ok) return false;
    DeleteContents();
    m_bModified = fromCopy;
    m_song.Swap(song);
    TakeLoadedSong();
    m_strPathName = path;
    m_nFileBytes = file.Size();
    m_nResidentBeforeRead = residentBefore;
    InitialUpdateViews();
    return true;
}

std::string CQV130Doc::FormatTime(long ticks, bool oneBased) const {
    if (ticks < 0) ticks = 0;
    long measure = 0, beat = 0, tick = ticks;
    if (m_nTicksPerMeasure > 0 && m_nTicksPerBeat > 0) {
        measure = ticks / m_nTicksPerMeasure;
        long rest = ticks - measure * m_nTicksPerMeasure;
        beat = rest / m_nTicksPerBeat;
        tick = rest % m_nTicksPerBeat;
    }
    if (oneBased) {
        ++measure;
        ++beat;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%ld:%ld", measure, beat, tick);
    return text;
}

namespace {

// One number of a time text: optional blanks and sign, then decimal digits (leading zeros stay
// decimal) or 0x and hex digits. Saturates instead of overflowing.
bool ReadTimeNumber(const char*& p, int64_t* value) {
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    }
    const int64_t limit = int64_t(1) << 30;  // far past any song, small enough for the products below
    int64_t v = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else break;
        v = v * base + d;
        if (v > limit) v = limit;
    }
    if (!digits) return false;
    *value = negative ? -v : v;
    return true;
}

}  // namespace

long CQV130Doc::ParseTime(const char* text, bool oneBased) const {
    if (!text) return -1;
    int64_t part[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p++ != ':') return -1;
        if (!ReadTimeNumber(p, &part[i])) return -1;
    }
    int64_t measure = part[0], beat = part[1], tick = part[2];
    if (oneBased) {
        --measure;
        --beat;
    }
    if (measure < 0 || measure > m_nMeasures || beat < 0 || tick < 0) return -1;
    int64_t ticks = int64_t(m_nTicksPerMeasure) * measure + int64_t(m_nTicksPerBeat) * beat + tick;
    return ticks > int64_t(kMaxTick) ? -1 : long(ticks);
}

void CQV130Doc::UpdateSongPtrText() { g_szSongPtrText = m_bSongPresent ? FormatTime(m_nSongPtr, true) : " Song Ptr"; }

void CQV130Doc::UpdateSelectionText() {
    if (!m_bSongPresent)
        g_szSelectionText = " Selection";
    else if (HasSelection())
        g_szSelectionText = FormatTime(m_nSelStart, true) + "-" + FormatTime(m_nSelEnd, true);
    else
        g_szSelectionText = " All";
}

TrackRecord* CQV130Doc::GetTrackRecord(int row) {
    return row >= 0 && row < int(m_TrackTable.size()) ? &m_TrackTable[size_t(row)] : nullptr;
}

const TrackRecord* CQV130Doc::GetTrackRecord(int row) const {
    return row >= 0 && row < int(m_TrackTable.size()) ? &m_TrackTable[size_t(row)] : nullptr;
}

std::string CQV130Doc::RowName(int row) const {
    const TrackRecord* rec = GetTrackRecord(row);
    return rec && rec->named ? m_song.TrackName(row) : "---";
}

}  // namespace qv
