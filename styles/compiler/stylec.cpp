// The style compiler: reads the readable style sources and writes STYLES.DAT, nnnnn.CNV and
// *.prs into one folder. Usage: stylec OUTDIR CATALOG STYLE... -- PRESET...
//
// Source lines are "keyword arguments"; '#' starts a comment. Errors name the file and line and
// make the build fail. A style's steps ("step NUMBER NAME") start from the neutral blob and take
// "set F V", "fill F V", "values F V...", "at F INDEX V...", "curve F I=V...", "real F V..." (doubles),
// "pair INDEX DEPTH RANDOM" and "disabled".
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter_layouts.h"
#include "styles/style_writer.h"

namespace qv::styles {
namespace {

// One non-blank source line after the comment is removed, kept with its file and 1-based number so
// every error can point back to it.
struct Line {
    std::string file;
    int number;
    std::vector<std::string> words;  // the keyword first; the rest of the line as its text
    std::string rest;                // everything after the keyword
};

// The message has the form "file:line: what"; main catches it, prints it and returns 1.
[[noreturn]] void Fail(const Line& l, const std::string& what) {
    throw std::runtime_error(l.file + ":" + std::to_string(l.number) + ": " + what);
}

std::vector<Line> ReadLines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    std::vector<Line> out;
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        // Everything from the first '#' on is dropped before the line is split, so a '#' can never
        // appear inside a name or text.
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream ws(text);
        Line l{path, n, {}, {}};
        for (std::string w; ws >> w;) l.words.push_back(w);
        // Lines that are empty or hold only a comment are skipped, but the line counter still
        // advances, so later numbers match the file.
        if (l.words.empty()) continue;
        // rest starts just after the first occurrence of the keyword; leading blanks and trailing
        // blanks or a '\r' are then trimmed, so text read from CRLF files carries no carriage
        // return.
        size_t at = text.find(l.words[0]) + l.words[0].size();
        l.rest = text.substr(at);
        l.rest.erase(0, l.rest.find_first_not_of(" \t"));
        l.rest.erase(l.rest.find_last_not_of(" \t\r") + 1);
        out.push_back(std::move(l));
    }
    return out;
}

long Int(const Line& l, size_t k) {
    if (k >= l.words.size()) Fail(l, "missing number");
    char* end = nullptr;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal, so "010" reads as 8.
    long v = std::strtol(l.words[k].c_str(), &end, 0);
    // Trailing characters such as "12a" are rejected; an empty word cannot occur because words
    // come from whitespace splitting.
    if (*end) Fail(l, "not a number: " + l.words[k]);
    return v;
}

// n counts the keyword too, so Need(l, 3) means exactly two arguments.
void Need(const Line& l, size_t n) {
    if (l.words.size() != n) Fail(l, "expected " + std::to_string(n - 1) + " arguments");
}

// Writes element k of a field, little-endian, after checking the index against the element count
// and the value against the type's range.
void StoreElement(std::vector<uint8_t>& blob, const conv::BlobField& f, size_t k, long v, const Line& l) {
    if (k >= f.count) Fail(l, std::string("index past the end of ") + f.name);
    const size_t w = conv::FieldWidth(f.type);
    const long lo = f.type == conv::FieldType::I16 ? -32768 : 0;
    // I16 takes -32768..32767, U16 takes 0..65535, and every other type takes 0..255.
    const long hi = f.type == conv::FieldType::I16 ? 32767 : f.type == conv::FieldType::U16 ? 65535 : 255;
    if (v < lo || v > hi) Fail(l, std::string("value out of range for ") + f.name);
    const size_t at = f.offset + k * w;
    blob[at] = uint8_t(v);
    // For an I16 value of -2 the bytes become 0xFE then 0xFF, because the cast to uint32_t keeps
    // the two's-complement pattern.
    if (w == 2) blob[at + 1] = uint8_t(uint32_t(v) >> 8);
}

// A neutral blob: every field at its table value.
std::vector<uint8_t> NeutralBlob(const ConverterLayout& layout, const Line& l) {
    std::vector<uint8_t> blob(layout.size, 0);
    for (const auto& f : layout.fields)
        for (size_t k = 0; k < f.count; ++k) {
            // An identity field gets its own index as its value, so element 5 holds 5; every other
            // field repeats its single neutral value.
            long v = f.neutral == conv::kNeutralIdentity ? long(k) : f.neutral;
            // For a U8 identity table the index wraps, so element 300 stores 44 and never fails
            // the range check.
            if (f.type == conv::FieldType::U8) v &= 0xFF;
            StoreElement(blob, f, k, v, l);
        }
    return blob;
}

// "curve NAME i=v i=v ...": straight lines between the points given, flat beyond them.
void Curve(std::vector<uint8_t>& blob, const conv::BlobField& f, const Line& l) {
    // Points are gathered as (index, value) and must have strictly rising indexes, so a repeated
    // index fails.
    std::vector<std::pair<long, long>> pts;
    for (size_t k = 2; k < l.words.size(); ++k) {
        auto eq = l.words[k].find('=');
        if (eq == std::string::npos) Fail(l, "curve points are index=value");
        pts.emplace_back(std::stol(l.words[k].substr(0, eq)), std::stol(l.words[k].substr(eq + 1)));
        if (pts.size() > 1 && pts.back().first <= pts[pts.size() - 2].first) Fail(l, "curve indexes must rise");
    }
    if (pts.empty()) Fail(l, "a curve needs points");
    for (size_t i = 0; i < f.count; ++i) {
        long x = long(i), v;
        // Indexes before the first point take the first value and those after the last take the
        // last value; only the span between points is interpolated.
        if (x <= pts.front().first) v = pts.front().second;
        else if (x >= pts.back().first) v = pts.back().second;
        else {
            // Finds the first point at or past x; x lies strictly inside the range here, so j
            // stays within the list.
            size_t j = 1;
            while (pts[j].first < x) ++j;
            auto [x0, y0] = pts[j - 1];
            auto [x1, y1] = pts[j];
            // Integer arithmetic truncates toward zero: with points 0=0 and 10=100, index 3 gives
            // 0 + 100*3/10 = 30, and with 0=0 and 3=10, index 1 gives 3.
            v = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
        StoreElement(blob, f, i, v, l);
    }
}

// "real NAME v...": IEEE 754 doubles, little-endian, into a byte field of 8 bytes per value.
void Reals(std::vector<uint8_t>& blob, const conv::BlobField& f, const Line& l) {
    // Doubles need a byte field whose length is a whole number of 8-byte values.
    if (f.type != conv::FieldType::U8 || f.count % 8 != 0) Fail(l, std::string(f.name) + " holds no doubles");
    for (size_t i = 2; i < l.words.size(); ++i) {
        char* end = nullptr;
        const double v = std::strtod(l.words[i].c_str(), &end);
        if (*end) Fail(l, "not a number: " + l.words[i]);
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        // The i-th value lands at bytes (i-2)*8 onward, lowest byte first; more values than the
        // field holds fail in StoreElement.
        for (size_t b = 0; b < 8; ++b) StoreElement(blob, f, (i - 2) * 8 + b, long((bits >> (8 * b)) & 0xFF), l);
    }
}

// A header text must fit its field with the terminating zero; a cut one would read wrongly.
const std::string& Text(const Line& l, const std::string& text, size_t width) {
    // A text must be at most width-1 long, so a 16-byte field takes up to 15 characters.
    if (text.size() >= width) Fail(l, "text longer than " + std::to_string(width - 1) + " characters");
    return text;
}

// The Modeler ends the visible description at the first "%" and reads four pad-axis characters
// after it, so a "%" anywhere but in the suffix would cut the text and set axes at random. Only
// "%" groups of four axis characters (0..7 or a space), each followed by another group, a "$"
// with the Variable row's name, or the end, are let through; after the "$" everything is name.
void CheckMarks(const std::string& path, const std::string& description) {
    // Only the text before the first '$' is checked; the name after it may contain anything.
    const std::string visible = description.substr(0, description.find('$'));
    for (size_t at = visible.find('%'); at != std::string::npos; at += 5) {
        // A group is '%' followed by four characters from 0..7 or a space; for "Swing%0123" the
        // group starts at 5 and 5+5 equals the length, so the loop stops.
        const bool group = visible.size() >= at + 5 && visible[at] == '%' &&
                           visible.find_first_not_of("01234567 ", at + 1) >= at + 5;
        if (!group) throw std::runtime_error(path + ": a \"%\" in the description that is not the pad-axes suffix");
        // Groups must run back to back to the end of the visible text, because the next group is
        // looked for exactly five characters on and must start with '%'.
        if (at + 5 == visible.size()) break;
    }
}

// id stays -1 until an "id" line is read, which ReadStyle checks at the end.
struct Style {
    int id = -1;
    HeaderFields header;
    std::vector<RecipeRow> rows;
};

// Lines are processed in order, and every step line opens a new row that the following field lines
// edit; header keywords may appear anywhere.
Style ReadStyle(const std::string& path) {
    Style s;
    const ConverterLayout* layout = nullptr;
    RecipeRow* row = nullptr;
    for (const Line& l : ReadLines(path)) {
        const std::string& k = l.words[0];
        HeaderFields& h = s.header;
        // Reads a two-number line into the two int16 slots of a header range.
        auto pair = [&](int16_t* p) {
            Need(l, 3);
            p[0] = int16_t(Int(l, 1));
            p[1] = int16_t(Int(l, 2));
        };
        if (k == "step") {
            if (l.words.size() < 3) Fail(l, "step NUMBER NAME");
            layout = FindLayout(int(Int(l, 1)));
            if (!layout) Fail(l, "no converter " + l.words[1] + " in this tree");
            // row points into the vector's last element; the next push_back may move the vector,
            // so row is reset right after each push.
            s.rows.push_back({});
            row = &s.rows.back();
            row->number = uint16_t(layout->number);
            // The name is the rest after the step number and one separator: "step 42 Swing feel"
            // gives "Swing feel".
            row->name = l.rest.substr(l.rest.find(l.words[1]) + l.words[1].size() + 1);
            row->blob = NeutralBlob(*layout, l);
            // Every depth pair starts at depth 100 and random 0 until a "pair" line changes it.
            for (auto& d : row->depths) d = {100, 0};
        } else if (k == "set" || k == "fill" || k == "curve" || k == "values" || k == "at" || k == "real" ||
                   k == "pair" || k == "disabled") {
            // Field edits apply to the most recent step, so one before any step fails.
            if (!row) Fail(l, k + " outside a step");
            if (k == "pair") {
                Need(l, 4);
                long p = Int(l, 1);
                if (p < 0 || p >= kPairCount) Fail(l, "pair index 0..8");
                row->depths[size_t(p)] = {int16_t(Int(l, 2)), int16_t(Int(l, 3))};
                continue;
            }
            if (k == "disabled") {
                row->disabled = 1;
                continue;
            }
            // Checked before the field lookup, so each editing keyword has a field name and at
            // least one value.
            if (l.words.size() < 3) Fail(l, k + " NAME VALUE...");
            const conv::BlobField* f = conv::FindField(layout->fields, l.words[1]);
            if (!f) Fail(l, "converter " + std::to_string(layout->number) + " has no field " + l.words[1]);
            if (k == "set") {
                Need(l, 3);
                // "set" writes only element 0, while "fill" writes the same value into every
                // element.
                StoreElement(row->blob, *f, 0, Int(l, 2), l);
            } else if (k == "fill") {
                Need(l, 3);
                for (size_t i = 0; i < f->count; ++i) StoreElement(row->blob, *f, i, Int(l, 2), l);
            } else if (k == "values") {
                // "values" fills from element 0 upward and leaves later elements untouched when
                // fewer values are given.
                for (size_t i = 2; i < l.words.size(); ++i) StoreElement(row->blob, *f, i - 2, Int(l, i), l);
            } else if (k == "at") {
                // "at NAME INDEX v...": elements from INDEX on (a per-key table entry).
                if (l.words.size() < 4) Fail(l, "at NAME INDEX VALUE...");
                const long from = Int(l, 2);
                if (from < 0) Fail(l, "negative index");
                for (size_t i = 3; i < l.words.size(); ++i) StoreElement(row->blob, *f, size_t(from) + i - 3, Int(l, i), l);
            } else if (k == "real") {
                Reals(row->blob, *f, l);
            } else {
                Curve(row->blob, *f, l);
            }
        } else if (k == "id") {
            Need(l, 2);
            s.id = int(Int(l, 1));
        } else if (k == "tempo") pair(h.tempo);
        else if (k == "durations") pair(h.durations);
        else if (k == "velocity") pair(h.velocity);
        else if (k == "expression") pair(h.expression);
        else if (k == "keys") pair(h.keys);
        else if (k == "timebase") {
            Need(l, 2);
            h.timeBase = uint16_t(Int(l, 1));
        } else if (k == "score") h.scoreType = Text(l, l.rest, 16);
        else if (k == "markers") h.phraseMarkers = Text(l, l.rest, 16);
        else if (k == "meter") h.meter = Text(l, l.rest, 16);
        else if (k == "available") {
            Need(l, 9);
            for (size_t i = 0; i < 8; ++i) h.available[i] = uint8_t(Int(l, i + 1));
        } else if (k == "keep") {
            Need(l, 7);
            for (size_t i = 0; i < 6; ++i) h.keep[i] = uint32_t(Int(l, i + 1));
        } else if (k == "initial") {
            Need(l, 5);
            for (size_t i = 0; i < 4; ++i) h.initial[i] = int16_t(Int(l, i + 1));
        } else if (k == "action") {
            long a = Int(l, 1);
            if (a < 0 || a > 4) Fail(l, "action 0..4");
            // The action text is rest without its index word and the spaces after it.
            h.actions[a] = l.rest.substr(l.words[1].size());
            h.actions[a].erase(0, h.actions[a].find_first_not_of(' '));
            Text(l, h.actions[a], 16);
        } else if (k == "description") {
            // Repeated description lines are joined with CRLF, and the joined text is checked
            // against the 512-byte limit each time.
            if (!h.description.empty()) h.description += "\r\n";
            h.description += l.rest;
            Text(l, h.description, 512);
        } else {
            Fail(l, "unknown keyword " + k);
        }
    }
    // Checks run after the whole file is read: an id is required, at most 64 steps are allowed,
    // and the '%' marks are checked on the finished description.
    if (s.id < 0) throw std::runtime_error(path + ": no id");
    if (s.rows.size() > 64) throw std::runtime_error(path + ": more than 64 steps");
    CheckMarks(path, s.header.description);
    return s;
}

// A preset starts from its style's defaults, as the Modeler does when the style is chosen: the
// rows it offers, its keep flags and initial values (tempo always kept at 120). Its own lines
// change only what they name.
TransformParams StyleDefaults(const HeaderFields& h) {
    // Of the transform rows, only kTransformRows availability flags come from the header.
    TransformParams p = TransformParams::Defaults();
    for (int k = 0; k < kTransformRows; ++k) p.available[k] = h.available[k] ? 1 : 0;
    // Slot 0 is always kept with value 120, so the header's keep[0] and initial[0] never reach a
    // preset.
    p.initialFlags[0] = 1;
    p.initialValue[0] = 120;
    for (int i = 1; i < 6; ++i) p.initialFlags[i] = h.keep[i] ? 1 : 0;
    for (int j = 1; j < 4; ++j) p.initialValue[j] = h.initial[j];
    return p;
}

void CompilePreset(const std::string& path, const std::map<int, Style>& styles, const std::string& outDir) {
    // These defaults are replaced by the style's defaults once the style line is read, and every
    // other keyword fails until then.
    TransformParams p = TransformParams::Defaults();
    int style = -1;
    for (const Line& l : ReadLines(path)) {
        const std::string& k = l.words[0];
        auto row = [&](int32_t* arr, long lo, long hi) {
            Need(l, 3);
            long r = Int(l, 1), v = Int(l, 2);
            if (r < 0 || r > 7 || v < lo || v > hi) Fail(l, "row 0..7, value in range");
            arr[r] = int32_t(v);
        };
        if (k == "style") {
            Need(l, 2);
            style = int(Int(l, 1));
            const auto it = styles.find(style);
            if (it == styles.end()) Fail(l, "no source for style " + l.words[1]);
            // A second "style" line resets every change made before it.
            p = StyleDefaults(it->second.header);
        } else if (style < 0) {
            Fail(l, "the style comes first");
        } else if (k == "depth") row(p.depth, 0, 200);
        else if (k == "random") row(p.rnd, 0, 30);
        else if (k == "off") {
            Need(l, 2);
            // The row index is masked to 0..7 rather than range-checked, so "off 9" turns off row
            // 1.
            p.on[Int(l, 1) & 7] = 0;
        } else if (k == "keep") {
            Need(l, 7);
            for (size_t i = 0; i < 6; ++i) p.initialFlags[i] = int32_t(Int(l, i + 1));
        } else if (k == "initial") {
            Need(l, 5);
            for (size_t i = 0; i < 4; ++i) p.initialValue[i] = int32_t(Int(l, i + 1));
        } else {
            Fail(l, "unknown keyword " + k);
        }
    }
    if (style < 0) throw std::runtime_error(path + ": no style");
    // The output is named after the source file's stem: "fast.txt" gives "fast.prs".
    const std::string name = std::filesystem::path(path).stem().string();
    if (!WriteFile(outDir + "/" + name + ".prs", WritePresetImage(style, p)))
        throw std::runtime_error(outDir + ": cannot write " + name + ".prs");
}

void CompileCatalog(const std::string& path, const std::map<int, Style>& styles, const std::string& outDir) {
    std::vector<std::pair<uint32_t, std::string>> list;
    std::vector<TreeItem> tree;
    for (const Line& l : ReadLines(path)) {
        const std::string& k = l.words[0];
        // "style" entries go into the flat list and "leaf" entries into the tree, in the order
        // they appear, mixed with folders.
        if (k == "style" || k == "leaf") {
            if (l.words.size() < 3) Fail(l, k + " ID NAME");
            const int id = int(Int(l, 1));
            if (!styles.count(id)) Fail(l, "no source for style " + l.words[1]);
            // The name is rest minus the id word and one separator.
            std::string name = l.rest.substr(l.words[1].size() + 1);
            if (k == "style") list.emplace_back(uint32_t(id), name);
            else tree.push_back({uint32_t(id), name});
        } else if (k == "folder") {
            if (l.words.size() < 4) Fail(l, "folder LEVEL PICTURE NAME");
            const std::string after = l.rest.substr(l.rest.find(l.words[2]) + l.words[2].size() + 1);
            tree.push_back({FolderCode(int(Int(l, 1)), int(Int(l, 2))), after});
        } else {
            Fail(l, "unknown keyword " + k);
        }
    }
    // STYLES.DAT is written only after the whole catalog parsed without error.
    if (!WriteFile(outDir + "/STYLES.DAT", WriteCatalogImage(list, tree)))
        throw std::runtime_error(outDir + ": cannot write STYLES.DAT");
}

}  // namespace
}  // namespace qv::styles

// Arguments are OUTDIR, CATALOG, the style sources up to "--", then presets; usage errors return
// 2, build errors return 1.
int main(int argc, char** argv) {
    using namespace qv::styles;
    if (argc < 3) {
        std::fprintf(stderr, "usage: stylec OUTDIR CATALOG STYLE... [-- PRESET...]\n");
        return 2;
    }
    try {
        const std::string out = argv[1];
        std::filesystem::create_directories(out);
        std::map<int, Style> styles;
        int k = 3;
        // k stops on "--" or at argc; the later ++k steps past the "--" to the first preset.
        for (; k < argc && std::strcmp(argv[k], "--") != 0; ++k) {
            Style s = ReadStyle(argv[k]);
            if (styles.count(s.id)) throw std::runtime_error(std::string(argv[k]) + ": style id used twice");
            char name[32];
            // Each recipe is written as soon as its source reads, so id 42 gives OUTDIR/00042.CNV
            // even if a later file fails.
            std::snprintf(name, sizeof name, "/%05d.CNV", s.id);
            if (!WriteFile(out + name, WriteRecipeImage(BuildHeader(s.header), s.rows)))
                throw std::runtime_error(out + ": cannot write" + name);
            styles.emplace(s.id, std::move(s));
        }
        // The catalog and presets come after all styles because both check their ids against the
        // styles read.
        CompileCatalog(argv[2], styles, out);
        for (++k; k < argc; ++k) CompilePreset(argv[k], styles, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stylec: %s\n", e.what());
        return 1;
    }
    return 0;
}
