/*
 * Applies successive appearance settings to a small hand-built device and checks its materials,
 * visibility and opacities. The state is constructed on the finished device, and material and node
 * names decide which parts a setting reaches. One state object is reused across several apply
 * calls, which shows that each result follows from what the model held at construction and not
 * from the previous settings. Each test declares the model before the state, so the nodes outlive
 * it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"

namespace mirel::canvas {
namespace {

using scene::SceneDeviceAppearanceSettings;
using scene::SceneDeviceShadowStyle;
using testing::addNode;
using testing::box;

// A device whose body has four slots: clay only, colour only, both, neither.
struct AppearanceModel {
    std::unique_ptr<engine::Node> device = engine::Node::make("MirelDeviceInstance:a");
    // This and the pointers below refer to nodes in the tree that device owns; they are valid only
    // as long as those nodes are.
    engine::Node* body = nullptr;
    engine::Node* overlay = nullptr;
    engine::Node* hiddenOverlay = nullptr;
    engine::Node* shadows = nullptr;
    engine::Node* notShadows = nullptr;
    std::vector<engine::Node*> variants;

    AppearanceModel() {
        // The marks come in mixed case, so a match that minded letter case would miss slots 0 and
        // 1. Lens has no mark and must keep its material throughout.
        body =
            &addNode(*device, "Body",
                     box(1, 2, 0.1f,
                         {"Frame_CLAYABLE", "Band_Colorable", "Shell_clayable_colorable", "Lens"}));
        overlay = &addNode(*device, "Glass_Screen", box(1, 2, 0.01f));
        // Same name as the overlay above but hidden from the start, so visibility has to be
        // remembered per node and not per name.
        hiddenOverlay = &addNode(*device, "Glass_Screen", box(1, 2, 0.01f));
        hiddenOverlay->isHidden = true;
        // Only begins like the shadow group's name, and comes before it among the children, so a
        // match by prefix would pick the wrong node.
        notShadows = &addNode(*device, "Shadows_Left");
        shadows = &addNode(*device, "Shadows");
        // Two names differ only in the case of one letter, and the longAndSmooth style has to show
        // both.
        for (const char* name : {"Flat_shadow", "Long_shadow", "Long_and_Smooth_shadow",
                                 "Long_and_smooth_shadow", "Standing_shadow"}) {
            variants.push_back(&addNode(*shadows, name));
            // The opacity as authored, which the shadow weight multiplies.
            variants.back()->opacity = 0.8f;
        }
    }

    // Looks the slot up afresh on each call, because apply swaps the material pointers in the
    // geometry.
    const engine::Material& slot(std::size_t index) const {
        return *body->geometry->materials[index];
    }
};

engine::Color srgb(float r, float g, float b, float a = 1) {
    return engine::Color::fromSRGB(r, g, b, a);
}

TEST(DeviceAppearanceState, ClayAndColourOverrideReplaceOnlyTheirMarkedSlots) {
    AppearanceModel model;
    // Copies the pointers, not the materials. Comparing with them later tests identity: equal
    // means the very same material object is back in the slot.
    const auto originals = model.body->geometry->materials;
    DeviceAppearanceState state(*model.device);
    const scene::SceneBackgroundColor red{1, 0, 0, 1};

    SceneDeviceAppearanceSettings clay;
    clay.clayEnabled = true;
    // Red is set while the override is still off, so a white result proves that clay alone ignores
    // clayColor.
    clay.clayColor = red;
    state.apply(clay);
    // Without the override the clay is white; its finish is matte and not metallic.
    EXPECT_EQ(model.slot(0).baseColor.color, srgb(1, 1, 1));
    EXPECT_EQ(model.slot(0).roughness.number, 0.72f);
    EXPECT_EQ(model.slot(0).metalness.number, 0.0f);
    EXPECT_EQ(model.slot(0).lightingModel, engine::LightingModel::physicallyBased);
    EXPECT_EQ(model.body->geometry->materials[1], originals[1]);
    EXPECT_EQ(model.slot(2).baseColor.color, srgb(1, 1, 1));
    EXPECT_EQ(model.body->geometry->materials[3], originals[3]);

    clay.colorOverrideEnabled = true;
    state.apply(clay);
    EXPECT_EQ(model.slot(0).baseColor.color, srgb(1, 0, 0));
    // Slot 2 has both marks and takes the override colour like the other two.
    EXPECT_EQ(model.slot(2).baseColor.color, srgb(1, 0, 0));
    EXPECT_EQ(model.slot(1).baseColor.color, srgb(1, 0, 0));

    SceneDeviceAppearanceSettings overrideOnly;
    overrideOnly.colorOverrideEnabled = true;
    overrideOnly.clayColor = {0, 0, 1, 1};
    state.apply(overrideOnly);
    // With clay off, slot 0 gets its own material back, while slot 2 goes from clay to the blue
    // override.
    EXPECT_EQ(model.body->geometry->materials[0], originals[0]);
    EXPECT_EQ(model.slot(1).baseColor.color, srgb(0, 0, 1));
    EXPECT_EQ(model.slot(1).baseColor.intensity, 1);
    EXPECT_EQ(model.slot(1).roughness, originals[1]->roughness);  // a copy, otherwise unchanged
    EXPECT_EQ(model.slot(2).baseColor.color, srgb(0, 0, 1));
    // The original must not have been written to: its colour still equals the default grey of a
    // newly made material.
    EXPECT_EQ(originals[1]->baseColor, testing::material("x")->baseColor);

    state.apply(SceneDeviceAppearanceSettings::workspaceDefault());
    EXPECT_EQ(model.body->geometry->materials, originals);
}

TEST(DeviceAppearanceState, ShadowStyleAndWeightShowOneVariantAtAClampedOpacity) {
    AppearanceModel model;
    DeviceAppearanceState state(*model.device);
    // Weight times the authored 0.8 gives the opacity: 1 leaves 0.8, 2 gives 1.6 and is held at 1,
    // and -1 ends at 0. NaN behaves like a weight of 1. The cases share one state, so each must
    // also undo the variant shown before it.
    const struct {
        SceneDeviceShadowStyle style;
        double weight;
        std::vector<bool> shown;  // flat, long, long and smooth (two), standing
        float opacity;
    } cases[] = {
        {SceneDeviceShadowStyle::longAndSmooth, 1, {false, false, true, true, false}, 0.8f},
        {SceneDeviceShadowStyle::flat, 2, {true, false, false, false, false}, 1.0f},
        {SceneDeviceShadowStyle::standing, -1, {false, false, false, false, true}, 0.0f},
        {SceneDeviceShadowStyle::long_,
         std::numeric_limits<double>::quiet_NaN(),
         {false, true, false, false, false},
         0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        SceneDeviceAppearanceSettings settings;
        settings.shadowStyle = c.style;
        settings.shadowWeight = c.weight;
        state.apply(settings);
        EXPECT_FALSE(model.shadows->isHidden);
        for (std::size_t i = 0; i < model.variants.size(); ++i) {
            EXPECT_EQ(!model.variants[i]->isHidden, c.shown[i]) << i;
            // Checked on hidden variants as well: the weight reaches them all, whichever style is
            // shown.
            EXPECT_FLOAT_EQ(model.variants[i]->opacity, c.opacity);
        }
    }
    SceneDeviceAppearanceSettings none;
    none.shadowStyle = SceneDeviceShadowStyle::none;
    state.apply(none);
    EXPECT_TRUE(model.shadows->isHidden);
    // The variants are hidden themselves, not just through their parent.
    for (const auto* variant : model.variants) {
        EXPECT_TRUE(variant->isHidden);
    }
    EXPECT_FALSE(model.notShadows->isHidden);
}

TEST(DeviceAppearanceState, GlassReflectionsComeBackAsTheModelHadThem) {
    AppearanceModel model;
    DeviceAppearanceState state(*model.device);
    SceneDeviceAppearanceSettings off;
    off.glassReflectionsEnabled = false;
    state.apply(off);
    EXPECT_TRUE(model.overlay->isHidden);
    EXPECT_TRUE(model.hiddenOverlay->isHidden);
    // Turning reflections back on restores what each node had at construction; simply showing
    // every overlay would reveal the one the model keeps hidden.
    state.apply(SceneDeviceAppearanceSettings::workspaceDefault());
    EXPECT_FALSE(model.overlay->isHidden);
    EXPECT_TRUE(model.hiddenOverlay->isHidden);
}

TEST(DeviceAppearanceState, RepeatedOrExtensionOnlyChangesTouchNothing) {
    AppearanceModel model;
    DeviceAppearanceState state(*model.device);
    SceneDeviceAppearanceSettings clay;
    clay.clayEnabled = true;
    state.apply(clay);
    // Compared by pointer below, so even an equal clay material made anew would be noticed.
    const auto applied = model.body->geometry->materials;
    // Acts as a tripwire: if the second apply wrote visibility again, this change would be lost.
    model.overlay->isHidden = true;  // changed elsewhere since
    clay.extensionFields.set("future", scene::JSONValue(true));
    state.apply(clay);
    EXPECT_EQ(model.body->geometry->materials, applied);
    EXPECT_TRUE(model.overlay->isHidden);
    // The latest settings count as applied although no node was touched.
    EXPECT_EQ(state.lastApplied(), clay);
}

}  // namespace
}  // namespace mirel::canvas
