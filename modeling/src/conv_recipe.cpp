/*
 * Loads numbered .CNV style files from the STYLES folder and reads their fixed-size header for
 * display and defaults. A file must start with "SACS", then the header size, then a header that
 * begins with "QV21", then a row count no larger than kConvStepCount, then that many rows. Cursor
 * gives bounded little-endian reads, and ReadRow fills one ConvStep from them. LoadConversionFile
 * parses into a temporary and moves it over the caller's recipe only on success. The header
 * accessors pick fields by fixed byte offsets.
 */
#include "modeling/conv_recipe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/file_bytes.h"
#include "platform/program_folder.h"
#include "tools/range_text.h"

namespace qv {

namespace {

// Bounded little-endian reader over a file image.
class Cursor {
public:
    Cursor(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Bytes(void* out, size_t n) {
        // m_at never passes m_n, so the subtraction cannot wrap; a failed read leaves the position
        // unchanged.
        if (n > m_n - m_at) return false;
        if (n) std::memcpy(out, m_p + m_at, n);
        m_at += n;
        return true;
    }
    bool U16(uint16_t* v) {
        uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        *v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool I16(int16_t* v) {
        uint16_t u;
        if (!U16(&u)) return false;
        *v = int16_t(u);
        return true;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
};

// A row is read in this order: int16 name length (0 to 63), the name bytes, u16 number, int16 blob
// size, the blob, one disabled byte, then a depth/random int16 pair for each entry of depths.
int ReadRow(Cursor& c, ConvStep& row) {
    int16_t len;
    if (!c.I16(&len) || len < 0 || len > 63) return kRecipeBadFormat;
    if (!c.Bytes(row.name, size_t(len))) return kRecipeBadFormat;
    // The name is terminated at len, so up to 63 characters plus the terminator are stored.
    row.name[len] = 0;
    int16_t size;
    if (!c.U16(&row.number) || !c.I16(&size) || size < 0) return kRecipeBadFormat;
    row.blobSize = size;
    try {
        // The storage is at least kMinBlobStorage bytes and zero-filled, while blobSize keeps the
        // size given in the file.
        row.blob.assign(std::max<size_t>(size_t(size), kMinBlobStorage), 0);
    } catch (const std::bad_alloc&) {
        return kRecipeNoMemory;
    }
    if (!c.Bytes(row.blob.data(), size_t(size)) || !c.Bytes(&row.disabled, 1)) return kRecipeBadFormat;
    for (DepthPair& d : row.depths)
        if (!c.I16(&d.depth) || !c.I16(&d.random)) return kRecipeBadFormat;
    return kRecipeOk;
}

uint16_t U16At(const std::array<uint8_t, kCnvHeaderSize>& h, size_t at) { return uint16_t(h[at] | (h[at + 1] << 8)); }
// The same two bytes read as signed: 0xFFFF gives -1.
int I16At(const std::array<uint8_t, kCnvHeaderSize>& h, size_t at) { return int16_t(U16At(h, at)); }

// A text field that may fill its whole width without a terminator.
std::string FieldText(const std::array<uint8_t, kCnvHeaderSize>& h, size_t at, size_t width) {
    // strnlen stops at width, so a 16-byte field full of letters yields all 16 characters.
    const char* p = reinterpret_cast<const char*>(h.data() + at);
    return std::string(p, strnlen(p, width));
}

}  // namespace

// On failure out may already hold the new header or some rows, which is why LoadConversionFile
// parses into a temporary. Steps past the row count are left as empty ConvSteps.
int ParseConversionImage(const uint8_t* data, size_t size, ConversionRecipe& out) {
    Cursor c(data, size);
    char magic[4];
    uint16_t headerSize;
    if (!c.Bytes(magic, 4) || std::memcmp(magic, "SACS", 4) != 0) return kRecipeBadFormat;
    if (!c.U16(&headerSize) || headerSize != kCnvHeaderSize) return kRecipeBadFormat;
    if (!c.Bytes(out.header.data(), kCnvHeaderSize) || std::memcmp(out.header.data(), "QV21", 4) != 0)
        return kRecipeBadFormat;
    uint16_t rows;
    if (!c.U16(&rows) || rows > kConvStepCount) return kRecipeBadFormat;
    for (auto& s : out.steps) s = ConvStep{};
    for (int k = 0; k < rows; ++k)
        if (int r = ReadRow(c, out.steps[size_t(k)]); r != kRecipeOk) return r;
    return kRecipeOk;
}

std::string RecipePath(int number) {
    char name[32];
    // Number 42 gives "00042.CNV".
    std::snprintf(name, sizeof name, "%05d.CNV", number);
    return platform::ProgramFolder() + "STYLES/" + name;
}

int LoadConversionFile(int number, ConversionRecipe& recipe) {
    // -1 means no style: the current recipe is kept and success is returned.
    if (number == -1) return kRecipeOk;
    std::vector<uint8_t> image;
    try {
        if (!platform::ReadFileBytes(RecipePath(number), &image)) return kRecipeCantOpen;
        // Parsed into a temporary so that a bad file leaves the loaded style alone.
        auto next = std::make_unique<ConversionRecipe>();
        if (int r = ParseConversionImage(image.data(), image.size(), *next); r != kRecipeOk) return r;
        recipe = std::move(*next);
    } catch (const std::bad_alloc&) {
        return kRecipeNoMemory;
    }
    return kRecipeOk;
}

// Clears every step and zeroes the header, so header texts read empty and flags and values read 0.
void ResetConvSteps(ConversionRecipe& recipe) {
    FreeConvSteps(recipe);
    recipe.header.fill(0);
}

void FreeConvSteps(ConversionRecipe& recipe) {
    for (auto& s : recipe.steps) s = ConvStep{};
}

// The table runs from the largest threshold down, and the first threshold not above v names it;
// for example, 100 skips 120 and matches 60, giving "1/2".
const char* DurationName(int v) {
    static constexpr struct {
        int threshold;
        const char* name;
    } kNames[] = {{1000, "8/1"}, {800, "7/1"},  {700, "6/1"},  {600, "5/1"},  {500, "4/1"},
                  {380, "3/1"},  {250, "2/1"},  {120, "1/1"},  {60, "1/2"},   {30, "1/4"},
                  {22, "1/4T"},  {15, "1/8"},   {11, "1/8T"},  {7, "1/16"},   {5, "1/16T"},
                  {4, "1/32"},   {3, "1/32T"},  {2, "1/64"},   {0, "1/64T"}};
    for (const auto& n : kNames)
        if (v >= n.threshold) return n.name;
    return "1/64T";  // negative values take the shortest name
}

std::string FormatDurationRange(int a, int b) {
    // Equal bounds give a single name; otherwise the result looks like "1/8...1/2".
    return a == b ? std::string(DurationName(a)) : std::string(DurationName(a)) + "..." + DurationName(b);
}

// Items 0 to 4 are consecutive 16-byte fields from offset 114, and item 5 is a 512-byte field at
// 194. The range items pair two int16 values. For item 14, a zero shows as "Indifferent". Unknown
// items give an empty string.
std::string CnvHeaderText(const std::array<uint8_t, kCnvHeaderSize>& h, int item) {
    switch (item) {
        case 0: case 1: case 2: case 3: case 4: return FieldText(h, 114 + size_t(item) * 16, 16);
        case 5: return FieldText(h, 194, 512);
        case 6: return FieldText(h, 58, 16);
        case 7: return FormatRange(I16At(h, 4), I16At(h, 6));
        case 8: return FormatDurationRange(I16At(h, 8), I16At(h, 10));
        case 9: return FormatRange(I16At(h, 12), I16At(h, 14));
        case 10: return FormatRange(I16At(h, 16), I16At(h, 18));
        case 11: return FieldText(h, 20, 16);
        case 12: return FieldText(h, 36, 16);
        case 13: return FormatRange(I16At(h, 52), I16At(h, 54));
        case 14: return U16At(h, 56) ? std::to_string(U16At(h, 56)) : std::string("Indifferent");
        default: return {};
    }
}

// Eight one-byte flags sit at offsets 74 to 81; an index outside 0 to 7 gives 0.
int CnvHeaderFlag(const std::array<uint8_t, kCnvHeaderSize>& h, int i) { return i >= 0 && i < 8 ? h[74 + size_t(i)] : 0; }

// Values 0 to 5 are 32-bit little-endian at 82 + 4i, and values 6 to 9 are int16 at 106 + 2(i -
// 6), ending just before the text fields at 114.
long CnvHeaderValue(const std::array<uint8_t, kCnvHeaderSize>& h, int i) {
    if (i >= 0 && i < 6) {
        size_t at = 82 + size_t(i) * 4;
        return long(uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24);
    }
    if (i >= 6 && i < 10) return I16At(h, 106 + size_t(i - 6) * 2);
    return 0;
}

// The first initial flag is always set with value 120. The other flags come from header values 1
// to 5, and initial values 1 to 3 come from header values 7 to 9. Clamp then bounds the result.
void TakeStyleDefaults(const ConversionRecipe& recipe, TransformParams* p) {
    for (int k = 0; k < kTransformRows; ++k) p->available[k] = GetCnvHeaderFlag(recipe, k) ? 1 : 0;
    p->initialFlags[0] = 1;
    p->initialValue[0] = 120;
    for (int i = 1; i < 6; ++i) p->initialFlags[i] = GetCnvHeaderValue(recipe, i) ? 1 : 0;
    for (int j = 1; j < 4; ++j) p->initialValue[j] = int32_t(GetCnvHeaderValue(recipe, 6 + j));
    p->Clamp();
}

// Compares item 12 with "required" ignoring case, so "Required" matches but "required!" fails on
// length.
bool RequiresPhraseMarkers(const std::array<uint8_t, kCnvHeaderSize>& h) {
    const std::string text = CnvHeaderText(h, 12);
    static constexpr char kRequired[] = "required";
    if (text.size() != sizeof kRequired - 1) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kRequired[i]) return false;
    return true;
}

std::string GetCnvHeaderText(const ConversionRecipe& r, int item) { return CnvHeaderText(r.header, item); }
int GetCnvHeaderFlag(const ConversionRecipe& r, int i) { return CnvHeaderFlag(r.header, i); }
long GetCnvHeaderValue(const ConversionRecipe& r, int i) { return CnvHeaderValue(r.header, i); }

}  // namespace qv
