#pragma once
// The document's launch commands of the Filter, Quantizer, Adjuster and Drums Adjuster.
namespace qv {

class CommandMap;
class CQV130Doc;

void RegisterToolCommands(CommandMap& commands, CQV130Doc& doc);

}  // namespace qv
