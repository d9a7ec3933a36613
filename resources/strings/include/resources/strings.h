#pragma once
// The program's string table: texts by resource id, shared by every layer.
namespace qv {

enum StringId : int {
    IDS_PHYS_MEMORY = 103,
    IDS_DISK_SPACE = 110,
    IDS_UNAVAILABLE = 111,
    IDS_NO_MEMORY = 256,
    IDS_CANT_LOAD_SEQUENCER = 257,
    IDS_CANT_WRITE_FILE = 258,
    IDS_IMPORT_ERROR = 259,
    IDS_CANT_CREATE_SMF = 260,
    IDS_CLIPBOARD_ERROR = 261,
    IDS_CANT_LOAD_STYLES = 262,
    IDS_INTEGER_0_127 = 265,
    IDS_INTEGER_1_64 = 267,
    IDS_CANT_LOAD_STYLE = 268,
    IDS_BAD_FILE_FORMAT = 269,
    IDS_NO_DATA = 270,
    IDS_ILLEGAL_VALUE = 271,
    IDS_INTEGER_NEG10_NEG1 = 272,
    IDS_INTEGER_9_18 = 273,
    IDS_UNRECOGNIZED_DATA = 275,
    IDS_FILE_TOO_LONG = 290,
    IDS_FORMAT2_UNSUPPORTED = 291,
    IDS_SONG_TOO_LONG_TO_SAVE = 292,
    IDS_TOO_MANY_TRACKS = 293,
    IDS_TIMEBASE_TOO_LONG = 294,
    IDS_SEQUENCER_LOST = 296,
    IDS_CANT_LOAD_CONVERTER = 297,
};

// The text of a string id, or "" when the table has none.
const char* LoadString(int id);

}  // namespace qv
