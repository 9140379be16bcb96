#pragma once

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

// The history action of a write from outside the workspace, by what it changed from `before` to
// `after`: the one section it changed (the background, the device appearance, the labels…), or
// "timeline" when it changed several or none that a section reads (or one cannot be read).
repository::SceneHistoryAction outsideWriteAction(const scene::SceneDocument& before,
                                                  const scene::SceneDocument& after);

}  // namespace mirel::workspace
