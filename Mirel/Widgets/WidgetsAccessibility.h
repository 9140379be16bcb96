#pragma once

namespace mirel::widgets {

// Registers how assistive technologies see the controls of this library (the switch as one
// checkable control named by its label, the help bubble not at all). Idempotent; the widgets
// call it when they are first built.
void installWidgetsAccessibility();

}  // namespace mirel::widgets
