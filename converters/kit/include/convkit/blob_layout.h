#pragma once
// Named fields of a converter's parameter blob. Each converter declares its blob as a struct and a
// table of these, once, in its blob.h; the style compiler and the tests fill blobs by name from it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace qv::conv {

// Neutral value of tables whose neutral content is element k = k (key maps).
constexpr int16_t kNeutralIdentity = INT16_MIN;

enum class FieldType : uint8_t { I16, U16, U8 };

struct BlobField {
    const char* name;
    uint16_t offset;
    uint16_t count;   // elements: 1 for a word, 128 for a curve
    FieldType type;
    int16_t neutral;  // the value that changes nothing (curves) or the usual default
};

constexpr size_t FieldWidth(FieldType t) { return t == FieldType::U8 ? 1 : 2; }
constexpr size_t FieldEnd(const BlobField& f) { return f.offset + f.count * FieldWidth(f.type); }

template <class T>
constexpr FieldType FieldTypeOf() {
    using E = std::remove_cv_t<std::remove_all_extents_t<T>>;
    static_assert(std::is_same_v<E, int16_t> || std::is_same_v<E, uint16_t> ||
                      std::is_same_v<E, uint8_t>,
                  "blob fields are 16-bit words or bytes");
    if constexpr (std::is_same_v<E, int16_t>) return FieldType::I16;
    else if constexpr (std::is_same_v<E, uint16_t>) return FieldType::U16;
    else return FieldType::U8;
}

// True when the fields follow each other without gap or overlap and end at size.
constexpr bool FieldsTile(std::span<const BlobField> fields, size_t size) {
    size_t at = 0;
    for (const BlobField& f : fields) {
        if (f.offset != at || f.count == 0) return false;
        at = FieldEnd(f);
    }
    return at == size;
}

constexpr const BlobField* FindField(std::span<const BlobField> fields, std::string_view name) {
    for (const BlobField& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace qv::conv

#define QV_BLOB_FIELD(Blob, member, neutral)                                                    \
    ::qv::conv::BlobField {                                                                     \
        #member, uint16_t(offsetof(Blob, member)),                                              \
            uint16_t(sizeof(Blob::member) / sizeof(std::remove_all_extents_t<decltype(Blob::member)>)), \
            ::qv::conv::FieldTypeOf<decltype(Blob::member)>(), int16_t(neutral)                 \
    }
