/*
 * Maps resource ids to the program's message texts. It scans this file's table of errors and
 * status messages, then falls back to the window string table for any id not found, so one lookup
 * serves both.
 */
#include "resources/strings.h"

#include "resources/ui_strings.h"

namespace qv {

namespace {
struct Entry {
    int id;
    const char* text;
};
// Kept in id order.
constexpr Entry kTable[] = {
    {IDS_PHYS_MEMORY, "Physical memory: %lu KB"},
    {IDS_DISK_SPACE, "Disk space: %lu KB Free on %c:"},
    {IDS_UNAVAILABLE, "Unavailable"},
    {IDS_NO_MEMORY, "No memory"},
    {IDS_CANT_LOAD_SEQUENCER, "Can't load QV30 Sequencer"},
    {IDS_CANT_WRITE_FILE, "Can't write file"},
    {IDS_IMPORT_ERROR, "Import Error"},
    {IDS_CANT_CREATE_SMF, "Can't create SMF"},
    {IDS_CLIPBOARD_ERROR, "Clipboard error"},
    {IDS_CANT_LOAD_STYLES, "Can't load Styles structure"},
    {IDS_INTEGER_0_127, "Integer 0...127"},
    {IDS_INTEGER_1_64, "Integer 1...64"},
    {IDS_CANT_LOAD_STYLE, "Can't load style"},
    {IDS_BAD_FILE_FORMAT, "Bad file format"},
    {IDS_NO_DATA, "No Data"},
    {IDS_ILLEGAL_VALUE, "Illegal value"},
    {IDS_INTEGER_NEG10_NEG1, "Integer -10..-1"},
    {IDS_INTEGER_9_18, "Integer 9..18"},
    {IDS_UNRECOGNIZED_DATA, "Unrecognized data at address 0x%lX"},
    {IDS_FILE_TOO_LONG, "File is too long."},
    {IDS_FORMAT2_UNSUPPORTED, "Format 2 MIDI files are not supported."},
    {IDS_SONG_TOO_LONG_TO_SAVE, "The song is too long to be saved: the file could not be opened again."},
    {IDS_TOO_MANY_TRACKS, "The song has too many tracks to be saved: a file holds 65,534 at most."},
    {IDS_TIMEBASE_TOO_LONG, "The song does not fit this timebase: a time or a note length would be too long."},
    {IDS_SEQUENCER_LOST, "The QV30 Sequencer stopped responding. Playback is off until Play or Device Reset starts it again."},
    {IDS_CANT_LOAD_CONVERTER, "Can't load converter %s"},
};
}  // namespace

// A linear scan is enough for this short table and does not rely on its order. An id absent from
// both tables yields the window table's empty string. Texts holding %lu, %c, %lX or %s are printf
// formats whose arguments the caller supplies.
const char* LoadString(int id) {
    for (const auto& e : kTable)
        if (e.id == id) return e.text;
    return LoadUiString(id);
}

}  // namespace qv
