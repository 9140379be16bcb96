#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/TextMeshBuilder.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelEntry.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelStyle.h"

namespace mirel::canvas {

// The styled runs a label entry may carry in its "mirelAttributedRuns" member: 1 to 256 objects
// that tile the text exactly in UTF-16 units, each starting and ending between user-perceived
// characters and naming an installed font (by its exact PostScript name), a size from 1 to 512,
// a colour and the ten typography members. Anything else falls back to the label's single style.
namespace WorkspaceSceneLabelAttributedRuns {

// Makes the text runs of one piece of text in one style and font.
using MakeAttributedText = std::function<std::vector<engine::TextRun>(
    const std::string& text, const scene::SceneDirectionalLabelStyle& style,
    const engine::FontFaceInfo& font)>;

struct ResolvedText {
    std::vector<engine::TextRun> value;
    // The first run's colour: the geometry has one material.
    scene::SceneDirectionalLabelColor materialColor;
};

std::optional<ResolvedText> resolve(const scene::SceneDirectionalLabelEntry& entry,
                                    const MakeAttributedText& makeAttributedText,
                                    const engine::FontLibrary& fonts);

}  // namespace WorkspaceSceneLabelAttributedRuns

}  // namespace mirel::canvas
