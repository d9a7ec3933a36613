/*
 * Converts a note record to four text fields and back. Time and duration go through the document's
 * own formatter and parser, pitch through ParsePitch, and velocity through a strict integer parse.
 * ParseNoteFields reports the first bad field and writes the note only after all four have parsed.
 */
#include "tools/note_properties.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "document/doc.h"
#include "document/note_edit.h"

namespace qv {

namespace {

// Semitones above C for each letter, indexed by the letter minus 'A'.
constexpr int kLetterSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
// Longer time texts are cut to this many characters before parsing.
constexpr size_t kMaxTimeText = 31;

// A whole signed decimal number, nothing else around it but blanks.
bool ParseInt(const std::string& text, long* value) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtol skips leading blanks itself; ERANGE rejects numbers outside long.
    long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *value = v;
    return true;
}

}  // namespace

NoteFields FormatNoteFields(const CQV130Doc& doc, const EventRecord& note) {
    return {doc.FormatTime(note.Time(), true), NoteName(note.Key()), doc.FormatTime(note.Duration(), false),
            std::to_string(note.Velocity())};
}

int ParsePitch(const std::string& text) {
    if (text.empty()) return -1;
    const char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G') return -1;
    int semitone = kLetterSemitones[letter - 'A'];
    size_t i = 1;
    if (i < text.size() && text[i] == '#') {
        ++semitone;
        ++i;
    }
    // The octave is one digit, or 10 when a second character follows. For example, C4 gives 0 +
    // 4*12 = 48, G10 gives 127, and G#10 gives 128, which fails the range check.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    int octave = text[i] - '0';
    if (i + 1 < text.size()) {
        if (text[i] != '1' || text[i + 1] != '0') return -1;
        octave = 10;
    }
    const int key = semitone + octave * 12;
    return key >= 0 && key <= 127 ? key : -1;
}

int ParseNoteFields(const CQV130Doc& doc, const NoteFields& f, EventRecord* note) {
    const long time = doc.ParseTime(f.time.substr(0, kMaxTimeText).c_str(), true);
    if (time < 0) return kFieldTime;
    long duration = doc.ParseTime(f.duration.substr(0, kMaxTimeText).c_str(), false);
    // A duration is 16 bits: a longer one would wrap into a short note.
    if (duration < 1 || duration > 0xFFFF) return kFieldDuration;
    long velocity = 0;
    if (!ParseInt(f.velocity, &velocity) || velocity < 1 || velocity > 127) return kFieldVelocity;
    const int key = ParsePitch(f.pitch);
    if (key < 0) return kFieldPitch;

    const long end = doc.SongEnd();
    // Keeps the note inside the song. With end 1000, time 1500 starts at 998 with duration 1, and
    // time 900 with duration 200 is cut to 99, ending at 999.
    long start = std::min(time, end - 2);
    if (start + duration >= end) duration = end - start - 1;
    duration = std::max(1L, duration);
    note->SetTime(uint64_t(std::max(0L, start)));
    note->SetDuration(duration);
    note->SetKey(uint8_t(key));
    note->SetVelocity(uint8_t(velocity));
    return kFieldNone;
}

}  // namespace qv
