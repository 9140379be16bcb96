#pragma once

#include "Mirel/Widgets/WorkspaceKeyboardHold.h"

namespace mirel::workspace {

// The keyboard hold lives with the widgets, whose input gates hold the keyboard too.
using widgets::keyboardHeldFor;
using widgets::setHoldsKeyboardFor;

}  // namespace mirel::workspace
