/*
 * Serialises the three kinds of style file into byte vectors, with every number stored
 * little-endian. BuildHeader lays the header fields out at fixed offsets in a 706-byte array,
 * which WriteRecipeImage then embeds before the rows; the catalog and preset writers stand on
 * their own. WriteFile only writes the finished bytes to disk.
 */
#include "styles/style_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qv::styles {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}
// Negative values keep their two's-complement bytes: -1 is stored as 0xFF 0xFF.
void Set16(std::array<uint8_t, 706>& h, size_t at, int v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(unsigned(v) >> 8);
}
// Copies at most width-1 bytes; the array starts zeroed, so the byte after the text stays 0 as its
// terminator.
void SetText(std::array<uint8_t, 706>& h, size_t at, size_t width, const std::string& s) {
    std::memcpy(&h[at], s.data(), std::min(s.size(), width - 1));
}
void PutItem(std::vector<uint8_t>& out, uint32_t code, const std::string& text) {
    Put32(out, code);
    const size_t n = std::min<size_t>(text.size(), 255);
    out.push_back(uint8_t(n));
    out.insert(out.end(), text.begin(), text.begin() + long(n));
}

}  // namespace

std::array<uint8_t, 706> BuildHeader(const HeaderFields& f) {
    // The offsets run without gaps: tag 0..3, ranges 4..19, texts at 20 and 36, keys 52, time base
    // 56, meter 58, available 74, keep 82..105, initial 106, actions 114..193, and description
    // 194..705, which fills all 706 bytes.
    std::array<uint8_t, 706> h{};
    std::memcpy(h.data(), "QV21", 4);
    const int16_t* pairs[] = {f.tempo, f.durations, f.velocity, f.expression};
    for (size_t k = 0; k < 4; ++k) {
        Set16(h, 4 + k * 4, pairs[k][0]);
        Set16(h, 6 + k * 4, pairs[k][1]);
    }
    SetText(h, 20, 16, f.scoreType);
    SetText(h, 36, 16, f.phraseMarkers);
    Set16(h, 52, f.keys[0]);
    Set16(h, 54, f.keys[1]);
    Set16(h, 56, f.timeBase);
    SetText(h, 58, 16, f.meter);
    std::memcpy(&h[74], f.available, 8);
    for (size_t k = 0; k < 6; ++k)
        for (size_t b = 0; b < 4; ++b) h[82 + k * 4 + b] = uint8_t(f.keep[k] >> (8 * b));
    for (size_t k = 0; k < 4; ++k) Set16(h, 106 + k * 2, f.initial[k]);
    for (size_t k = 0; k < 5; ++k) SetText(h, 114 + k * 16, 16, f.actions[k]);
    SetText(h, 194, 512, f.description);
    return h;
}

std::vector<uint8_t> WriteRecipeImage(const std::array<uint8_t, 706>& header, const std::vector<RecipeRow>& rows) {
    // Each row is a name of up to 63 bytes with its length, the converter number, the blob with
    // its length, the disabled byte and every depth pair.
    std::vector<uint8_t> out = {'S', 'A', 'C', 'S'};
    Put16(out, 706);
    out.insert(out.end(), header.begin(), header.end());
    Put16(out, uint16_t(rows.size()));
    for (const RecipeRow& r : rows) {
        const size_t n = std::min<size_t>(r.name.size(), 63);
        Put16(out, uint16_t(n));
        out.insert(out.end(), r.name.begin(), r.name.begin() + long(n));
        Put16(out, r.number);
        Put16(out, uint16_t(r.blob.size()));
        out.insert(out.end(), r.blob.begin(), r.blob.end());
        out.push_back(r.disabled);
        for (const DepthPair& d : r.depths) {
            Put16(out, uint16_t(d.depth));
            Put16(out, uint16_t(d.random));
        }
    }
    return out;
}

std::vector<uint8_t> WriteCatalogImage(const std::vector<std::pair<uint32_t, std::string>>& styles,
                                       const std::vector<TreeItem>& tree) {
    std::vector<uint8_t> out = {'Q', 'V', 'L', 'S'};
    // The count covers only the flat style list; the tree items follow uncounted and the list ends
    // with 0xFFFFFFFF.
    Put32(out, uint32_t(styles.size()));
    for (const auto& [id, name] : styles) PutItem(out, id, name);
    for (const TreeItem& t : tree) PutItem(out, t.code, t.text);
    Put32(out, 0xFFFFFFFF);
    return out;
}

std::vector<uint8_t> WritePresetImage(int32_t styleId, const TransformParams& params) {
    std::vector<uint8_t> out = {'Q', 'V', 'P', 'R'};
    Put32(out, uint32_t(styleId));
    // The parameters are written as their memory's consecutive 4-byte words, in the order they lie
    // in the struct.
    int32_t w[sizeof params / 4];
    std::memcpy(w, &params, sizeof params);
    for (int32_t v : w) Put32(out, uint32_t(v));
    return out;
}

// Level 0 gives 0x80000000 and level 1 gives 0x40000000; picture 3 at level 1 gives 0x40000003.
// Codes from levels 0..16 stay at or above 0x8000, apart from the style ids below it.
uint32_t FolderCode(int level, int picture) { return (0x80000000u >> level) | uint32_t(picture & 0x7FFF); }

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    // Reports whether the stream is still good after opening and writing; a failed open also makes
    // it false.
    return bool(out);
}

}  // namespace qv::styles
