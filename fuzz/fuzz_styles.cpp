// The three style-file readers: recipe (.CNV), catalogue (STYLES.DAT) and preset (.prs). The
// first byte picks the reader so that one corpus serves all three.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "modeling/conv_recipe.h"
#include "modeling/preset_list.h"
#include "modeling/style_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t which = data[0] % 3;
    ++data;
    --size;
    if (which == 0) {
        auto recipe = std::make_unique<qv::ConversionRecipe>();
        if (qv::ParseConversionImage(data, size, *recipe) == qv::kRecipeOk)
            for (int item = 0; item < 16; ++item) (void)qv::CnvHeaderText(recipe->header, item);
    } else if (which == 1) {
        qv::CStyleCatalog catalog;
        if (catalog.LoadImage(data, size)) {
            std::vector<qv::StyleEntry> list;
            std::vector<qv::StyleTreeNode> tree;
            catalog.Styles(&list);
            catalog.Tree(&tree);
        }
    } else {
        int32_t id;
        qv::TransformParams params;
        qv::ParsePresetImage(data, size, &id, &params);
    }
    return 0;
}
