// Every shipped device model answers the scene-wide appearance in a render, as offline rendering
// applies it: clay, glass reflections, each shadow style and the shadow weight each change the
// picture of every device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Mirel/Canvas/Devices/BundledDeviceAssetLoader.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::render {
namespace {

using scene::SceneDeviceAppearanceSettings;
using scene::SceneDeviceShadowStyle;

constexpr float kPi = 3.14159265f;
constexpr int kSize = 128;

std::filesystem::path shippedDevices() {
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources" /
           "Devices";
}

// A dim room with bright strip lights running round it at three heights and a soft box to the
// left, so glass and metal have something to reflect from wherever they are seen.
std::shared_ptr<engine::Image> stripLightRoom() {
    constexpr int kWidth = 128;
    constexpr int kHeight = 64;
    engine::ImageData data{kWidth, kHeight, engine::PixelFormat::rgba32Float, 1, {}};
    data.bytes.resize(static_cast<std::size_t>(kWidth * kHeight) * 16);
    auto* out = reinterpret_cast<float*>(data.bytes.data());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float level = y < kHeight / 2 ? 0.35f : 0.12f;
            if (y % 8 == 4 && y < 28) {
                level = 12;
            }
            if (x > 8 && x < 28 && y > 12 && y < 30) {
                level = 4;
            }
            float* pixel = out + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 1;
        }
    }
    return engine::Image::make(std::move(data));
}

// Share of pixels whose colour differs by more than a few levels in any channel.
double changedShare(const engine::ImageData& a, const engine::ImageData& b) {
    int changed = 0;
    for (std::size_t i = 0; i < a.bytes.size(); i += 4) {
        int largest = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            largest = std::max(largest, std::abs(int(a.bytes[i + c]) - int(b.bytes[i + c])));
        }
        changed += largest > 4 ? 1 : 0;
    }
    return double(changed) / double(kSize * kSize);
}

class ShippedDeviceAppearance : public ::testing::Test {
protected:
    // One device seen from the front right and above, so shadows behind it and on the floor
    // both show, on a light grey backdrop under the strip-light room and a key light.
    struct Stage {
        engine::Scene scene;
        engine::Node* device = nullptr;
    };

    // Frames the device's own bounds, its authored shadows left out.
    static void frame(Stage& stage) {
        engine::Node* shadows = stage.device->childNode("Shadows", true);
        shadows->isHidden = true;
        const engine::Box bounds = stage.device->subtreeBoundingBox(false);
        shadows->isHidden = false;
        const engine::Quaternion orientation =
            engine::Quaternion::fromAxisAngle({0, 1, 0}, 25 * kPi / 180) *
            engine::Quaternion::fromAxisAngle({1, 0, 0}, -25 * kPi / 180);
        auto camera = engine::Node::make("camera");
        camera->camera.emplace();
        camera->camera->fieldOfViewDegrees = 30;
        camera->camera->automaticallyAdjustsZRange = true;
        camera->orientation = orientation;
        const float radius = bounds.size().length() / 2;
        camera->position =
            bounds.center() + orientation.rotate({0, 0, 1}) * (radius / std::tan(15 * kPi / 180));
        stage.scene.setPointOfView(&stage.scene.root().addChild(std::move(camera)));
    }

    engine::ImageData render(Stage& stage) {
        engine::RenderRequest request;
        request.width = kSize;
        request.height = kSize;
        return renderer_.renderImage(stage.scene, request);
    }

    engine::Renderer renderer_;
    std::shared_ptr<engine::Image> room_ = stripLightRoom();
};

TEST_F(ShippedDeviceAppearance, ClayReflectionsShadowStylesAndWeightChangeEveryDevice) {
    const auto index = catalog::BundledDeviceCatalogScanner::scan(shippedDevices(), {});
    ASSERT_EQ(index.descriptors.size(), 7u);
    for (const auto& [id, descriptor] : index.descriptors) {
        SCOPED_TRACE(id);
        Stage stage;
        stage.scene.lightingEnvironment = engine::LightingEnvironment::ofEquirectangular(room_, 1);
        stage.scene.background = engine::Background::ofColor({0.7f, 0.7f, 0.72f, 1});
        auto key = engine::Node::make("key");
        key->light.emplace();
        key->light->intensity = 600;
        key->orientation = engine::Quaternion::rotationBetween(
            {0, 0, -1}, engine::Vector3{0.45f, -0.7f, -0.55f}.normalized());
        stage.scene.root().addChild(std::move(key));
        stage.device = &stage.scene.root().addChild(
            canvas::BundledDeviceAssetLoader::loadDevice(descriptor.renderModelDescriptor()));
        frame(stage);
        canvas::DeviceAppearanceState state(*stage.device);

        const SceneDeviceAppearanceSettings standard =
            SceneDeviceAppearanceSettings::workspaceDefault();
        state.apply(standard);
        const engine::ImageData reference = render(stage);

        auto withChange = [&](auto change) {
            SceneDeviceAppearanceSettings settings = standard;
            change(settings);
            state.apply(settings);
            return render(stage);
        };
        const auto clay = withChange([](auto& s) { s.clayEnabled = true; });
        EXPECT_GT(changedShare(reference, clay), 0.05) << "clay";
        const auto plainGlass = withChange([](auto& s) { s.glassReflectionsEnabled = false; });
        EXPECT_GT(changedShare(reference, plainGlass), 0.01) << "glass reflections";

        // Every shadow style draws something of its own; none draws no shadow at all.
        const SceneDeviceShadowStyle styles[] = {
            SceneDeviceShadowStyle::none, SceneDeviceShadowStyle::flat,
            SceneDeviceShadowStyle::long_, SceneDeviceShadowStyle::longAndSmooth,
            SceneDeviceShadowStyle::standing};
        std::vector<engine::ImageData> byStyle;
        for (const auto style : styles) {
            byStyle.push_back(withChange([&](auto& s) { s.shadowStyle = style; }));
        }
        for (std::size_t i = 0; i < byStyle.size(); ++i) {
            for (std::size_t j = i + 1; j < byStyle.size(); ++j) {
                EXPECT_GT(changedShare(byStyle[i], byStyle[j]), 0.002)
                    << "styles " << i << " and " << j;
            }
        }
        // Heavier weights draw darker shadows, up to the heaviest.
        const auto light = withChange([](auto& s) { s.shadowWeight = 0.5; });
        const auto heavy = withChange([](auto& s) { s.shadowWeight = 1.5; });
        EXPECT_GT(changedShare(light, reference), 0.005) << "weight 0.5 against 1";
        EXPECT_GT(changedShare(reference, heavy), 0.005) << "weight 1 against 1.5";
    }
}

}  // namespace
}  // namespace mirel::render
