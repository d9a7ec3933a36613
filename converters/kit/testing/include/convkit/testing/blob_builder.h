#pragma once
// A converter's parameter blob, filled by field name from the converter's layout table. Every
// field starts at its neutral value, so a fresh blob changes nothing.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "convkit/blob_layout.h"

namespace qv::convtest {

using qv::conv::kNeutralIdentity;

class BlobBuilder {
public:
    BlobBuilder(std::span<const qv::conv::BlobField> fields, size_t size);

    // Unknown names and indexes past a field throw std::invalid_argument.
    BlobBuilder& Set(std::string_view name, int value) { return Set(name, 0, value); }
    BlobBuilder& Set(std::string_view name, int index, int value);
    BlobBuilder& Fill(std::string_view name, int value);
    // Points from index 0 on.
    BlobBuilder& Points(std::string_view name, std::initializer_list<int> values);
    BlobBuilder& Neutral(std::string_view name);
    int Get(std::string_view name, int index = 0) const;

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::span<const qv::conv::BlobField> Fields() const { return fields_; }

private:
    const qv::conv::BlobField& Field(std::string_view name) const;
    void Store(const qv::conv::BlobField& f, int index, int value);

    std::span<const qv::conv::BlobField> fields_;
    std::vector<uint8_t> bytes_;
};

}  // namespace qv::convtest
