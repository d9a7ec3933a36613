#include "ui/transform_options.h"

#include "resources/strings.h"
#include "songmodel/midi_track.h"

namespace qv {

// Unknown controllers fall back to choice index 1.
int ExprChoiceIndex(int controller) {
    for (size_t i = 0; i < kExprControllers.size(); ++i)
        if (kExprControllers[i] == controller) return int(i);
    return 1;
}

// The phrase controller and keep flag come from globals, the rest from t.
TransformOptions CurrentTransformOptions(const TransformSettings& t) {
    TransformOptions o;
    o.exprCtrl = t.byExprCtrl;
    o.phraseCtrl = g_byPhraseCtrl;
    o.enable = t.bThinEnable;
    o.threshold = t.nThinThreshold;
    o.keepAuto = g_bKeepAA;
    return o;
}

void ApplyTransformOptions(const TransformOptions& o, ISettingsStore& s, TransformSettings& t) {
    // Passing through the index turns an unknown controller into kExprControllers[1] before it is
    // compared and stored.
    const int expr = kExprControllers[size_t(ExprChoiceIndex(o.exprCtrl))];
    if (expr != t.byExprCtrl) {
        t.byExprCtrl = uint8_t(expr);
        s.WriteInt("Options", "Expr", expr);
    }
    // A phrase controller outside 0..127 is ignored without error.
    if (o.phraseCtrl >= 0 && o.phraseCtrl <= 127 && o.phraseCtrl != g_byPhraseCtrl) {
        g_byPhraseCtrl = uint8_t(o.phraseCtrl);
        s.WriteInt("Options", "Phrase", o.phraseCtrl);
    }
    for (int k = 0; k < kThinKinds; ++k) {
        const int on = o.enable[size_t(k)] ? 1 : 0;
        if (on != t.bThinEnable[size_t(k)]) {
            t.bThinEnable[size_t(k)] = on;
            // Each kind's flag and threshold are stored under numbered keys, and only when they
            // change.
            s.WriteInt("Options", Numbered("aoBX", k), on);
        }
        const int n = o.threshold[size_t(k)];
        // Thresholds outside 1..64 are skipped and the old value is kept.
        if (n >= 1 && n <= 64 && n != t.nThinThreshold[size_t(k)]) {
            t.nThinThreshold[size_t(k)] = n;
            s.WriteInt("Options", Numbered("aoVX", k), n);
        }
    }
    // The keep flag is written every time, changed or not.
    g_bKeepAA = o.keepAuto ? 1 : 0;
    s.WriteInt("Options", "KeepAA", g_bKeepAA);
}

// Accepts text only if it parses and lies in lo..hi.
FieldCheck CheckIntField(const std::string& text, int lo, int hi) {
    FieldCheck c;
    int v = 0;
    if (ParseSettingsInt(text, v) && v >= lo && v <= hi) {
        c.ok = true;
        c.value = v;
    } else {
        // The message is chosen by hi alone: 127 gives the 0..127 text and any other limit the
        // 1..64 text.
        c.messageId = hi == 127 ? IDS_INTEGER_0_127 : IDS_INTEGER_1_64;
    }
    return c;
}

}  // namespace qv
