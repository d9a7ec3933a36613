#pragma once
// The Transformation options below their dialog: the Expression* controller, the phrase-marker
// controller, the five thinning switches and thresholds and the Modeler's Auto memory.
#include <array>
#include <string>

#include "ui/app_settings.h"

namespace qv {

// The Expression* choices in the order of their radio buttons.
inline constexpr std::array<int, 4> kExprControllers = {7, 11, 2, 74};
// The radio button of a controller; anything not offered reads as Expression (11).
int ExprChoiceIndex(int controller);

struct TransformOptions {
    int exprCtrl = 11;
    int phraseCtrl = 50;
    std::array<int, kThinKinds> enable{};
    std::array<int, kThinKinds> threshold{};
    int keepAuto = 0;
};

// The dialog's values: the phrase controller and Auto memory of the program, the rest from t.
TransformOptions CurrentTransformOptions(const TransformSettings& t);
// Stores (into t, or the program-wide variable) and writes every value that differs; "KeepAA"
// always.
void ApplyTransformOptions(const TransformOptions& o, ISettingsStore& s, TransformSettings& t);

// An integer field of the dialog: a whole number in lo..hi, else the string id of the message.
struct FieldCheck {
    bool ok = false;
    int value = 0;
    int messageId = 0;
};
FieldCheck CheckIntField(const std::string& text, int lo, int hi);

}  // namespace qv
