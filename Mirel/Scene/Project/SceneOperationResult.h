#pragma once

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

// What applying one operation to a document yields. When nothing changed, `document` is the input
// itself and `changed` is false. In-memory only.
struct SceneOperationResult {
    SceneDocument document;
    bool changed = false;

    friend bool operator==(const SceneOperationResult&, const SceneOperationResult&) = default;
};

}  // namespace mirel::scene
