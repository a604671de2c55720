// Turns a skin description into what Qt applies: a style sheet and a palette.
#pragma once

#include <QPalette>
#include <QString>

#include "look/engine/skin_format.h"

namespace varnel::skin {

// `aero` adds the glass look: translucent, two-tone gradients on buttons,
// headers and selections, and a sheen across the window background. The text
// takes the skin's font at the skin's size, or at `minimumPointSize` when that
// is larger: a skin never makes the user's font smaller.
QString styleSheetFor(const Skin& skin, bool aero, double minimumPointSize = 0);
QPalette paletteFor(const Skin& skin, bool aero);

}  // namespace varnel::skin
