#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelGeometryRecipe.h"
#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/TextMeshBuilder.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::engine {
class Geometry;
class Node;
}  // namespace mirel::engine

namespace mirel::canvas {

enum class WorkspaceSceneLabelSynchronizationResult {
    empty,         // no slot has text; every label was removed
    synchronized,  // the labels are built and placed
    failed,        // the labels cannot be built; every label was removed
};

// Builds and keeps the directional label nodes of a scene: one container
// "MirelDirectionalLabels" under the device's parent and, per slot with text, an anchor
// "MirelDirectionalLabel:<slot>" at the slot's place around the device holding a text node
// "MirelDirectionalLabelText:<slot>" with extruded text (category mask 256, casting no shadow)
// and, when the style enables the text shadow, a "MirelDirectionalLabelShadow:<slot>" under it.
// Labels show completely or not at all: a missing or substituted font fails them all. A label's
// geometry is rebuilt only when its text or style changed. Used from its owner's thread; the
// container belongs to the scene while it is attached, so the owner clears the controller (or
// drops it) before it drops that scene.
class WorkspaceSceneLabelController {
public:
    static constexpr unsigned kLabelCategory = 256;
    static constexpr const char* kContainerName = "MirelDirectionalLabels";
    static constexpr const char* kAnchorNamePrefix = "MirelDirectionalLabel:";
    static constexpr const char* kTextNamePrefix = "MirelDirectionalLabelText:";

    explicit WorkspaceSceneLabelController(
        engine::FontLibrary& fonts = engine::FontLibrary::shared());
    ~WorkspaceSceneLabelController();
    WorkspaceSceneLabelController(const WorkspaceSceneLabelController&) = delete;
    WorkspaceSceneLabelController& operator=(const WorkspaceSceneLabelController&) = delete;

    // Validates the settings and builds or updates the labels around the device node, attaching
    // the container under the device's parent with an identity transform; the owner applies the
    // labels position afterwards.
    WorkspaceSceneLabelSynchronizationResult synchronize(
        const scene::SceneDirectionalLabelSettings& settings, engine::Node& deviceNode,
        engine::Node& rootNode);
    // Moves the whole group to (x, y, z), z from the position or else the fallback levitation.
    // False, changing nothing, while the container is not in a scene.
    bool applyPosition(const scene::SceneDirectionalLabelPosition& position,
                       double fallbackLevitation);
    // Removes every label and takes the container out of the scene.
    void clear();

    engine::Node& containerNode() { return *container_; }
    bool isAttached() const;

    // One run of the text in the style and font: size, paragraph layout and line decorations
    // from the typography. (The colour goes into the label's material.)
    static std::vector<engine::TextRun> attributedText(
        const std::string& text, const scene::SceneDirectionalLabelStyle& style,
        const engine::FontFaceInfo& font);

private:
    struct ManagedLabel {
        engine::Node* anchorNode = nullptr;
        engine::Node* textNode = nullptr;
        engine::Node* shadowNode = nullptr;  // under the text node; null without a shadow
        std::shared_ptr<engine::Geometry> geometry;
        WorkspaceSceneLabelGeometryRecipe geometryRecipe;
    };

    std::shared_ptr<engine::Geometry> makeGeometry(const scene::SceneDirectionalLabelEntry& entry,
                                                   const scene::SceneDirectionalLabelStyle& style,
                                                   const engine::FontFaceInfo& font) const;

    engine::FontLibrary& fonts_;
    // Held here while detached; the scene holds it while attached.
    std::unique_ptr<engine::Node> detachedContainer_;
    engine::Node* container_ = nullptr;
    std::map<scene::SceneDirectionalLabelSlot, ManagedLabel> labelsBySlot_;
};

}  // namespace mirel::canvas
