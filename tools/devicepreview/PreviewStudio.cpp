/*
 * Renders preview jobs to 8-bit RGB pictures: device models under studio light, seen by a camera
 * fitted to them, over a soft backdrop. The constructor makes the environment and the screen
 * picture once, and `model` caches each loaded file, so later jobs reuse them. `render` builds a
 * new scene from clones of the cached models, poses and places them, adds the key light, measures
 * the bounds and then aims the camera. The engine draws a larger half-float frame, which is
 * averaged down in linear light, laid over the backdrop and encoded as sRGB.
 */
#include "tools/devicepreview/PreviewStudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "tools/devicepreview/PreviewJob.h"

namespace mirel::devicepreview {
namespace {

using engine::Vector3;

constexpr float kPi = 3.14159265358979f;
// Treated as the vertical angle: `frameBounds` derives the height from it and gets the width from
// the picture's aspect ratio.
constexpr float kFieldOfViewDegrees = 30;
// Share of the frame's width and height the devices' bounds may fill.
constexpr float kFill = 0.84f;
// Backdrop, top and bottom row, sRGB.
constexpr float kBackdropTop[3] = {0.93f, 0.94f, 0.96f};
constexpr float kBackdropBottom[3] = {0.80f, 0.82f, 0.86f};
// Screen picture, top-left and bottom-right corner, sRGB.
constexpr float kScreenTop[3] = {0.36f, 0.42f, 0.86f};
constexpr float kScreenBottom[3] = {0.86f, 0.45f, 0.62f};

float toRadians(float degrees) {
    return degrees * kPi / 180;
}

float srgbToLinear(float value) {
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

// The clamp comes first so the result always fits a byte. Linear 0.5 encodes to about 0.735 and is
// stored as 188, not 128.
std::uint8_t linearToSRGBByte(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    const float encoded =
        value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1 / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(encoded * 255));
}

float halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    // Zero and subnormal halves have no implicit leading one: the value is the mantissa times
    // 2^-24.
    if (exponent == 0) {
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    // Moves the exponent from the half's bias of 15 to the float's 127 by adding 112. For 0x3c00
    // the exponent is 15 and the mantissa 0, so it becomes 127 and the value is 1.0. Exponent 31
    // stays infinity or NaN.
    const std::uint32_t bits = exponent == 31 ? sign | 0x7f800000u | (mantissa << 13)
                                              : sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A photographic studio as a 2:1 panorama: a dim grey room, a darker floor, a large soft box
// above and in front of the devices and a narrow strip light behind them on the other side, so
// metal and glass show broad, calm reflections.
std::shared_ptr<engine::Image> studioEnvironment() {
    constexpr int kWidth = 256;
    constexpr int kHeight = 128;
    engine::ImageData data{kWidth, kHeight, engine::PixelFormat::rgba32Float, 1, {}};
    // Four floats of 4 bytes each make 16 bytes per pixel.
    data.bytes.resize(static_cast<std::size_t>(kWidth * kHeight) * 16);
    auto* out = reinterpret_cast<float*>(data.bytes.data());
    for (int y = 0; y < kHeight; ++y) {
        // Angles are taken at pixel centres. Row 0 is the top, at about +89 degrees, and the rows
        // run down to about -89.
        const float latitude = (0.5f - (static_cast<float>(y) + 0.5f) / kHeight) * kPi;
        for (int x = 0; x < kWidth; ++x) {
            const float longitude = ((static_cast<float>(x) + 0.5f) / kWidth - 0.5f) * 2 * kPi;
            float level = latitude > 0 ? 0.3f + 0.25f * std::sin(latitude) : 0.1f;
            // The soft box spans longitudes from about -1.05 to 0.05 and the strip from 2.18 to
            // 2.42, so the two never overlap. Their levels lie above 1, which the float format can
            // hold.
            const bool softBox =
                std::abs(longitude + 0.5f) < 0.55f && latitude > 0.35f && latitude < 1.2f;
            const bool stripLight =
                std::abs(longitude - 2.3f) < 0.12f && latitude > -0.1f && latitude < 0.9f;
            if (softBox) {
                level = 6.0f;
            } else if (stripLight) {
                level = 3.0f;
            }
            float* pixel = out + static_cast<std::size_t>(y * kWidth + x) * 4;
            pixel[0] = level;
            pixel[1] = level;
            pixel[2] = level * 1.02f;
            pixel[3] = 1;
        }
    }
    return engine::Image::make(std::move(data));
}

// What every device screen shows: a diagonal two-colour gradient.
std::shared_ptr<engine::Image> screenPicture() {
    constexpr int kWidth = 128;
    constexpr int kHeight = 256;
    engine::ImageData data{kWidth, kHeight, engine::PixelFormat::rgba8SRGB, 1, {}};
    data.bytes.reserve(static_cast<std::size_t>(kWidth * kHeight) * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The weights add up to 1, so t is 0 at the top left, 0.3 at the top right and 1 at
            // the bottom right.
            const float t = (static_cast<float>(x) / (kWidth - 1) * 0.3f +
                             static_cast<float>(y) / (kHeight - 1) * 0.7f);
            for (int c = 0; c < 3; ++c) {
                const float value = kScreenTop[c] + (kScreenBottom[c] - kScreenTop[c]) * t;
                // The colours are already sRGB and so is the image format, so they are scaled to
                // bytes without encoding: 0.36 becomes 92.
                data.bytes.push_back(static_cast<std::uint8_t>(std::lround(value * 255)));
            }
            data.bytes.push_back(255);
        }
    }
    return engine::Image::make(std::move(data));
}

// Lights the screens with the picture, as the application shows a user's image on them, and
// lets the key light off the screen glass's reflection overlay, as the application does.
void showPictureOnScreens(engine::Node& model, const std::shared_ptr<engine::Image>& picture) {
    model.visit([&](engine::Node& node) {
        if (node.geometry) {
            for (const auto& material : node.geometry->materials) {
                if (material && material->name.starts_with("Screen_")) {
                    // A black base colour adds no diffuse light on top of the emitted picture, so
                    // lighting does not wash it out.
                    material->baseColor = engine::MaterialProperty::ofColor({0, 0, 0, 1});
                    material->emission = engine::MaterialProperty::ofImage(picture);
                }
                if (material && node.name == "Glass_Screen") {
                    material->isLitByLights = false;
                }
            }
        }
        return true;
    });
}

// The camera's orientation for an orbit direction: turned `yaw` about +Y, tilted down by
// `elevation`, looking down its -Z axis.
engine::Quaternion orbitOrientation(float yaw, float elevation) {
    // The tilt is applied first and the turn about the world's +Y second, which keeps the horizon
    // level. With yaw 90 and elevation 0 the camera's back axis is +X, so it stands on that side.
    return engine::Quaternion::fromAxisAngle({0, 1, 0}, yaw) *
           engine::Quaternion::fromAxisAngle({1, 0, 0}, -elevation);
}

// The camera distance along `back` from `center` at which every corner of `bounds` lies inside
// the filled share of the frame.
float fittingDistance(const engine::Box& bounds, Vector3 center, Vector3 right, Vector3 up,
                      Vector3 back, float tanHalfWidth, float tanHalfHeight) {
    float distance = 0;
    for (const Vector3 corner : bounds.corners()) {
        const Vector3 offset = corner - center;
        const float depth = dot(offset, back);
        // At distance d a corner lies d - depth in front of the camera, where the half width is (d
        // - depth) * tanHalfWidth. Solving for d gives this bound. A corner 1 to the right at
        // depth 0.5 with a tangent of 0.25 needs 0.5 + 1 / 0.25 = 4.5. The largest bound over all
        // corners and both axes wins.
        distance = std::max(distance, depth + std::abs(dot(offset, right)) / tanHalfWidth);
        distance = std::max(distance, depth + std::abs(dot(offset, up)) / tanHalfHeight);
    }
    return distance;
}

// Places the camera so the bounds sit centred in the frame and fill it to `kFill`.
void frameBounds(engine::Node& camera, const engine::Box& bounds, const PreviewJob& job) {
    const engine::Quaternion orientation =
        orbitOrientation(toRadians(job.yawDegrees), toRadians(job.elevationDegrees));
    const Vector3 right = orientation.rotate({1, 0, 0});
    const Vector3 up = orientation.rotate({0, 1, 0});
    const Vector3 back = orientation.rotate({0, 0, 1});
    // Shrinking the tangent makes the fit aim at a smaller frame, which leaves the margin: tan(15
    // degrees) is about 0.268, and 0.84 of it about 0.225.
    const float tanHalfHeight = std::tan(toRadians(kFieldOfViewDegrees) / 2) * kFill;
    const float tanHalfWidth =
        tanHalfHeight * static_cast<float>(job.width) / static_cast<float>(job.height);
    Vector3 center = bounds.center();
    float distance = fittingDistance(bounds, center, right, up, back, tanHalfWidth, tanHalfHeight);
    // Perspective pulls near corners further out than far ones: shift the aim so the projected
    // bounds are centred, then fit again.
    float low[2] = {1e30f, 1e30f};
    float high[2] = {-1e30f, -1e30f};
    for (const Vector3 corner : bounds.corners()) {
        const Vector3 offset = corner - center;
        const float depth = distance - dot(offset, back);
        const float projected[2] = {dot(offset, right) / depth, dot(offset, up) / depth};
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(low[axis], projected[axis]);
            high[axis] = std::max(high[axis], projected[axis]);
        }
    }
    // The middle of the projected range times the distance gives the shift in world units at the
    // centre's depth. A range from -0.1 to 0.2 at distance 10 moves the aim by 0.05 * 10 = 0.5.
    center +=
        right * ((low[0] + high[0]) / 2 * distance) + up * ((low[1] + high[1]) / 2 * distance);
    // The offsets have changed with the centre, so the old distance may no longer fit every
    // corner.
    distance = fittingDistance(bounds, center, right, up, back, tanHalfWidth, tanHalfHeight);
    camera.orientation = orientation;
    camera.position = center + back * distance;
}

}  // namespace

PreviewStudio::PreviewStudio()
    : environment_(studioEnvironment()), screenPicture_(screenPicture()) {}

PreviewStudio::~PreviewStudio() = default;

// Loads a file on first use and returns the cached model afterwards. The screen picture is applied
// once, before caching, so clones start out with it. The result is const because jobs share it:
// `render` changes a clone. A failed load throws before anything is stored, so a later call tries
// again.
const engine::Node& PreviewStudio::model(const std::string& path) {
    auto found = models_.find(path);
    if (found == models_.end()) {
        std::unique_ptr<engine::Node> loaded;
        try {
            loaded = engine::GLBModelLoader::loadFile(path);
        } catch (const engine::EngineFailure& failure) {
            // Rethrown as a runtime_error with the path in front, since the failure's own fields
            // are not relied on to name the file.
            throw std::runtime_error(path + ": " + failure.message + " (" + failure.code + ")");
        }
        showPictureOnScreens(*loaded, screenPicture_);
        found = models_.emplace(path, std::move(loaded)).first;
    }
    return *found->second;
}

PreviewPicture PreviewStudio::render(const PreviewJob& job) {
    engine::Scene scene;
    scene.lightingEnvironment = engine::LightingEnvironment::ofEquirectangular(environment_, 1);
    for (const PreviewDevice& placed : job.devices) {
        // Posing, hiding and placing below must not leak into the cached model, which other
        // devices and later jobs use too.
        auto device = model(placed.modelPath).clone();
        for (const PreviewArticulation& articulation : placed.articulations) {
            engine::Node* node = device->childNode(articulation.nodeName, true);
            if (node == nullptr) {
                throw std::runtime_error(placed.modelPath + " has no node \"" +
                                         articulation.nodeName + "\"");
            }
            // Replaces the node's orientation instead of adding to it, so `radians` is the final
            // angle and not an offset from the loaded pose.
            node->orientation = engine::Quaternion::fromAxisAngle(articulation.axis.normalized(),
                                                                  articulation.radians);
        }
        for (const std::string& name : placed.hiddenNodes) {
            bool found = false;
            // The walk goes on after a match, so all nodes with this name are hidden. A name that
            // matches nothing is an error rather than being ignored.
            device->visit([&](engine::Node& node) {
                if (node.name == name) {
                    node.isHidden = true;
                    found = true;
                }
                return true;
            });
            if (!found) {
                throw std::runtime_error(placed.modelPath + " has no node \"" + name + "\"");
            }
        }
        device->position = placed.position;
        device->orientation = placed.rotation;
        scene.root().addChild(std::move(device));
    }

    // The key light comes from above, in front and to the left of the devices.
    auto key = engine::Node::make("key");
    key->light.emplace();
    key->light->intensity = 450;
    const Vector3 direction = Vector3{0.45f, -0.7f, -0.55f}.normalized();
    // The light is taken to shine along its own -Z axis, which is turned here onto the wanted
    // direction.
    key->orientation = engine::Quaternion::rotationBetween({0, 0, -1}, direction);
    scene.root().addChild(std::move(key));

    // Measured once the devices have their final pose and place, and before the camera joins the
    // scene, since the camera's position depends on the result.
    const engine::Box bounds = scene.worldBoundingBox();
    if (bounds.isEmpty() || !bounds.isFinite()) {
        throw std::runtime_error("the preview " + job.outputPath + " shows nothing to frame");
    }
    auto camera = engine::Node::make("camera");
    camera->camera.emplace();
    camera->camera->fieldOfViewDegrees = kFieldOfViewDegrees;
    camera->camera->automaticallyAdjustsZRange = true;
    // Must come before the move below, which hands the camera node to the scene. `addChild`
    // returns the node in its new place, and that becomes the point of view.
    frameBounds(*camera, bounds, job);
    scene.setPointOfView(&scene.root().addChild(std::move(camera)));

    engine::RenderRequest request;
    request.width = job.width * kSupersampling;
    request.height = job.height * kSupersampling;
    // Half floats keep the frame in linear light with fine steps, so averaging and blending can be
    // done before the encoding to 8 bits.
    request.format = engine::PixelFormat::rgba16Float;
    request.multisampling = engine::Multisampling::x4;
    const engine::ImageData frame = renderer_.renderImage(scene, request);

    // Each output pixel averages its block of premultiplied samples (each clamped to what a
    // display shows), then lies over the backdrop.
    PreviewPicture picture{job.width, job.height, {}};
    picture.rgb.reserve(static_cast<std::size_t>(job.width * job.height) * 3);
    const auto* halves = reinterpret_cast<const std::uint16_t*>(frame.bytes.data());
    constexpr float kSamples = kSupersampling * kSupersampling;
    for (int y = 0; y < job.height; ++y) {
        // The divisor is at least 1, so a picture one pixel high gets the top colour instead of a
        // division by zero.
        const float t = static_cast<float>(y) / static_cast<float>(std::max(1, job.height - 1));
        float backdrop[3];
        for (int c = 0; c < 3; ++c) {
            // The gradient is mixed in sRGB and then made linear, because the blend with the
            // samples below happens in linear light.
            backdrop[c] =
                srgbToLinear(kBackdropTop[c] + (kBackdropBottom[c] - kBackdropTop[c]) * t);
        }
        for (int x = 0; x < job.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < kSupersampling; ++sy) {
                const std::size_t row = static_cast<std::size_t>(y * kSupersampling + sy);
                for (int sx = 0; sx < kSupersampling; ++sx) {
                    const std::size_t column = static_cast<std::size_t>(x * kSupersampling + sx);
                    const std::uint16_t* sample =
                        halves + (row * static_cast<std::size_t>(request.width) + column) * 4;
                    for (int c = 0; c < 4; ++c) {
                        // Clamping before the sum keeps one bright sample from swamping its block:
                        // 8, 0, 0 and 0 average to 0.25 rather than 2, so edges of highlights stay
                        // smooth.
                        sum[c] += std::clamp(halfToFloat(sample[c]), 0.0f, 1.0f);
                    }
                }
            }
            // The colours are already multiplied by alpha, so just the backdrop is weighted. With
            // coverage 0.5, colour 0.3 and backdrop 0.8 the result is 0.3 + 0.5 * 0.8 = 0.7.
            const float coverage = sum[3] / kSamples;
            for (int c = 0; c < 3; ++c) {
                picture.rgb.push_back(
                    linearToSRGBByte(sum[c] / kSamples + (1 - coverage) * backdrop[c]));
            }
        }
    }
    return picture;
}

}  // namespace mirel::devicepreview
