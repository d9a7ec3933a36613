// qvsmf transform --style N [--preset NAME] [--seed S] [--tracks R,R...] [--threads T] IN OUT: runs
// a style's converter chain over the whole song's tracks (or the rows listed), the way the Modeler
// applies it, and saves the result; --threads sets how many threads the tracks may be spread over
// (0, the default: the run's own choice, and never more than keep the run within four times the
// file), which must not change the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/doc.h"
#include "document/working_set_doc.h"
#include "modeling/chain_runner.h"
#include "modeling/conv_recipe.h"
#include "modeling/preset_list.h"
#include "resources/strings.h"
#include "song_rows.h"
#include "songmodel/working_set.h"
#include "verbs.h"

namespace qvsmf {

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvsmf transform --style N [--preset NAME] [--seed S] [--tracks R,R...] [--threads T] IN OUT\n");
    return 2;
}

}  // namespace

int RunTransform(int argc, char** argv) {
    long style = -1;
    const char* preset = nullptr;
    const char* seed = nullptr;
    const char* tracks = nullptr;
    const char* files[2] = {};
    int nFiles = 0;
    unsigned threads = 0;
    for (int k = 0; k < argc; ++k) {
        auto value = [&]() -> const char* { return k + 1 < argc ? argv[++k] : nullptr; };
        if (std::strcmp(argv[k], "--style") == 0) {
            const char* v = value();
            char* end = nullptr;
            style = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end || style < 0 || style > 99999) return Usage();
        } else if (std::strcmp(argv[k], "--preset") == 0) {
            if (!(preset = value())) return Usage();
        } else if (std::strcmp(argv[k], "--tracks") == 0) {
            if (!(tracks = value())) return Usage();
        } else if (std::strcmp(argv[k], "--threads") == 0) {
            const char* v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end || n < 0 || n > 64) return Usage();
            threads = unsigned(n);
        } else if (std::strcmp(argv[k], "--seed") == 0) {
            if (!(seed = value())) return Usage();
        } else if (nFiles < 2) {
            files[nFiles++] = argv[k];
        } else {
            return Usage();
        }
    }
    if (nFiles != 2 || (style < 0 && !preset)) return Usage();
    // The converters read their clock seed from here; fixed, every run gives the same result.
    if (seed) setenv("QV_CONV_SEED", seed, 1);

    StderrMessages messages;
    qv::TransformParams params = qv::TransformParams::Defaults();
    if (preset) {
        qv::CPresetList presets;
        int32_t presetStyle = 0;
        if (!presets.Load(preset, &presetStyle, &params, &messages)) return 1;
        if (style < 0) style = presetStyle;
    }
    qv::ConversionRecipe recipe;
    if (int r = qv::LoadConversionFile(int(style), recipe); r != qv::kRecipeOk) {
        std::fprintf(stderr, "qvsmf: style %ld: %s\n", style, qv::LoadString(r + 255));
        return 1;
    }
    if (!preset) qv::TakeStyleDefaults(recipe, &params);

    qv::CQV130Doc doc;
    doc.SetMessageSink(&messages);
    switch (OpenWithRows(doc, files[0], tracks)) {
        case OpenRows::Ok: break;
        case OpenRows::CantOpen: return 1;
        case OpenRows::BadRows: return Usage();
    }
    // No undo level, unlike the Modeler's apply: a run that fails saves nothing, so the song as it
    // was is never wanted again, and the level would weigh almost as much as the file.
    qv::CWorkingSet ws;
    AttachToDocument(ws, &doc, qv::kDefaultExprCtrl);
    // Nor copies: each track's work is filled from the song itself.
    ws.SetSingleRun(true);
    if (!ws.Extract()) {
        std::fprintf(stderr, "qvsmf: %s\n", qv::LoadString(qv::IDS_NO_MEMORY));
        return 1;
    }
    qv::TransformRequest req;
    req.workingSet = &ws;
    req.params = params;
    req.exprCtrl = ws.ExprCtrl();
    req.recipe = &recipe;
    req.threads = threads;
    // At most four times the file in all: the threads follow what is left.
    std::error_code error;
    if (const auto bytes = std::filesystem::file_size(files[0], error); !error)
        req.memoryAllowance = qv::MemoryAllowanceFor(bytes);
    if (!qv::RunTransformation(req)) {
        std::fprintf(stderr, "qvsmf: %s\n", req.error.c_str());
        return 1;
    }
    doc.MarkForResend();
    doc.SetModifiedFlag(true);
    return doc.OnSaveDocument(files[1]) ? 0 : 1;
}

}  // namespace qvsmf
