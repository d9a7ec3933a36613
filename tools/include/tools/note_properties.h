#pragma once
// Note Properties below its dialog: one note's time, pitch, duration and velocity as text, and
// the text read back into a record.
#include <string>

#include "songmodel/event_record.h"

namespace qv {

class CQV130Doc;

struct NoteFields {
    std::string time;      // measure:beat:tick, counted from 1
    std::string pitch;     // "C5"
    std::string duration;  // measure:beat:tick, counted from 0
    std::string velocity;
};

// The fields in the order the dialog checks them.
enum NoteField : int { kFieldNone = -1, kFieldTime = 0, kFieldDuration = 1, kFieldVelocity = 2, kFieldPitch = 3 };

NoteFields FormatNoteFields(const CQV130Doc& doc, const EventRecord& note);
// The note number of a pitch text ("C5", "B#4", "G10"), or -1.
int ParsePitch(const std::string& text);
// Reads the fields into note (time, duration, key and velocity; the rest kept), fitted into the
// song. Result: the first bad field, or kFieldNone.
int ParseNoteFields(const CQV130Doc& doc, const NoteFields& fields, EventRecord* note);

}  // namespace qv
