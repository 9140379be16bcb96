/*
 * Keeps a scene's label nodes in step with the label settings. synchronize first does everything
 * that can fail (validation, layout, font lookup, mesh building) and only then changes the node
 * tree; a failure on the way clears all labels. The map holds one label per slot with raw pointers
 * to nodes that the tree below the container owns, so a label's nodes and its map entry have to go
 * together. The container is owned by its parent node while attached and by the controller
 * otherwise, and the same node is reused throughout.
 */
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"

#include <optional>
#include <set>
#include <utility>

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelAttributedRuns.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelLayout.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelShadow.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"

namespace mirel::canvas {

namespace {

using scene::SceneDirectionalLabelSlot;
using Result = WorkspaceSceneLabelSynchronizationResult;

// Must stay equal to the key that WorkspaceSceneLabelAttributedRuns::resolve reads; otherwise an
// edit to the runs would not change the recipe and the old mesh would stay.
constexpr std::string_view kAttributedRunsKey = "mirelAttributedRuns";

// The label text's solid: 0.1 deep with 0.08 chamfers, curves flattened to 0.01.
constexpr engine::TextMeshSettings kTextMeshSettings{0.1f, 0.08f, 0.01f};

engine::TextDecoration decoration(scene::SceneDirectionalLabelLineDecoration line) {
    switch (line) {
        case scene::SceneDirectionalLabelLineDecoration::none:
            return engine::TextDecoration::none;
        case scene::SceneDirectionalLabelLineDecoration::single:
            return engine::TextDecoration::single;
        case scene::SceneDirectionalLabelLineDecoration::doubleLine:
            return engine::TextDecoration::double_;
    }
    return engine::TextDecoration::none;
}

engine::TextAlignment alignment(scene::SceneDirectionalLabelTextAlignment value) {
    switch (value) {
        case scene::SceneDirectionalLabelTextAlignment::leading:
            return engine::TextAlignment::leading;
        case scene::SceneDirectionalLabelTextAlignment::center:
            return engine::TextAlignment::center;
        case scene::SceneDirectionalLabelTextAlignment::trailing:
            return engine::TextAlignment::trailing;
    }
    // Reached only by a value that matches no enumerator.
    return engine::TextAlignment::center;
}

// The point of the text's bounds that sits at the anchor, so the label grows away from the
// device: the side facing the device, vertically the edge facing it at the corners.
engine::Vector3 pivotPoint(SceneDirectionalLabelSlot slot, const engine::Box& box) {
    const engine::Vector3 c = box.center();
    // For a box from (0, -2) to (10, 8), rightTop gives (0, -2), so the text extends right and up
    // from its anchor, and leftCenter gives (10, 3), so it extends left and is centred vertically.
    switch (slot) {
        case SceneDirectionalLabelSlot::top:
            return {c.x, box.minimum.y, 0};
        case SceneDirectionalLabelSlot::rightTop:
            return {box.minimum.x, box.minimum.y, 0};
        case SceneDirectionalLabelSlot::rightCenter:
            return {box.minimum.x, c.y, 0};
        case SceneDirectionalLabelSlot::rightBottom:
            return {box.minimum.x, box.maximum.y, 0};
        case SceneDirectionalLabelSlot::bottom:
            return {c.x, box.maximum.y, 0};
        case SceneDirectionalLabelSlot::leftBottom:
            return {box.maximum.x, box.maximum.y, 0};
        case SceneDirectionalLabelSlot::leftCenter:
            return {box.maximum.x, c.y, 0};
        case SceneDirectionalLabelSlot::leftTop:
            return {box.maximum.x, box.minimum.y, 0};
    }
    return c;
}

// Takes the style as it stands after any font fallback, so the recipe names the face actually used
// and a font that appears or disappears later leads to a rebuild. The runs are stored raw, even
// when resolve would reject them.
WorkspaceSceneLabelGeometryRecipe geometryRecipe(const scene::SceneDirectionalLabelEntry& entry,
                                                 const scene::SceneDirectionalLabelStyle& style) {
    WorkspaceSceneLabelGeometryRecipe recipe;
    recipe.text = entry.text;
    recipe.fontPostScriptName = style.fontPostScriptName;
    recipe.fontSizePoints = style.fontSizePoints;
    recipe.color = style.color;
    recipe.typography = style.typography;
    if (const auto* runs = entry.extensionFields.find(kAttributedRunsKey)) {
        recipe.attributedRuns = *runs;
    }
    return recipe;
}

// Working data for one visible slot during a single synchronize call. entry points into that
// call's validated settings, so this must not outlive them. A null newGeometry means that the
// slot's present mesh and shadow stay.
struct UsableEntry {
    const scene::SceneDirectionalLabelEntry* entry;
    scene::SceneDirectionalLabelStyle style;
    engine::Vector3 position;
    engine::FontFaceInfo font;
    WorkspaceSceneLabelGeometryRecipe recipe;
    std::shared_ptr<engine::Geometry> newGeometry;
    // With a new geometry: its shadow, when the style enables one.
    std::unique_ptr<engine::Node> newShadow;
};

}  // namespace

WorkspaceSceneLabelController::WorkspaceSceneLabelController(engine::FontLibrary& fonts)
    : fonts_(fonts), detachedContainer_(engine::Node::make(kContainerName)) {
    // This raw pointer stays the same for the controller's life, while ownership of the node moves
    // between detachedContainer_ and the parent node.
    container_ = detachedContainer_.get();
    container_->categoryMask = kLabelCategory;
}

// Defined here, where Node is a complete type, because the header only forward-declares it and
// unique_ptr needs the full type to delete it. An attached container is not removed; it stays with
// its parent.
WorkspaceSceneLabelController::~WorkspaceSceneLabelController() = default;

bool WorkspaceSceneLabelController::isAttached() const {
    return container_->parent() != nullptr;
}

// Static, so makeGeometry can both call it directly and pass it to resolve as the callback. It
// returns one run with the text unchanged, which meets resolve's requirement that the runs
// reproduce their piece.
std::vector<engine::TextRun> WorkspaceSceneLabelController::attributedText(
    const std::string& text, const scene::SceneDirectionalLabelStyle& style,
    const engine::FontFaceInfo& font) {
    const auto& typography = style.typography;
    engine::TextRun run;
    run.text = text;
    run.fontPostScriptName = font.postScriptName;
    run.fontSizePoints = static_cast<float>(style.fontSizePoints);
    run.paragraph.alignment = alignment(typography.alignment);
    run.paragraph.lineHeightMultiple = static_cast<float>(typography.lineHeightMultiple);
    run.paragraph.minimumLineHeight = static_cast<float>(typography.minimumLineHeight);
    run.paragraph.maximumLineHeight = static_cast<float>(typography.maximumLineHeight);
    run.paragraph.lineSpacing = static_cast<float>(typography.lineSpacing);
    run.paragraph.paragraphSpacingBefore = static_cast<float>(typography.paragraphSpacingBefore);
    run.paragraph.paragraphSpacingAfter = static_cast<float>(typography.paragraphSpacingAfter);
    run.underline = decoration(typography.underline);
    run.strikethrough = decoration(typography.strikethrough);
    return {run};
}

std::shared_ptr<engine::Geometry> WorkspaceSceneLabelController::makeGeometry(
    const scene::SceneDirectionalLabelEntry& entry, const scene::SceneDirectionalLabelStyle& style,
    const engine::FontFaceInfo& font) const {
    std::vector<engine::TextRun> runs;
    scene::SceneDirectionalLabelColor color = style.color;
    // Valid stored runs replace the label's single style entirely, its colour included; if resolve
    // returns nothing, the whole text is built as one run in the given style and font.
    if (auto resolved =
            WorkspaceSceneLabelAttributedRuns::resolve(entry, &attributedText, fonts_)) {
        runs = std::move(resolved->value);
        color = resolved->materialColor;
    } else {
        runs = attributedText(entry.text, style, font);
    }
    auto geometry = engine::TextMeshBuilder(fonts_).build(runs, kTextMeshSettings);
    auto material = engine::Material::make();
    material->lightingModel = engine::LightingModel::constant;
    material->isDoubleSided = false;
    // The base colour gets a fixed alpha of 1 and the label's alpha goes into transparency, so it
    // is handed over once.
    material->baseColor = engine::MaterialProperty::ofColor(
        engine::Color::fromSRGB(static_cast<float>(color.red), static_cast<float>(color.green),
                                static_cast<float>(color.blue), 1));
    material->transparency = static_cast<float>(color.alpha);
    geometry->materials = {std::move(material)};
    return geometry;
}

WorkspaceSceneLabelSynchronizationResult WorkspaceSceneLabelController::synchronize(
    const scene::SceneDirectionalLabelSettings& settings, engine::Node& deviceNode,
    engine::Node& rootNode) {
    // visible and usable hold pointers into this copy's slots, so it has to live, unmodified, to
    // the end of the call.
    scene::SceneDirectionalLabelSettings validated;
    try {
        validated = scene::SceneDirectionalLabelValidator::validated(settings);
    } catch (const std::exception&) {
        clear();
        return Result::failed;
    }
    std::vector<const scene::SceneDirectionalLabelEntry*> visible;
    for (const auto& entry : validated.slots) {
        if (!entry.text.empty()) {
            visible.push_back(&entry);
        }
    }
    // Settings without any text are a normal outcome, reported apart from failure, though both
    // remove the labels and detach the container.
    if (visible.empty()) {
        clear();
        return Result::empty;
    }
    const auto frame = WorkspaceSceneLabelLayout::frame(deviceNode, rootNode);
    if (!frame) {
        clear();
        return Result::failed;
    }
    std::vector<UsableEntry> usable;
    usable.reserve(visible.size());
    for (const auto* entry : visible) {
        auto style = validated.style(entry->slot);
        const auto position = WorkspaceSceneLabelLayout::position(*entry, *frame);
        auto font = fonts_.findByPostScriptName(style.fontPostScriptName);
        if (!font || font->postScriptName != style.fontPostScriptName) {
            // A font removed since the label was set: the label is drawn with the default
            // label face (or, without it, the installed face fontconfig prefers for Latin text)
            // and keeps its own font in the document.
            const std::string fallback =
                scene::SceneDirectionalLabelSettings::workspaceDefault().fontPostScriptName;
            font = fonts_.findByPostScriptName(fallback);
            if (!font || font->postScriptName != fallback)
                font = fonts_.fallbackFor(U'A', engine::FontFaceInfo{});
            if (font)
                style.fontPostScriptName = font->postScriptName;
        }
        // One label without a position or a font takes down the whole set, because labels are
        // shown all together or not at all.
        if (!position || !font) {
            clear();
            return Result::failed;
        }
        // Has to come after the fallback above, which may change the style's font name, and before
        // the style is moved from in the next statement.
        auto recipe = geometryRecipe(*entry, style);
        usable.push_back({entry, std::move(style), *position, std::move(*font), std::move(recipe),
                          nullptr, nullptr});
    }
    // Every geometry that must change is made before the scene is touched, so a label that cannot
    // be built leaves no half-updated set behind.
    try {
        for (auto& each : usable) {
            const auto existing = labelsBySlot_.find(each.entry->slot);
            // An equal recipe keeps the existing mesh, so a change of anchor mode or device frame
            // alone costs no rebuild. The shadow settings are part of the typography in the
            // recipe, and a new shadow is made only along with a new mesh.
            if (existing == labelsBySlot_.end() || existing->second.geometryRecipe != each.recipe) {
                each.newGeometry = makeGeometry(*each.entry, each.style, each.font);
                const auto& shadow = each.style.typography.shadow;
                if (shadow.isEnabled) {
                    each.newShadow = WorkspaceSceneLabelShadow::make(
                        WorkspaceSceneLabelShadow::kNamePrefix +
                            std::string(scene::toString(each.entry->slot)),
                        *each.newGeometry, kTextMeshSettings.extrusionDepth,
                        WorkspaceSceneLabelShadowStyle::of(shadow), kLabelCategory);
                }
            }
        }
    } catch (const engine::EngineFailure&) {
        // Nothing new has been attached at this point: the fresh meshes and shadows go away with
        // usable, and clear removes the labels of earlier calls.
        clear();
        return Result::failed;
    }

    engine::Node& labelParent = *frame->parentNode;
    // Skipped when the container already hangs under the right parent. Otherwise its owner is
    // either the old parent or detachedContainer_, and the node moves with its existing labels
    // still below it.
    if (container_->parent() != &labelParent) {
        std::unique_ptr<engine::Node> owned =
            isAttached() ? container_->removeFromParent() : std::move(detachedContainer_);
        labelParent.addChild(std::move(owned));
    }
    // With an identity container the anchors' positions count directly in the parent's space. This
    // also discards the offset from an earlier applyPosition, which therefore has to be called
    // again after each synchronize.
    container_->position = {};
    container_->orientation = engine::Quaternion::identity();
    container_->scale = {1, 1, 1};
    container_->pivot = engine::Matrix4::identity();
    container_->billboard.reset();
    // In fixed mode the constraint sits on the container, so the labels turn as one group; in
    // billboard mode each anchor gets its own below. Both places are reset first, so that a change
    // of mode leaves no constraint behind.
    if (validated.anchorMode == scene::SceneDirectionalLabelAnchorMode::fixed) {
        container_->billboard = engine::BillboardConstraint{};
    }

    std::set<SceneDirectionalLabelSlot> visibleSlots;
    for (const auto* entry : visible) {
        visibleSlots.insert(entry->slot);
    }
    // Drops labels whose slot no longer has text: with top and bottom present and only bottom
    // still filled, top goes and bottom is kept. The owner returned by removeFromParent is
    // discarded, which frees the anchor with its text and shadow nodes, and erase supplies the
    // next valid iterator.
    for (auto label = labelsBySlot_.begin(); label != labelsBySlot_.end();) {
        if (visibleSlots.contains(label->first)) {
            ++label;
            continue;
        }
        label->second.anchorNode->removeFromParent();
        label = labelsBySlot_.erase(label);
    }

    for (auto& each : usable) {
        const auto slot = each.entry->slot;
        auto found = labelsBySlot_.find(slot);
        if (found == labelsBySlot_.end()) {
            const std::string slotName(scene::toString(slot));
            auto anchor = engine::Node::make(kAnchorNamePrefix + slotName);
            anchor->categoryMask = kLabelCategory;
            auto text = engine::Node::make(kTextNamePrefix + slotName);
            text->categoryMask = kLabelCategory;
            text->castsShadow = false;
            // addChild returns a reference to the node it has taken over. The reference to the
            // text node stays good when the anchor is moved into the container, since only the
            // owning pointer moves.
            engine::Node& textNode = anchor->addChild(std::move(text));
            engine::Node& anchorNode = container_->addChild(std::move(anchor));
            // A new entry starts without geometry. Its slot was also absent when the meshes were
            // built, so newGeometry is set and the block below always fills it in.
            found = labelsBySlot_
                        .emplace(slot, ManagedLabel{&anchorNode, &textNode, nullptr, nullptr, {}})
                        .first;
        }
        ManagedLabel& label = found->second;
        if (each.newGeometry) {
            // Mesh and recipe are replaced together, because the next call decides by the stored
            // recipe whether this mesh is still current. The pivot depends on the mesh's bounds,
            // so it is set here too.
            label.geometry = std::move(each.newGeometry);
            label.geometryRecipe = std::move(each.recipe);
            label.textNode->geometry = label.geometry;
            label.textNode->pivot =
                engine::Matrix4::translation(pivotPoint(slot, label.geometry->boundingBox()));
            // The shadow hangs under the text node, so it shares the text's space and pivot.
            if (label.shadowNode != nullptr) {
                // The old shadow was made from the old mesh, so it goes even when the new style
                // has no shadow.
                label.shadowNode->removeFromParent();
                label.shadowNode = nullptr;
            }
            if (each.newShadow)
                label.shadowNode = &label.textNode->addChild(std::move(each.newShadow));
        }
        // Scale, position and constraint are set on every call, also for labels that keep their
        // mesh, because the device's frame or the anchor mode may have changed.
        label.textNode->scale = {frame->textScale, frame->textScale, frame->textScale};
        label.anchorNode->position = each.position;
        label.anchorNode->billboard.reset();
        if (validated.anchorMode == scene::SceneDirectionalLabelAnchorMode::billboard) {
            label.anchorNode->billboard = engine::BillboardConstraint{};
        }
    }
    return Result::synchronized;
}

// Sets the position outright, so repeated calls do not add up. Only an absent z uses the fallback:
// with a fallback of 0.5, (1, 2, none) gives (1, 2, 0.5), while (1, 2, 0) keeps 0.
bool WorkspaceSceneLabelController::applyPosition(
    const scene::SceneDirectionalLabelPosition& position, double fallbackLevitation) {
    if (!isAttached()) {
        return false;
    }
    container_->position = {static_cast<float>(position.x), static_cast<float>(position.y),
                            static_cast<float>(position.z.value_or(fallbackLevitation))};
    return true;
}

void WorkspaceSceneLabelController::clear() {
    if (!isAttached() && labelsBySlot_.empty()) {
        return;
    }
    // The nodes are removed while the map's pointers are still valid; after this loop those
    // pointers dangle, so the map is emptied at once.
    for (auto& [slot, label] : labelsBySlot_) {
        label.anchorNode->removeFromParent();
    }
    labelsBySlot_.clear();
    if (isAttached()) {
        // Taking ownership back keeps the node alive, and with it container_, so the next
        // synchronize can attach it again.
        detachedContainer_ = container_->removeFromParent();
    }
}

}  // namespace mirel::canvas
