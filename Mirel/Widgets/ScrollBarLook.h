#pragma once

#include "Mirel/Widgets/Palette.h"

class QAbstractScrollArea;
class QScrollBar;

namespace mirel::widgets {

// The application's slim scroll bars in place of the platform's stepped ones: a transparent
// 10-pixel gutter with a rounded handle in the appearance's tertiary text colour that darkens
// (or, in dark windows, brightens) under the pointer, and no arrow buttons.
void applyScrollBarLook(QScrollBar& bar, Appearance appearance);

// Both scroll bars of a scroll area; the frame is removed as well, since the area sits on the
// surface of its window, and the area takes no Tab stop of its own.
void applyScrollBarLook(QAbstractScrollArea& area, Appearance appearance);

}  // namespace mirel::widgets
