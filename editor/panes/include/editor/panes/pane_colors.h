#pragma once
// The shared drawing objects as the panes use them: made at start-up from the settings (and remade
// by the Colors command), so a pane reads them at every paint and keeps no copy.
#include <QColor>
#include <QFont>

#include "ui/app_settings.h"
#include "ui/draw/drawing_objects.h"

namespace qv {

// The pens and brushes; built on first use when start-up has not built them (a pane under test).
const ColorObjects& PaneColors();
QFont PaneFont();
inline QColor PaneColor(int index) { return ToQColor(g_Colors[size_t(index)]); }
QColor ButtonFaceColor();

}  // namespace qv
