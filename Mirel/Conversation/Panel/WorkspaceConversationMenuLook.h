#pragma once

class QMenu;

namespace mirel::conversation {

// Gives a pop-up menu of the panel (and its submenus) the workspace's dark look: an elevated dark
// surface, the workspace's text colours, an accent-tinted highlight and rounded corners.
void applyConversationMenuLook(QMenu& menu);

}  // namespace mirel::conversation
