/*
 * Builds a complete test scene from arithmetic and constants alone, with no asset files, so each
 * call with the same arguments gives the same content. makeReferenceScene puts it together: one
 * sky serves as both light and background, and each device carries its own screen picture. Nodes
 * are set up first and then moved into the scene, which owns them; the pointers handed back only
 * refer to them.
 */
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::engine::test {

// A procedural sky as a 2:1 float panorama: a blue gradient above, a warm ground below and a
// small bright sun, so image-based lighting has colour, direction and a highlight.
inline std::shared_ptr<Image> referenceSky(int width = 256) {
    const int height = width / 2;
    ImageData data{width, height, PixelFormat::rgba32Float, 1, {}};
    // Sixteen bytes a pixel: four floats of four bytes. Floats are needed because the sun's value
    // of 200 lies far above the 1.0 at which an 8-bit format stops.
    data.bytes.resize(static_cast<size_t>(width * height) * 16);
    auto* out = reinterpret_cast<float*>(data.bytes.data());
    for (int y = 0; y < height; ++y) {
        const float latitude =
            (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * 3.14159265f;
        for (int x = 0; x < width; ++x) {
            const float longitude =
                ((static_cast<float>(x) + 0.5f) / static_cast<float>(width) - 0.5f) * 2 *
                3.14159265f;
            float* p = out + static_cast<size_t>(y * width + x) * 4;
            const float up = std::sin(latitude);
            if (up > 0) {
                // `up` runs from 0 at the horizon to 1 overhead, so the colour goes from about
                // (0.75, 0.9, 0.95) down to (0.35, 0.55, 0.95).
                p[0] = 0.35f + 0.4f * (1 - up);
                p[1] = 0.55f + 0.35f * (1 - up);
                p[2] = 0.95f;
            } else {
                p[0] = 0.32f;
                p[1] = 0.27f;
                p[2] = 0.22f;
            }
            // The sun: 40 degrees up, towards +X and -Z.
            const float dx = longitude - 0.8f;
            const float dy = latitude - 0.7f;
            // The disc's radius is the root of 0.004, about 0.063 radians, or some 2.6 texels at
            // width 256. At width 32 the nearest texel centre is 0.084 away in longitude alone, so
            // the sky would have no sun.
            if (dx * dx + dy * dy < 0.004f) {
                p[0] = p[1] = p[2] = 200;
            }
            p[3] = 1;
        }
    }
    return Image::make(std::move(data));
}

// A screen picture: a diagonal colour gradient with stripes, 8-bit sRGB.
inline std::shared_ptr<Image> referenceScreenImage(int width = 256, int height = 512) {
    ImageData data{width, height, PixelFormat::rgba8SRGB, 1, {}};
    data.bytes.reserve(static_cast<size_t>(width * height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((y / 32) % 2) == 0;
            // Multiplying before dividing keeps the integer ramp: at width 256 red runs from 40 to
            // 40 + 51000 / 256 = 239. Dividing first would give 40 everywhere.
            data.bytes.push_back(static_cast<std::uint8_t>(40 + 200 * x / width));
            data.bytes.push_back(static_cast<std::uint8_t>(stripe ? 180 : 90));
            data.bytes.push_back(static_cast<std::uint8_t>(60 + 190 * y / height));
            data.bytes.push_back(255);
        }
    }
    return Image::make(std::move(data));
}

// A device-like model: a chamfered aluminium body, a glossy screen showing `screen`, a camera
// bump on the back.
inline std::unique_ptr<Node> deviceModel(const std::shared_ptr<Image>& screen) {
    auto device = Node::make("device");
    auto body = Node::make("body");
    body->geometry = shapes::box(0.75f, 1.6f, 0.08f, 0.03f, 3);
    auto aluminium = Material::make("aluminium");
    aluminium->baseColor = MaterialProperty::ofColor({0.91f, 0.92f, 0.92f, 1});
    aluminium->metalness = MaterialProperty::ofNumber(1);
    aluminium->roughness = MaterialProperty::ofNumber(0.35f);
    body->geometry->materials = {aluminium};
    device->addChild(std::move(body));
    auto display = Node::make("screen");
    display->geometry = shapes::plane(0.69f, 1.5f);
    auto glass = Material::make("screen");
    // Nearly black, so the picture comes from the emission below and the low roughness adds
    // reflections over it.
    glass->baseColor = MaterialProperty::ofColor({0.02f, 0.02f, 0.02f, 1});
    glass->roughness = MaterialProperty::ofNumber(0.08f);
    glass->emission = MaterialProperty::ofImage(screen);
    display->geometry->materials = {glass};
    // Half the body's 0.08 depth plus 0.0005, which keeps the screen from fighting with the front
    // face for the same depth.
    display->position = {0, 0, 0.0405f};
    device->addChild(std::move(display));
    auto lens = Node::make("lens");
    lens->geometry = shapes::cylinder(0.06f, 0.02f, 24);
    auto dark = Material::make("lens");
    dark->baseColor = MaterialProperty::ofColor({0.05f, 0.05f, 0.06f, 1});
    dark->roughness = MaterialProperty::ofNumber(0.1f);
    lens->geometry->materials = {dark};
    lens->position = {-0.22f, 0.62f, -0.045f};
    lens->orientation = Quaternion::fromAxisAngle({1, 0, 0}, 1.5707963f);
    device->addChild(std::move(lens));
    return device;
}

// The pointers refer to nodes owned by `scene` and are valid only while it keeps them.
struct ReferenceScene {
    Scene scene;
    Node* camera = nullptr;
    std::vector<Node*> devices;
};

// Four devices on a floor under a sky, lit by the sky and a shadow-casting sun.
inline std::unique_ptr<ReferenceScene> makeReferenceScene(int deviceCount = 4) {
    auto result = std::make_unique<ReferenceScene>();
    Scene& scene = result->scene;
    const auto sky = referenceSky();
    scene.lightingEnvironment = LightingEnvironment::ofEquirectangular(sky, 1);
    scene.background = Background::ofEquirectangular(sky, 1);
    auto camera = Node::make("camera");
    camera->camera.emplace();
    camera->camera->zNear = 0.1f;
    camera->camera->zFar = 50;
    camera->position = {0, 0.3f, 3.2f};
    // The local pointer is empty once moved, so the address is taken from the node that addChild
    // returns.
    result->camera = &scene.root().addChild(std::move(camera));
    scene.setPointOfView(result->camera);
    auto sun = Node::make("sun");
    sun->light.emplace();
    sun->light->castsShadow = true;
    sun->light->intensity = 700;
    sun->light->shadowColor = {0, 0, 0, 0.8f};
    // Shining down and to the right: turn the light's -Z axis onto that direction.
    const Vector3 direction = Vector3{0.6f, -0.75f, -0.3f}.normalized();
    const Vector3 axis = cross({0, 0, -1}, direction).normalized();
    // The normalised z is about -0.298, so the turn is acos(0.298), some 73 degrees. A direction
    // along the Z axis would leave the cross product zero and give no axis to turn about.
    sun->orientation = Quaternion::fromAxisAngle(axis, std::acos(-direction.z));
    scene.root().addChild(std::move(sun));
    auto floor = Node::make("floor");
    floor->geometry = shapes::plane(12, 12);
    auto matte = Material::make("floor");
    matte->baseColor = MaterialProperty::ofColor({0.3f, 0.3f, 0.3f, 1});
    matte->roughness = MaterialProperty::ofNumber(0.9f);
    floor->geometry->materials = {matte};
    floor->orientation = Quaternion::fromAxisAngle({1, 0, 0}, -1.5707963f);
    // The bodies reach down to y = -0.8, half their height of 1.6, so they hover 0.05 above the
    // floor.
    floor->position = {0, -0.85f, 0};
    scene.root().addChild(std::move(floor));
    for (int i = 0; i < deviceCount; ++i) {
        auto device = deviceModel(referenceScreenImage());
        // Four devices stand at x = -1.5, -0.5, 0.5 and 1.5, every second one 0.3 further back.
        // The row is not recentred for other counts: two devices fill only the left half.
        device->position = {-1.5f + static_cast<float>(i), 0, -0.3f * static_cast<float>(i % 2)};
        device->orientation =
            Quaternion::fromAxisAngle({0, 1, 0}, 0.35f - 0.2f * static_cast<float>(i));
        result->devices.push_back(&scene.root().addChild(std::move(device)));
    }
    return result;
}

// Every effect of the camera switched on.
inline void enableEveryEffect(CameraEffects& e) {
    e.wantsHDR = true;
    e.wantsExposureAdaptation = true;
    e.wantsDepthOfField = true;
    e.focusDistance = 4;
    e.fStop = 2.8f;
    e.motionBlurIntensity = 1;
    e.colorFringeStrength = 0.4f;
    e.colorFringeIntensity = 1;
    e.vignettingPower = 1;
    e.vignettingIntensity = 0.5f;
    e.contrast = 0.1f;
    e.saturation = 1.1f;
}

}  // namespace mirel::engine::test
