#pragma once
// The parameters pane's in-place editors, headless: whether a Patch, Vol or Pan cell opens an
// editor, what it starts at, and what its text gives back.
#include <string>

namespace qv {

class CQV130Doc;

// kind: kParamProgram, kParamVolume or kParamPan. A value may be added to a track that has none
// only when the track is on one channel and no track on that channel has such a value.
bool CanAddChannelValue(const CQV130Doc& doc, int kind, int row);
// The value an editor opens with, or -1 when the cell opens none.
int PrmEditStartValue(const CQV130Doc& doc, int kind, int row);
// The number an editor's text gives: a signed decimal 0..127, else -1.
int PrmEditValue(const std::string& text);

}  // namespace qv
