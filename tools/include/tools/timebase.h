#pragma once
// Timebase: a new division for the song, with every time and duration rescaled so that the music
// stays where it was.
namespace qv {

class CQV130Doc;

// The timebases the dialog offers, in the order of its radio buttons.
inline constexpr int g_nTimebases[12] = {48, 72, 96, 120, 144, 168, 192, 216, 240, 360, 384, 480};

enum class TimebaseResult {
    Unchanged,  // no song, playing, or the division it already has
    Changed,
    TooLong,    // a time past 24 bits or a duration past 16 bits would result: nothing changed
};

// Rescales the song of doc to newDivision. A change clears every undo level (they hold the old
// timebase), marks the document modified and brings the panes up to date.
TimebaseResult ChangeTimebase(CQV130Doc& doc, int newDivision);

}  // namespace qv
