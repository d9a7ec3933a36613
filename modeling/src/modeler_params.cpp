/*
 * Edits TransformParams for the modeler's controls. It parses a style's description text and fills
 * parameters from a style's header. It implements the column toggles for initial, mute, depth and
 * random, each reporting whether anything changed. It also checks typed numbers against the range
 * of the field being edited.
 */
#include "modeling/modeler_params.h"

#include <algorithm>

#include "modeling/conv_recipe.h"

namespace qv {

// The visible text ends at the first '%' or '$'. After a '%', the next four characters are
// consumed, and each digit from 0 to 7 sets its pad axis, leaving other slots unchanged. A '$'
// takes the rest as the variable name and stops the scan. For example, "Rock%1234$Fast" gives
// "Rock", axes 1, 2, 3, 4 and the name "Fast".
StyleDescription ParseStyleDescription(const std::string& text, int32_t padAxis[4]) {
    StyleDescription d;
    size_t visibleEnd = std::string::npos;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '$') {
            if (visibleEnd == std::string::npos) visibleEnd = k;
            d.variableName = text.substr(k + 1);
            break;
        }
        if (text[k] != '%') continue;
        if (visibleEnd == std::string::npos) visibleEnd = k;
        for (int i = 0; i < 4 && k + 1 < text.size(); ++i) {
            const char c = text[++k];
            if (c >= '0' && c <= '7') padAxis[i] = c - '0';
        }
    }
    d.visible = text.substr(0, visibleEnd);
    return d;
}

// Starts from defaults, applies the style header, and copies out only the initial flags and
// values.
void StyleInitialPart(const ConversionRecipe& style, int32_t flags[6], int32_t values[4]) {
    TransformParams d = TransformParams::Defaults();
    TakeStyleDefaults(style, &d);
    std::copy(d.initialFlags, d.initialFlags + 6, flags);
    std::copy(d.initialValue, d.initialValue + 4, values);
}

// Row availability is always refreshed from the style. keepUser keeps the user's on, depth, random
// and initial settings.
void LoadStyleParams(const ConversionRecipe& style, TransformParams* p, bool keepUser) {
    for (int k = 0; k < kTransformRows; ++k) {
        p->available[k] = GetCnvHeaderFlag(style, k) ? 1 : 0;
        if (!keepUser) {
            p->on[k] = 1;
            p->depth[k] = 100;
            p->rnd[k] = 20;
        }
    }
    if (!keepUser) StyleInitialPart(style, p->initialFlags, p->initialValue);
}

// Resets every row to on, depth 100 and random 20, and takes the initial part from the style;
// availability is left alone.
void ClearParams(const ConversionRecipe& style, TransformParams* p) {
    for (int k = 0; k < kTransformRows; ++k) {
        p->on[k] = 1;
        p->depth[k] = 100;
        p->rnd[k] = 20;
    }
    StyleInitialPart(style, p->initialFlags, p->initialValue);
}

// Cycles the initial flags. From none set, all are set and the values are kept. From all set, the
// style's initial part is taken, unless it is also all set, in which case all are cleared. From a
// mix, all are cleared.
bool InitialColumn(const ConversionRecipe& style, TransformParams* p) {
    const int down = int(std::count(p->initialFlags, p->initialFlags + 6, 1));
    int32_t flags[6], values[4];
    if (down == 0) {
        std::fill(flags, flags + 6, 1);
        std::copy(p->initialValue, p->initialValue + 4, values);
    } else if (down == 6) {
        StyleInitialPart(style, flags, values);
        if (std::count(flags, flags + 6, 1) == 6) {
            std::fill(flags, flags + 6, 0);
            std::copy(p->initialValue, p->initialValue + 4, values);
        }
    } else {
        std::fill(flags, flags + 6, 0);
        std::copy(p->initialValue, p->initialValue + 4, values);
    }
    const bool changed = !std::equal(flags, flags + 6, p->initialFlags) || !std::equal(values, values + 4, p->initialValue);
    std::copy(flags, flags + 6, p->initialFlags);
    std::copy(values, values + 4, p->initialValue);
    return changed;
}

// Among available rows, if any is off then all are turned on, otherwise all are turned off; with
// no available row nothing changes.
bool MuteColumn(TransformParams* p) {
    bool any = false, anyDown = false;
    for (int k = 0; k < kTransformRows; ++k)
        if (p->available[k]) {
            any = true;
            anyDown |= p->on[k] == 0;
        }
    if (!any) return false;
    for (int k = 0; k < kTransformRows; ++k)
        if (p->available[k]) p->on[k] = anyDown ? 1 : 0;
    return true;
}

bool DepthColumn(TransformParams* p) {
    bool changed = false;
    for (int32_t& d : p->depth)
        if (d != 100) {
            d = 100;
            changed = true;
        }
    return changed;
}

// Toggles the random value of available variable rows between 20 and 0. The result counts as a
// change only when a row that is on was altered.
bool RndColumn(TransformParams* p) {
    bool all20 = true;
    for (int k = 0; k < kRowVariable; ++k)
        if (p->available[k] && p->rnd[k] != 20) all20 = false;
    const int32_t target = all20 ? 0 : 20;
    bool changed = false;
    for (int k = 0; k < kRowVariable; ++k)
        if (p->available[k] && p->rnd[k] != target) {
            p->rnd[k] = target;
            changed |= p->on[k] != 0;
        }
    return changed;
}

// Gives the allowed bounds for an editable field; unknown ids return false and leave lo and hi
// untouched.
bool EditRange(int id, int* lo, int* hi) {
    if (id == kIdInitTempo) {
        *lo = 10, *hi = 250;
    } else if (id == kIdInitVelocity || id == kIdInitExpr || id == kIdInitPan) {
        *lo = 0, *hi = 127;
    } else if (id >= kIdDepthFirst && id < kIdDepthFirst + kTransformRows) {
        *lo = 0, *hi = 200;
    } else if (id >= kIdRndFirst && id < kIdRndFirst + kRowVariable) {
        *lo = 0, *hi = 30;
    } else {
        return false;
    }
    return true;
}

bool ParseEditValue(const std::string& text, int lo, int hi, int* value) {
    // Six digits at most keeps v at or below 999999, so it cannot overflow.
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        // Only plain digits are accepted: "007" gives 7, while "-1" and "+5" fail.
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *value = v;
    return true;
}

}  // namespace qv
