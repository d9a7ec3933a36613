#pragma once
// The styles catalogue, STYLES/STYLES.DAT: style ids with their names for the style list, and the
// folder tree the style tree shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct StyleEntry {
    uint32_t id;
    std::string name;
};

// One item of the style tree: a folder (id = picture index) or a style leaf (id = style id).
struct StyleTreeNode {
    bool folder = false;
    int id = 0;
    std::string text;
    std::vector<StyleTreeNode> children;
};

class CStyleCatalog {
public:
    // Reads STYLES/STYLES.DAT of the program folder; stays empty when it is missing or malformed.
    CStyleCatalog();
    virtual ~CStyleCatalog() = default;

    // Replaces the catalogue with the file at path, or with an image; false (catalogue unchanged)
    // when it is missing or malformed.
    bool Load(const std::string& path);
    bool LoadImage(const uint8_t* data, size_t size);

    bool Lock();
    void Unlock() {}
    bool NextStyle(uint32_t* id, std::string* name);
    // Leaf: level -1 and the style id; folder: its level and picture index.
    bool NextTreeItem(int* level, int* id, std::string* text);

    int Count() const { return int(m_nCount); }
    size_t LongestName() const { return m_nLongest; }
    bool Empty() const { return m_Block.empty(); }

    // The style list in file order; false when there is nothing to show.
    bool Styles(std::vector<StyleEntry>* out);
    // The folder tree: folders in file order, leaves sorted by text under the last folder read.
    bool Tree(std::vector<StyleTreeNode>* out);

    // Level of a folder code: zero bits above its highest set bit.
    static int FolderLevel(uint32_t code);

private:
    std::vector<uint8_t> m_Block;  // the file from offset 8
    uint32_t m_nCount = 0;
    size_t m_nPartASize = 0;
    size_t m_nLongest = 0;
    size_t m_nList = 0;
    size_t m_nTree = 0;
    bool m_bLocked = false;
};

inline CStyleCatalog* g_pStyleCatalog = nullptr;

}  // namespace qv
