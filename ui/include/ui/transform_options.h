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

TransformOptions CurrentTransformOptions();
// Stores and writes every value that differs from its program-wide variable; "KeepAA" always.
void ApplyTransformOptions(const TransformOptions& o, ISettingsStore& s);

// An integer field of the dialog: a whole number in lo..hi, else the string id of the message.
struct FieldCheck {
    bool ok = false;
    int value = 0;
    int messageId = 0;
};
FieldCheck CheckIntField(const std::string& text, int lo, int hi);

}  // namespace qv
