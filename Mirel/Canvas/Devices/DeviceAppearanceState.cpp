/*
 * Applies a device's appearance settings (clay finish, colour override, glass reflections and
 * shadows) to one model instance. The constructor scans the tree once and records the original
 * materials, hidden flags and opacities. Each apply() then compares the settings with the last
 * ones and rewrites only the groups that changed, always starting from the recorded originals, so
 * effects never build up and switching one off restores the model. The bindings hold raw node
 * pointers, so the instance must outlive this state.
 */
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Canvas/Devices/DeviceMaterialMarkers.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {

namespace {

using scene::SceneDeviceShadowStyle;

constexpr std::string_view kShadowContainerName = "Shadows";
// A weight above 1 can darken a faint authored shadow; the resulting opacity is still held to 1.
constexpr float kMaximumShadowWeight = 1.5f;
constexpr float kClayRoughness = 0.72f;

// Names match exactly, case included, which is why the smooth long shadow is listed in two
// spellings. There is no entry for the style none, so that style hides every variant.
constexpr std::array<std::pair<std::string_view, SceneDeviceShadowStyle>, 5> kShadowVariants{{
    {"Flat_shadow", SceneDeviceShadowStyle::flat},
    {"Long_shadow", SceneDeviceShadowStyle::long_},
    {"Long_and_Smooth_shadow", SceneDeviceShadowStyle::longAndSmooth},
    {"Long_and_smooth_shadow", SceneDeviceShadowStyle::longAndSmooth},
    {"Standing_shadow", SceneDeviceShadowStyle::standing},
}};

// Clearing the image and number leaves the colour as the only source, and intensity 1 keeps the
// model's own factor from scaling it. The property comes in by value, so its other fields survive
// and the original is untouched.
engine::MaterialProperty colorProperty(engine::MaterialProperty property,
                                       const scene::SceneBackgroundColor& color) {
    property.image.reset();
    property.number.reset();
    property.color =
        engine::Color::fromSRGB(static_cast<float>(color.red), static_cast<float>(color.green),
                                static_cast<float>(color.blue), static_cast<float>(color.alpha));
    property.intensity = 1;
    return property;
}

engine::MaterialProperty numberProperty(engine::MaterialProperty property, float number) {
    property.image.reset();
    property.color.reset();
    property.number = number;
    property.intensity = 1;
    return property;
}

// A copy of the material in a physically based matte finish of the colour; every other property
// stays as the model has it.
std::shared_ptr<engine::Material> makeClayMaterial(const scene::SceneBackgroundColor& color,
                                                   const engine::Material& basedOn) {
    auto clay = std::make_shared<engine::Material>(basedOn);
    clay->lightingModel = engine::LightingModel::physicallyBased;
    clay->baseColor = colorProperty(clay->baseColor, color);
    clay->metalness = numberProperty(clay->metalness, 0);
    clay->roughness = numberProperty(clay->roughness, kClayRoughness);
    return clay;
}

bool sameMaterialSettings(const scene::SceneDeviceAppearanceSettings& a,
                          const scene::SceneDeviceAppearanceSettings& b) {
    return a.clayEnabled == b.clayEnabled && a.colorOverrideEnabled == b.colorOverrideEnabled &&
           a.clayColor.red == b.clayColor.red && a.clayColor.green == b.clayColor.green &&
           a.clayColor.blue == b.clayColor.blue && a.clayColor.alpha == b.clayColor.alpha;
}

// NaN differs from itself, so without the second test a NaN weight would make every apply() redo
// the shadows.
bool sameShadowWeight(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

// The marked materials of one node's geometry as they were at scan time.
struct DeviceAppearanceState::MaterialBinding {
    // Not owned. The three lists below run parallel to the geometry's material slots, one entry
    // per slot.
    engine::Node* node = nullptr;
    std::vector<std::shared_ptr<engine::Material>> originalMaterials;
    std::vector<bool> clayEligibleSlots;
    std::vector<bool> colorEligibleSlots;

    static std::optional<MaterialBinding> make(engine::Node& node) {
        if (!node.geometry) {
            return std::nullopt;
        }
        // Copying the list shares the material objects, which serve as the originals; apply() puts
        // changed copies in the slots and never edits these.
        MaterialBinding binding{&node, node.geometry->materials, {}, {}};
        bool eligible = false;
        for (const auto& material : binding.originalMaterials) {
            const bool clay = material && DeviceMaterialMarkers::hasMarker(
                                              material->name, DeviceMaterialMarkers::kClayable);
            // An empty slot is recorded as ineligible rather than skipped, so that indexes stay
            // aligned.
            const bool color = material && DeviceMaterialMarkers::hasMarker(
                                               material->name, DeviceMaterialMarkers::kColorable);
            binding.clayEligibleSlots.push_back(clay);
            binding.colorEligibleSlots.push_back(color);
            eligible = eligible || clay || color;
        }
        if (!eligible) {
            return std::nullopt;
        }
        return binding;
    }

    void apply(const scene::SceneDeviceAppearanceSettings& settings) const {
        // Only the slot count is compared. If it still matches, whatever the slots hold now is
        // replaced from the scan-time materials.
        if (!node->geometry || node->geometry->materials.size() != originalMaterials.size()) {
            // The geometry was changed elsewhere since the scan: leave it alone.
            return;
        }
        std::vector<std::shared_ptr<engine::Material>> materials;
        materials.reserve(originalMaterials.size());
        for (std::size_t i = 0; i < originalMaterials.size(); ++i) {
            const auto& original = originalMaterials[i];
            if (!original) {
                materials.push_back(original);
            } else if (settings.clayEnabled && clayEligibleSlots[i]) {
                const scene::SceneBackgroundColor white{1, 1, 1, 1};
                materials.push_back(makeClayMaterial(
                    settings.colorOverrideEnabled ? settings.clayColor : white, *original));
            } else if (settings.colorOverrideEnabled && colorEligibleSlots[i]) {
                auto copy = std::make_shared<engine::Material>(*original);
                copy->baseColor = colorProperty(copy->baseColor, settings.clayColor);
                materials.push_back(std::move(copy));
            } else {
                materials.push_back(original);
            }
        }
        node->geometry->materials = std::move(materials);
    }
};

// Must run before any settings reach the instance: whatever the nodes hold now is taken as the
// original, so scanning an already changed instance would make those changes permanent.
DeviceAppearanceState::DeviceAppearanceState(engine::Node& instanceNode) {
    instanceNode.visit([&](engine::Node& node) {
        if (auto binding = MaterialBinding::make(node)) {
            materialBindings_.push_back(std::move(*binding));
        }
        if (node.name == DeviceMaterialMarkers::kReflectionOverlayNodeName) {
            reflectionOverlays_.push_back({&node, node.isHidden});
        }
        // Only the first "Shadows" node visited becomes the container, while shadow variants are
        // collected wherever they are in the tree.
        if (!shadowContainer_ && node.name == kShadowContainerName) {
            shadowContainer_ = VisibilityBinding{&node, node.isHidden};
        }
        for (const auto& [name, style] : kShadowVariants) {
            if (node.name == name) {
                shadowBindings_.push_back({&node, style, node.opacity});
            }
        }
        return true;
    });
}

// Defined here because destroying the stored bindings needs MaterialBinding to be a complete type.
DeviceAppearanceState::~DeviceAppearanceState() = default;

// The first call applies every group. Later calls with equal settings touch nothing, so changes
// made to the nodes elsewhere in the meantime stay.
void DeviceAppearanceState::apply(const scene::SceneDeviceAppearanceSettings& settings) {
    if (!lastApplied_ || !sameMaterialSettings(*lastApplied_, settings)) {
        for (const auto& binding : materialBindings_) {
            binding.apply(settings);
        }
    }
    if (!lastApplied_ ||
        lastApplied_->glassReflectionsEnabled != settings.glassReflectionsEnabled) {
        for (const auto& overlay : reflectionOverlays_) {
            // Switching reflections on brings back the recorded flag, so an overlay hidden in the
            // model stays hidden.
            overlay.node->isHidden = settings.glassReflectionsEnabled ? overlay.wasHidden : true;
        }
    }
    if (!lastApplied_ || lastApplied_->shadowStyle != settings.shadowStyle ||
        !sameShadowWeight(lastApplied_->shadowWeight, settings.shadowWeight)) {
        applyShadows(settings);
    }
    lastApplied_ = settings;
}

void DeviceAppearanceState::applyShadows(const scene::SceneDeviceAppearanceSettings& settings) {
    if (shadowContainer_) {
        shadowContainer_->node->isHidden = settings.shadowStyle != SceneDeviceShadowStyle::none
                                               ? shadowContainer_->wasHidden
                                               : true;
    }
    // A weight of -1 becomes 0 and 2 becomes 1.5. NaN and infinity take the default instead, since
    // clamp would let NaN through into the opacity.
    const double weight =
        std::isfinite(settings.shadowWeight)
            ? std::clamp(settings.shadowWeight, 0.0, static_cast<double>(kMaximumShadowWeight))
            : scene::SceneDeviceAppearanceSettings::workspaceDefault().shadowWeight;
    for (const auto& binding : shadowBindings_) {
        binding.node->isHidden = binding.style != settings.shadowStyle;
        // The recorded opacity is scaled, not the current one, so repeated calls do not compound.
        // Weight 1.2 on 0.5 gives 0.6; 1.5 on 0.8 gives 1.2, which is cut to 1. The container's
        // own opacity, which the scene factory may have set, is left alone.
        binding.node->opacity =
            std::clamp(static_cast<float>(weight) * binding.originalOpacity, 0.0f, 1.0f);
    }
}

}  // namespace mirel::canvas
