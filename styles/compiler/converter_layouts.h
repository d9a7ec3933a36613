/*
 * Gathers the blob layouts of the converter headers present at build time into one constant table,
 * so the style compiler can find a converter by its number and learn its field list and blob size.
 * A converter whose header is absent gets no entry, and a lookup for it returns null.
 */
#pragma once
// The blob layouts of the converters present in this tree, by converter number.
#include <cstddef>
#include <span>

#include "convkit/blob_layout.h"

#if __has_include("conv38/blob.h")
#include "conv38/blob.h"
#endif
#if __has_include("conv40/blob.h")
#include "conv40/blob.h"
#endif
#if __has_include("conv42/blob.h")
#include "conv42/blob.h"
#endif
#if __has_include("conv44/blob.h")
#include "conv44/blob.h"
#endif
#if __has_include("conv46/blob.h")
#include "conv46/blob.h"
#endif
#if __has_include("conv48/blob.h")
#include "conv48/blob.h"
#endif
#if __has_include("conv49/blob.h")
#include "conv49/blob.h"
#endif
#if __has_include("conv51/blob.h")
#include "conv51/blob.h"
#endif
#if __has_include("conv53/blob.h")
#include "conv53/blob.h"
#endif
#if __has_include("conv54/blob.h")
#include "conv54/blob.h"
#endif
#if __has_include("conv55/blob.h")
#include "conv55/blob.h"
#endif
#if __has_include("conv56/blob.h")
#include "conv56/blob.h"
#endif
#if __has_include("conv57/blob.h")
#include "conv57/blob.h"
#endif
#if __has_include("conv58/blob.h")
#include "conv58/blob.h"
#endif
#if __has_include("conv59/blob.h")
#include "conv59/blob.h"
#endif
#if __has_include("conv60/blob.h")
#include "conv60/blob.h"
#endif

namespace qv::styles {

// One converter's entry: its number, its field descriptions and the byte size of its blob type,
// which sets the size of the blob each step starts from.
struct ConverterLayout {
    int number;
    std::span<const qv::conv::BlobField> fields;
    size_t size;
};

// For nn = 42 this expands to an entry with number 42, the table qv::conv42::kConv42Fields and
// sizeof(qv::conv42::Conv42Blob); the trailing comma lets the entries stand one after another in
// the initializer.
#define QV_LAYOUT(nn) ConverterLayout{nn, qv::conv##nn::kConv##nn##Fields, sizeof(qv::conv##nn::Conv##nn##Blob)},

// Each entry repeats the has_include test of its include above, so the table holds exactly the
// headers found, in rising number order.
inline constexpr ConverterLayout kLayouts[] = {
#if __has_include("conv38/blob.h")
    QV_LAYOUT(38)
#endif
#if __has_include("conv40/blob.h")
    QV_LAYOUT(40)
#endif
#if __has_include("conv42/blob.h")
    QV_LAYOUT(42)
#endif
#if __has_include("conv44/blob.h")
    QV_LAYOUT(44)
#endif
#if __has_include("conv46/blob.h")
    QV_LAYOUT(46)
#endif
#if __has_include("conv48/blob.h")
    QV_LAYOUT(48)
#endif
#if __has_include("conv49/blob.h")
    QV_LAYOUT(49)
#endif
#if __has_include("conv51/blob.h")
    QV_LAYOUT(51)
#endif
#if __has_include("conv53/blob.h")
    QV_LAYOUT(53)
#endif
#if __has_include("conv54/blob.h")
    QV_LAYOUT(54)
#endif
#if __has_include("conv55/blob.h")
    QV_LAYOUT(55)
#endif
#if __has_include("conv56/blob.h")
    QV_LAYOUT(56)
#endif
#if __has_include("conv57/blob.h")
    QV_LAYOUT(57)
#endif
#if __has_include("conv58/blob.h")
    QV_LAYOUT(58)
#endif
#if __has_include("conv59/blob.h")
    QV_LAYOUT(59)
#endif
#if __has_include("conv60/blob.h")
    QV_LAYOUT(60)
#endif
};
#undef QV_LAYOUT

// A linear scan that returns the first entry with the number, or nullptr when no converter of that
// number was built in.
inline const ConverterLayout* FindLayout(int number) {
    for (const auto& l : kLayouts)
        if (l.number == number) return &l;
    return nullptr;
}

}  // namespace qv::styles
