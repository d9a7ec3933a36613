#include "modeling/style_catalog.h"

#include <algorithm>
#include <cstring>

#include "platform/file_bytes.h"
#include "platform/program_folder.h"

namespace qv {

namespace {

constexpr uint32_t kTreeEnd = 0xFFFFFFFF;
constexpr uint32_t kLeafLimit = 0x8000;

uint32_t U32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One {u32; u8 n; char[n]} item at at; false when it does not fit before size.
bool ItemAt(const std::vector<uint8_t>& b, size_t at, uint32_t* code, std::string* text, size_t* next) {
    if (b.size() < 5 || at > b.size() - 5) return false;
    *code = U32At(&b[at]);
    const size_t n = b[at + 4];
    if (n > b.size() - at - 5) return false;
    if (text) text->assign(reinterpret_cast<const char*>(&b[at + 5]), n);
    *next = at + 5 + n;
    return true;
}

}  // namespace

int CStyleCatalog::FolderLevel(uint32_t code) {
    int level = 0;
    for (uint32_t bit = 0x80000000u; bit && !(code & bit); bit >>= 1) ++level;
    return level;
}

CStyleCatalog::CStyleCatalog() { Load(platform::ProgramFolder() + "STYLES/STYLES.DAT"); }

bool CStyleCatalog::Load(const std::string& path) {
    std::vector<uint8_t> image;
    if (!platform::ReadFileBytes(path, &image)) return false;
    return LoadImage(image.data(), image.size());
}

bool CStyleCatalog::LoadImage(const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data, "QVLS", 4) != 0) return false;
    const uint32_t count = U32At(data + 4);
    std::vector<uint8_t> block(data + 8, data + size);
    // Every entry of both parts must lie inside the file and the tree must be closed, with no
    // folder more than one level below the folder before it.
    size_t at = 0, longest = 0;
    uint32_t code;
    std::string text;
    for (uint32_t k = 0; k < count; ++k) {
        if (!ItemAt(block, at, &code, &text, &at)) return false;
        longest = std::max(longest, text.size());
    }
    const size_t partA = at;
    int depth = -1;
    for (;;) {
        if (block.size() < 4 || at > block.size() - 4) return false;
        if (U32At(&block[at]) == kTreeEnd) break;
        if (!ItemAt(block, at, &code, nullptr, &at)) return false;
        if (code >= kLeafLimit) {
            const int level = FolderLevel(code);
            if (level > depth + 1) return false;
            depth = level;
        }
    }
    m_Block = std::move(block);
    m_nCount = count;
    m_nPartASize = partA;
    m_nLongest = longest;
    m_nList = m_nTree = 0;
    return true;
}

bool CStyleCatalog::Lock() {
    if (m_Block.empty()) return false;
    m_nList = 0;
    m_nTree = m_nPartASize;
    m_bLocked = true;
    return true;
}

bool CStyleCatalog::NextStyle(uint32_t* id, std::string* name) {
    name->clear();
    uint32_t code;
    size_t next;
    if (!m_bLocked || m_nList >= m_nPartASize || !ItemAt(m_Block, m_nList, &code, name, &next)) return false;
    *id = code;
    m_nList = next;
    return true;
}

bool CStyleCatalog::NextTreeItem(int* level, int* id, std::string* text) {
    text->clear();
    uint32_t code;
    size_t next;
    if (!m_bLocked || m_nTree + 4 > m_Block.size() || U32At(&m_Block[m_nTree]) == kTreeEnd ||
        !ItemAt(m_Block, m_nTree, &code, text, &next))
        return false;
    m_nTree = next;
    if (code < kLeafLimit) {
        *level = -1;
        *id = int(code);
    } else {
        *level = FolderLevel(code);
        *id = int(code & 0x7FFF);
    }
    return true;
}

bool CStyleCatalog::Styles(std::vector<StyleEntry>* out) {
    out->clear();
    if (m_nCount == 0 || m_nLongest == 0 || !Lock()) return false;
    StyleEntry e;
    while (NextStyle(&e.id, &e.name)) out->push_back(e);
    Unlock();
    return true;
}

bool CStyleCatalog::Tree(std::vector<StyleTreeNode>* out) {
    out->clear();
    if (!Lock()) return false;
    // Path of folder indexes from the top to the folder of each level read so far.
    std::vector<std::vector<StyleTreeNode>*> parents;
    std::vector<StyleTreeNode>* leafParent = out;  // a leaf before any folder goes to the top
    int level, id;
    std::string text;
    while (NextTreeItem(&level, &id, &text)) {
        StyleTreeNode node;
        node.id = id;
        node.text = text;
        if (level < 0) {
            // Alphabetical among the leaves already there; folders keep their place.
            auto pos = std::find_if(leafParent->begin(), leafParent->end(),
                                    [&](const StyleTreeNode& n) { return !n.folder && n.text > node.text; });
            leafParent->insert(pos, std::move(node));
            continue;
        }
        node.folder = true;
        parents.resize(size_t(level));  // loading checked that a level is at most one deeper
        std::vector<StyleTreeNode>* into = level == 0 ? out : &parents[size_t(level) - 1]->back().children;
        into->push_back(node);
        parents.push_back(into);
        leafParent = &into->back().children;
    }
    Unlock();
    return true;
}

}  // namespace qv
