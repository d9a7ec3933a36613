/*
 * Builds a converter's settings blob as a byte vector laid out by a field table, where each field
 * has an offset, an element count, a type (U8, U16 or I16) and a neutral value. The constructor
 * zeroes the bytes, checks that each field fits inside the size and writes that field's neutral
 * values. Set, Fill, Points and Neutral then overwrite elements by field name, all through Store,
 * and Get reads them back. Sixteen-bit elements are stored low byte first.
 */
#include "convkit/testing/blob_builder.h"

#include <stdexcept>
#include <string>

namespace qv::convtest {

using qv::conv::BlobField;
using qv::conv::FieldType;

BlobBuilder::BlobBuilder(std::span<const BlobField> fields, size_t size) : fields_(fields), bytes_(size, 0) {
    for (const BlobField& f : fields_) {
        // The check runs field by field, so fields earlier in the table have already had their
        // neutral values written when a later one throws.
        if (qv::conv::FieldEnd(f) > size) throw std::invalid_argument(std::string("field past the blob: ") + f.name);
        Neutral(f.name);
    }
}

const BlobField& BlobBuilder::Field(std::string_view name) const {
    const BlobField* f = qv::conv::FindField(fields_, name);
    if (!f) throw std::invalid_argument("no blob field " + std::string(name));
    return *f;
}

// Only the low 8 or 16 bits of value are stored: 300 into a U8 stores 44, and -1 into a U16 stores
// 0xFFFF. A negative index, or one at or past count, throws instead.
void BlobBuilder::Store(const BlobField& f, int index, int value) {
    if (index < 0 || index >= f.count) throw std::invalid_argument("index past blob field " + std::string(f.name));
    const size_t at = f.offset + size_t(index) * qv::conv::FieldWidth(f.type);
    bytes_[at] = uint8_t(value);
    if (f.type != FieldType::U8) bytes_[at + 1] = uint8_t(unsigned(value) >> 8);
}

BlobBuilder& BlobBuilder::Set(std::string_view name, int index, int value) {
    Store(Field(name), index, value);
    return *this;
}

BlobBuilder& BlobBuilder::Fill(std::string_view name, int value) {
    const BlobField& f = Field(name);
    for (int i = 0; i < f.count; ++i) Store(f, i, value);
    return *this;
}

// Values are written from index 0 in order. More values than count throws at the first surplus
// one, and fewer leave the remaining elements as they were.
BlobBuilder& BlobBuilder::Points(std::string_view name, std::initializer_list<int> values) {
    const BlobField& f = Field(name);
    int i = 0;
    for (int v : values) Store(f, i++, v);
    return *this;
}

BlobBuilder& BlobBuilder::Neutral(std::string_view name) {
    const BlobField& f = Field(name);
    // kNeutralIdentity marks a field whose neutral value is its own index, so element i gets i and
    // the field reads 0, 1, 2 and so on.
    for (int i = 0; i < f.count; ++i) Store(f, i, f.neutral == kNeutralIdentity ? i : f.neutral);
    return *this;
}

int BlobBuilder::Get(std::string_view name, int index) const {
    const BlobField& f = Field(name);
    if (index < 0 || index >= f.count) throw std::invalid_argument("index past blob field " + std::string(name));
    const size_t at = f.offset + size_t(index) * qv::conv::FieldWidth(f.type);
    switch (f.type) {
        case FieldType::U8: return bytes_[at];
        // U16 zero-extends and I16 sign-extends, so the bytes FF FF read as 65535 in one and -1 in
        // the other.
        case FieldType::U16: return uint16_t(bytes_[at] | (bytes_[at + 1] << 8));
        case FieldType::I16: return int16_t(uint16_t(bytes_[at] | (bytes_[at + 1] << 8)));
    }
    // Reached only for a type value outside the three handled cases.
    return 0;
}

}  // namespace qv::convtest
