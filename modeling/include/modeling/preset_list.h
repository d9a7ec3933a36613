#pragma once
// Presets: the Modeler's whole parameter block with the style it was saved with, one file
// STYLES/<name>.prs each (192 bytes: "QVPR", the style id, the 184-byte block).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modeling/transform_params.h"
#include "platform/messages.h"

namespace qv {

constexpr size_t kPresetFileSize = 192;
constexpr size_t kMaxPresetName = 64;

// A name the user typed is a bare file name: not empty, at most kMaxPresetName characters, no
// path separator, no "..", no control character, and not starting with a dot.
bool IsValidPresetName(const std::string& name);
// Program folder + "STYLES/" + name + ".prs"; empty for a name that is not valid.
std::string BuildPresetPath(const std::string& name);

// Parses a preset file image; false unless it holds all 192 bytes and the magic. Values clamped.
bool ParsePresetImage(const uint8_t* data, size_t size, int32_t* styleId, TransformParams* params);

class CPresetList {
public:
    CPresetList() { Refresh(); }
    virtual ~CPresetList() = default;

    // Re-reads the names of STYLES/*.prs, sorted. A name keeps every dot but the extension's.
    void Refresh();
    const std::vector<std::string>& Names() const { return m_Names; }
    int Count() const { return int(m_Names.size()); }
    // Index of the name, compared without regard to case; -1 when absent.
    int Find(const std::string& name) const;

    // Each shows its message through sink (may be null) and returns false on failure.
    // Save refreshes the list when the name was new to it.
    bool Save(const std::string& name, int32_t styleId, const TransformParams& params, IMessageSink* sink);
    bool Load(const std::string& name, int32_t* styleId, TransformParams* params, IMessageSink* sink) const;
    bool Delete(const std::string& name, IMessageSink* sink);

private:
    std::vector<std::string> m_Names;
};

inline CPresetList* g_pPresetList = nullptr;

}  // namespace qv
