#pragma once
// A working set over what the document has selected.
#include <cstdint>

namespace qv {

class CQV130Doc;
class CWorkingSet;

// Takes the document's selected rows and its selection (or the whole song); the set's write-backs
// then repaint the document's views. exprCtrl stands for Expression* in the copies. A null
// document leaves the set empty.
void AttachToDocument(CWorkingSet& set, CQV130Doc* doc, uint8_t exprCtrl);

}  // namespace qv
