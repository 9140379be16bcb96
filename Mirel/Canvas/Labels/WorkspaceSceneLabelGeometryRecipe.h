#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelColor.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTypography.h"

namespace mirel::canvas {

// Everything a label's text geometry is made from; the geometry is rebuilt exactly when this
// changes.
struct WorkspaceSceneLabelGeometryRecipe {
    std::string text;
    std::string fontPostScriptName;
    double fontSizePoints = 0;
    scene::SceneDirectionalLabelColor color;
    scene::SceneDirectionalLabelTypography typography;
    // The entry's "mirelAttributedRuns" member as stored.
    std::optional<scene::JSONValue> attributedRuns;

    friend bool operator==(const WorkspaceSceneLabelGeometryRecipe&,
                           const WorkspaceSceneLabelGeometryRecipe&) = default;
};

}  // namespace mirel::canvas
