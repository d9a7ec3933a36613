#pragma once
// The document's view commands: the lanes the measures and controllers panes show, the zooms of
// the notes and controllers panes with the centre kept, and going from note to note and phrase to
// phrase with the preview of the notes reached. All of them with their enable and check rules.
#include "ui/command_router.h"

namespace qv {

class CQV130Doc;

void RegisterViewCommands(CommandMap& commands, CQV130Doc& doc);

}  // namespace qv
