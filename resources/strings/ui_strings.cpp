/*
 * Holds the editor window's strings in one table sorted by id and finds an id by binary search.
 * The strings are command prompts paired with tooltips, toolbar and pane titles, the tempo
 * captions, the document template and the status-bar sizing texts. A compile-time check keeps the
 * table sorted, since the search would otherwise miss entries without any error. The header's
 * named ids are among these entries; the others are looked up by number, and LoadString in the
 * main table falls back to this lookup.
 */
#include "resources/ui_strings.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace {
// An id and its text. Parts within a text are joined by newlines, as a prompt and its tooltip are,
// or as the several fields of the document template (id 128) are.
struct Entry {
    int id;
    const char* text;
};
// Kept in id order (looked up by binary search).
constexpr Entry kTable[] = {
    {128, "QV\n\nQV\nStandard MIDI Files (*.mid)\n.mid\nQV30.Document\nQV30 Document"},
    {32771, "Optimize split"},
    {32772, "View Notes and Phrases only at Measures pane\nNotes"},
    {32773, "View All Controllers at Measures pane\nAll"},
    {32775, "View All Controllers at Controllers pane\nAll"},
    {32776, "Select the controllers shown at Measures pane\nSelect"},
    {32777, "Select the controllers shown at Controllers pane\nSelect"},
    {32778, "Horizontal Zoom In\nZoom +"},
    {32779, "Horizontal Zoom Out\nZoom -"},
    {32780, "Notes Vertical Zoom In\nZoom +"},
    {32781, "Notes Vertical Zoom Out\nZoom -"},
    {32782, "Zoom the Notes pane\nZoom"},
    {32783, "Snap to Grid at Measures pane\nSnap"},
    {32784, "Snap to Grid at Notes and Controllers panes\nSnap"},
    {32785, "Playback Tempo coefficient = 0.5\n0.5"},
    {32786, "Playback Tempo coefficient = 0.75\n0.75"},
    {32787, "Playback Tempo coefficient = 1.0\n1.0"},
    {32788, "Playback Tempo coefficient = 1.5\n1.5"},
    {32789, "Playback Tempo coefficient = 2.0\n2.0"},
    {32790, "x0.5"},
    {32791, "x0.75"},
    {32792, "x1.0"},
    {32793, "x1.5"},
    {32794, "x2.0"},
    {32795, "Tempo xX.XX"},
    {32796, "Main"},
    {32797, "Playback Control"},
    {32798, "Rewind Song Pointer\nRewind"},
    {32799, "Play Song or Selection\nPlay"},
    {32800, "Stop playing\nStop"},
    {32801, "Loop Song or Selection\nLoop"},
    {32802, "Fast Forward Song Pointer\nFF"},
    {32803, "Choose the MIDI output device\nMIDI Device"},
    {32804, "Phrases Control"},
    {32805, "Show or hide the Main toolbar\nMain"},
    {32806, "Show or hide the Playback toolbar\nPlayback"},
    {32807, "Show or hide the Phrases toolbar\nPhrases"},
    {32808, "Go to Previous Phrase\nPrevious Phrase"},
    {32809, "Go to Next Phrase\nNext Phrase"},
    {32810, "Go to Previous Note\nPrevious Note"},
    {32811, "Go to Next Note\nNext Note"},
    {32812, "Place Phrase Begin or delete phrase marker\nBegin"},
    {32813, "Place Phrase End or delete phrase marker\nEnd"},
    {32814, "Delete All Phrase markers in selection or all track\nDelete Phrases"},
    {32815, "Select the phrase around the Song Pointer\nSelect Phrase"},
    {32816, "Mark the selection as one phrase\nMark Phrase"},
    {32817, "Controllers Pane"},
    {32818, "Transform the selected tracks by a style\nModeling"},
    {32819, "Measure Pane"},
    {32820, "Change Transformation specific options\nTransformation"},
    {32821, "Choose the colours and the font of the panes\nColors"},
    {32822, "Change the timebase of the song\nTimebase"},
    {32823, "Filter events of the selected tracks\nFiltration"},
    {32824, "Edit"},
    {32825, "Adjust velocities, durations and controllers\nAdjusting"},
    {32826, "Controllers Vertical Zoom In\nZoom +"},
    {32827, "Controllers Vertical Zoom Out\nZoom -"},
    {32830, "Show Velocity at Controllers pane\nVelocity"},
    {32832, "Show Expression* at Controllers pane\nExpression"},
    {32833, "Show Modulation at Controllers pane\nModulation"},
    {32834, "Show Panning at Controllers pane\nPanning"},
    {32835, "Show Pitch Wheel at Controllers pane\nPitch Wheel"},
    {32836, "Show Tempo at Controllers pane\nTempo"},
    {32837, "Show no controllers at Controllers pane\nNone"},
    {32838, "Show or hide the Controllers toolbar\nControllers"},
    {32839, "Zoom the Controllers pane\nZoom"},
    {32841, "Show Velocity at Measures pane\nVelocity"},
    {32842, "Show Expression* at Measures pane\nExpression"},
    {32843, "Show Modulation at Measures pane\nModulation"},
    {32844, "Show Panning at Measures pane\nPanning"},
    {32845, "Show Pitch Wheel at Measures pane\nPitch Wheel"},
    {32846, "Show or hide the Measures toolbar\nMeasures"},
    {32847, "Initial Size"},
    {32848, "Select notes and controller values\nSelect"},
    {32849, "Editing on Notes and Controllers panes\nDraw"},
    {32850, "Erase notes and controller values\nErase"},
    {32853, "Show or hide the Edit toolbar\nEdit"},
    {32854, "Quantize the selected tracks\nQuantizing"},
    {32855, "Adjust drum notes\nDrums Adjusting"},
    {32856, "Reset MIDI Device\nDevice Reset"},
    {57600, "Close the song and start an empty document\nClose"},
    {57601, "Open a Standard MIDI File\nOpen"},
    {57603, "Save the song\nSave"},
    {57604, "Save the song under a new name\nSave As"},
    {57616, "Open this song"},
    {57634, "Copy the song to the clipboard\nCopy"},
    {57637, "Paste the clipboard's song as a new document\nPaste"},
    {57643, "Undo the last edit\nUndo"},
    {57653, "Split the window\nSplit"},
    {57664, "Program information and version\nAbout"},
    {57665, "Quit the program\nExit"},
    {57667, "Help topics\nHelp"},
    {59393, "Show or hide the status bar\nStatus Bar"},
    {59394, "xxxxxxxxxxxxxxxxxxxxxxx"},
    {59395, "000:00:000"},
    {59396, "000:00:000-000:00:000"},
    {59397, "000:00:000"},
};
// Fails the build when an entry is out of ascending order, which the lower_bound search depends
// on. Duplicate ids still pass, because is_sorted with < accepts equal neighbours; the search
// would then return the first of them.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));
}  // namespace

// Returns a pointer into the static table that stays valid for the whole program. It is never
// null, since a missing id gives "".
const char* LoadUiString(int id) {
    // lower_bound finds the first entry whose id is not below the one asked for. For example,
    // 32828 is absent and the search lands on 32830, and 32799 lands on its own entry.
    const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                      [](const Entry& e, int v) { return e.id < v; });
    // The id must be compared, because lower_bound gives only an insertion point. An absent id
    // inside the range, or one past 59397 (which gives end), both return "". An exact hit such as
    // 32799 returns "Play Song or Selection\nPlay".
    return it != std::end(kTable) && it->id == id ? it->text : "";
}

}  // namespace qv
