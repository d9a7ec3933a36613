#pragma once
// The document's launch commands of the Filter, Quantizer, Adjuster and Drums Adjuster.
namespace qv {

class CommandMap;
class CQV130Doc;
struct TransformSettings;

// settings: the application's, as each launch finds them.
void RegisterToolCommands(CommandMap& commands, CQV130Doc& doc, const TransformSettings& settings);

}  // namespace qv
