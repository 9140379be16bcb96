#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/GLDriverLock.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Engine/ReflectionProbe.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::engine {
namespace {

// A scene with a camera at (0, 0, 5) looking down -Z and a black background.
struct TestScene {
    Scene scene;
    Node* camera = nullptr;
    TestScene() {
        auto node = Node::make("camera");
        node->camera.emplace();
        node->camera->zNear = 0.1f;
        node->position = {0, 0, 5};
        camera = &scene.root().addChild(std::move(node));
        scene.setPointOfView(camera);
        scene.background = Background::ofColor(Color::black());
    }
    Node& add(std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material,
              Vector3 position = {}) {
        geometry->materials = {std::move(material)};
        auto node = Node::make();
        node->geometry = std::move(geometry);
        node->position = position;
        return scene.root().addChild(std::move(node));
    }
};

std::shared_ptr<Material> unlit(Color color) {
    auto material = Material::make();
    material->lightingModel = LightingModel::constant;
    material->baseColor = MaterialProperty::ofColor(color);
    return material;
}

RenderRequest request(int width, int height) {
    RenderRequest r;
    r.width = width;
    r.height = height;
    r.multisampling = Multisampling::none;
    return r;
}

// A grey picture of `width` x `height` pixels, opaque.
ImageData solidPicture(int width, int height, std::uint8_t value) {
    ImageData data{width, height, PixelFormat::rgba8SRGB, 1, {}};
    for (int i = 0; i < width * height; ++i) {
        data.bytes.insert(data.bytes.end(), {value, value, value, 255});
    }
    return data;
}

const std::uint8_t* pixel(const ImageData& image, int x, int y) {
    return image.bytes.data() +
           (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
}

TEST(RenderScene, DrawsTheSceneGraphThroughItsCameraWithMaterialsAndTransforms) {
    TestScene t;
    t.add(shapes::plane(1, 1), unlit({1, 0, 0, 1}), {-1, 0, 0});
    Node& right = t.add(shapes::plane(1, 1), unlit({0, 0, 1, 1}), {1, 0, 0});
    Renderer renderer;
    const ImageData image = renderer.renderImage(t.scene, request(64, 64));
    ASSERT_EQ(image.bytes.size(), 64u * 64u * 4u);
    // One unit at distance 5 with 60 degrees spans 64 / (10 tan 30) = 11 pixels.
    const std::uint8_t* left = pixel(image, 32 - 11, 32);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(pixel(image, 32 + 11, 32)[2], 255);
    EXPECT_EQ(pixel(image, 32, 32)[0], 0);
    // Hidden nodes and invisible colour masks draw nothing; the background shows through.
    right.isHidden = true;
    EXPECT_EQ(pixel(renderer.renderImage(t.scene, request(64, 64)), 43, 32)[2], 0);
    right.isHidden = false;
    right.geometry->materials[0]->colorWriteMask = colorMaskNone;
    EXPECT_EQ(pixel(renderer.renderImage(t.scene, request(64, 64)), 43, 32)[2], 0);
}

TEST(RenderScene, OpacityBlendsAndOverlaysDrawOnTopAtConstantSize) {
    TestScene t;
    t.add(shapes::plane(4, 4), unlit({1, 1, 1, 1}), {0, 0, -1});
    Node& glass = t.add(shapes::plane(1, 1), unlit({0, 0, 0, 1}), {0, 0, 0});
    glass.opacity = 0.5f;
    Renderer renderer;
    RenderRequest r = request(64, 64);
    r.format = PixelFormat::rgba16Float;
    ImageData image = renderer.renderImage(t.scene, r);
    const auto half = [&](int x, int y, int c) {
        std::uint16_t h = 0;
        std::memcpy(&h, image.bytes.data() + (static_cast<size_t>(y * 64 + x) * 4 + c) * 2, 2);
        // Decode half floats in the normal range (enough here).
        const int exponent = (h >> 10) & 0x1f;
        return std::ldexp(1.0f + static_cast<float>(h & 0x3ff) / 1024.0f, exponent - 15);
    };
    EXPECT_NEAR(half(32, 32, 0), 0.5f, 0.01f);

    // An overlay behind the white plane still shows, and keeps its size on screen wherever
    // it stands: 0.25 of the view height.
    auto overlay = Node::make("gizmo");
    overlay->geometry = shapes::plane(1, 1);
    overlay->geometry->materials = {unlit({0, 1, 0, 1})};
    overlay->isOverlay = true;
    overlay->screenSize = 0.25f;
    Node& gizmo = t.scene.root().addChild(std::move(overlay));
    glass.isHidden = true;
    for (const float z : {-3.0f, 2.0f}) {
        gizmo.position = {0, 0, z};
        image = renderer.renderImage(t.scene, r);
        int green = 0;
        for (int x = 0; x < 64; ++x) {
            if (half(x, 32, 1) > 0.5f && half(x, 32, 0) < 0.5f) {
                ++green;
            }
        }
        EXPECT_NEAR(green, 16, 1) << z;
    }
}

TEST(RenderScene, StreamedImagesShowTheirLatestPixels) {
    TestScene t;
    ImageData red{1, 1, PixelFormat::rgba8SRGB, 1, {255, 0, 0, 255}};
    auto image = Image::make(red);
    auto material = Material::make();
    material->lightingModel = LightingModel::constant;
    material->baseColor = MaterialProperty::ofImage(image);
    t.add(shapes::plane(2, 2), material);
    Renderer renderer;
    EXPECT_EQ(pixel(renderer.renderImage(t.scene, request(32, 32)), 16, 16)[0], 255);
    // A video producer replaces the frame; the renderer uploads the new version.
    for (int frame = 0; frame < 3; ++frame) {
        const std::uint8_t value = static_cast<std::uint8_t>(60 * (frame + 1));
        ImageData next{4, 2, PixelFormat::rgba8SRGB, 1, {}};
        for (int i = 0; i < 8; ++i) {
            next.bytes.insert(next.bytes.end(), {value, value, value, 255});
        }
        image->replace(std::move(next));
        const ImageData out = renderer.renderImage(t.scene, request(32, 32));
        EXPECT_NEAR(pixel(out, 16, 16)[1], value, 1) << frame;
    }
}

// Streamed frames uploaded ahead of the frame that draws them (an export's screens, one after
// another): each upload lets the CPU copy go at once, and the frame shows the uploaded pixels
// without uploading them again.
TEST(RenderScene, AStreamedFrameUploadedAheadLetsItsPixelsGoAndShows) {
    const auto solid = [](std::uint8_t value) { return solidPicture(8, 4, value); };
    TestScene t;
    auto image = Image::make(solid(40));
    image->setReleasesPixelsOnceUploaded(true);
    auto material = Material::make();
    material->lightingModel = LightingModel::constant;
    material->baseColor = MaterialProperty::ofImage(image);
    t.add(shapes::plane(2, 2), material);
    Renderer renderer;
    EXPECT_NEAR(pixel(renderer.renderImage(t.scene, request(32, 32)), 16, 16)[1], 40, 1);
    for (const std::uint8_t value : {200, 120, 70}) {
        image->replace(solid(value));
        ASSERT_TRUE(image->snapshot().data);
        renderer.upload(*image);
        EXPECT_FALSE(image->snapshot().data) << int(value);
        EXPECT_NEAR(pixel(renderer.renderImage(t.scene, request(32, 32)), 16, 16)[1], value, 1)
            << int(value);
    }
    // An image that keeps its pixels keeps them.
    auto kept = Image::make(solid(90));
    renderer.upload(*kept);
    EXPECT_TRUE(kept->snapshot().data);
}

// A video on a screen: its first picture is drawn, then the picture at the seeked time, of the
// same size, replaces it (the first replacement of a picture that was drawn with mipmaps).
// Magnified (8 texels) and minified through its mipmaps (512 texels on some 22 pixels).
TEST(RenderScene, AReplacedPictureOfTheSameSizeShowsAtOnce) {
    for (const int side : {8, 512}) {
        const auto solid = [side](std::uint8_t value) {
            ImageData data{side, side, PixelFormat::rgba8SRGB, 1, {}};
            for (int i = 0; i < side * side; ++i) {
                data.bytes.insert(data.bytes.end(), {value, value, value, 255});
            }
            return data;
        };
        TestScene t;
        auto image = Image::make(solid(40));
        auto material = Material::make();
        material->lightingModel = LightingModel::constant;
        material->baseColor = MaterialProperty::ofImage(image);
        t.add(shapes::plane(2, 2), material);
        Renderer renderer;
        EXPECT_NEAR(pixel(renderer.renderImage(t.scene, request(32, 32)), 16, 16)[1], 40, 1);
        for (const std::uint8_t value : {200, 120}) {
            image->replace(solid(value));
            EXPECT_NEAR(pixel(renderer.renderImage(t.scene, request(32, 32)), 16, 16)[1], value, 1)
                << side;
        }
    }
}

// A streamed picture that changes size (a screen's video frame as decoded after a composed
// raster, and back) is still minified through its mipmaps: a fine checkerboard of 512 texels on
// some 22 pixels shows as an even grey, not as single texels picked out of it.
TEST(RenderScene, AStreamedPictureThatChangesSizeKeepsItsMipmaps) {
    const auto solid = [](int side, std::uint8_t value) {
        ImageData data{side, side, PixelFormat::rgba8SRGB, 1, {}};
        for (int i = 0; i < side * side; ++i) {
            data.bytes.insert(data.bytes.end(), {value, value, value, 255});
        }
        return data;
    };
    const auto checkerboard = [](int side) {
        ImageData data{side, side, PixelFormat::rgba8SRGB, 1, {}};
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const std::uint8_t value = (x + y) % 2 == 0 ? 0 : 255;
                data.bytes.insert(data.bytes.end(), {value, value, value, 255});
            }
        }
        return data;
    };
    TestScene t;
    auto image = Image::make(solid(512, 40));
    auto material = Material::make();
    material->lightingModel = LightingModel::constant;
    material->baseColor = MaterialProperty::ofImage(image);
    t.add(shapes::plane(2, 2), material);
    Renderer renderer;
    renderer.renderImage(t.scene, request(32, 32));
    // A second version of the same size makes it a stream; then sizes change.
    image->replace(solid(512, 120));
    renderer.renderImage(t.scene, request(32, 32));
    for (const int side : {256, 512}) {
        image->replace(checkerboard(side));
        const ImageData shown = renderer.renderImage(t.scene, request(32, 32));
        int darkest = 255;
        int brightest = 0;
        for (int y = 13; y <= 19; ++y) {
            for (int x = 13; x <= 19; ++x) {
                darkest = std::min<int>(darkest, pixel(shown, x, y)[1]);
                brightest = std::max<int>(brightest, pixel(shown, x, y)[1]);
            }
        }
        EXPECT_LT(brightest - darkest, 24) << side;
        EXPECT_GT(darkest, 100) << side;
    }
}

// A picture that releases its pixels once uploaded keeps showing from its texture, also after
// going undrawn for longer than unused textures are kept, and takes new pixels as usual.
TEST(RenderScene, APictureReleasedOnceUploadedKeepsShowing) {
    const auto solid = [](std::uint8_t value) { return solidPicture(16, 8, value); };
    TestScene t;
    auto image = Image::make(solid(40));
    image->setReleasesPixelsOnceUploaded(true);
    auto kept = Image::make(solid(90));
    for (const auto& [picture, x] : {std::pair{image, -1.5f}, std::pair{kept, 1.5f}}) {
        auto material = Material::make();
        material->lightingModel = LightingModel::constant;
        material->baseColor = MaterialProperty::ofImage(picture);
        t.add(shapes::plane(2, 2), material, {x, 0, 0});
    }
    Renderer renderer;
    const auto shown = [&](int x) {
        return pixel(renderer.renderImage(t.scene, request(64, 32)), x, 16)[1];
    };
    EXPECT_NEAR(shown(24), 40, 1);
    EXPECT_EQ(image->snapshot().data, nullptr);
    EXPECT_EQ(image->width(), 16);
    EXPECT_EQ(image->height(), 8);
    EXPECT_NE(kept->snapshot().data, nullptr);  // an image that does not ask keeps its pixels
    EXPECT_NEAR(shown(24), 40, 1);

    Node& planeNode = *t.scene.root().children()[1];
    planeNode.isHidden = true;
    for (std::uint64_t frame = 0; frame <= ResourceCache::kFramesKept + 1; ++frame) {
        renderer.renderImage(t.scene, request(4, 4));
    }
    planeNode.isHidden = false;
    EXPECT_NEAR(shown(24), 40, 1);
    EXPECT_NEAR(shown(40), 90, 1);

    image->replace(solid(200));
    EXPECT_NEAR(shown(24), 200, 1);
    EXPECT_EQ(image->snapshot().data, nullptr);
}

// A geometry that releases its mesh once uploaded draws exactly as one that keeps it, frame after
// frame, also after going undrawn for longer than unused meshes are kept; a copy made before the
// release keeps its data for its own readers, and a mesh set later is drawn and released in turn.
TEST(RenderScene, AMeshReleasedOnceUploadedKeepsShowing) {
    const auto build = [](bool releases) {
        auto scene = std::make_unique<TestScene>();
        scene->scene.defaultLightingEnabled = true;
        auto shaded = Material::make();
        shaded->baseColor = MaterialProperty::ofColor({0.8f, 0.5f, 0.2f, 1});
        std::vector<std::shared_ptr<Geometry>> geometries = {shapes::box(1.6f, 1.2f, 1, 0.2f),
                                                             shapes::sphere(0.9f)};
        for (std::size_t i = 0; i < geometries.size(); ++i) {
            geometries[i]->setReleasesMeshOnceUploaded(releases);
            scene
                ->add(geometries[i], i == 0 ? shaded : unlit({0.2f, 0.6f, 0.9f, 1}),
                      {i == 0 ? -1.1f : 1.1f, 0, 0})
                .orientation = Quaternion::fromAxisAngle({1, 1, 0}, 0.6f);
        }
        return std::make_pair(std::move(scene), geometries);
    };
    auto [keeping, kept] = build(false);
    auto [releasing, released] = build(true);
    const std::shared_ptr<Geometry> copyBefore = released[0]->copy(false);
    Renderer reference;
    Renderer renderer;
    const ImageData expected = reference.renderImage(keeping->scene, request(96, 64));
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(renderer.renderImage(releasing->scene, request(96, 64)).bytes, expected.bytes)
            << "frame " << frame;
    }
    for (std::size_t i = 0; i < released.size(); ++i) {
        EXPECT_EQ(released[i]->sharedMesh(), nullptr);
        EXPECT_TRUE(released[i]->meshReleased());
        EXPECT_TRUE(released[i]->mesh().positions.empty());
        EXPECT_EQ(released[i]->boundingBox(), kept[i]->boundingBox());
        EXPECT_NE(kept[i]->sharedMesh(), nullptr);  // a geometry that does not ask keeps its data
    }
    EXPECT_EQ(copyBefore->mesh(), kept[0]->mesh());

    Node& first = *releasing->scene.root().children()[1];
    first.isHidden = true;
    for (std::uint64_t frame = 0; frame <= ResourceCache::kFramesKept + 1; ++frame) {
        renderer.renderImage(releasing->scene, request(4, 4));
    }
    first.isHidden = false;
    EXPECT_EQ(renderer.renderImage(releasing->scene, request(96, 64)).bytes, expected.bytes);

    released[1]->setMesh(shapes::box(1, 1, 1)->mesh());
    kept[1]->setMesh(shapes::box(1, 1, 1)->mesh());
    EXPECT_EQ(renderer.renderImage(releasing->scene, request(96, 64)).bytes,
              reference.renderImage(keeping->scene, request(96, 64)).bytes);
    EXPECT_EQ(released[1]->sharedMesh(), nullptr);
}

// The environment's source texture goes once it is prefiltered; every later frame lights the
// scene as the first did, a background that shows the same image still draws it, and a new
// version of the image is prefiltered again.
TEST(RenderScene, AnEnvironmentLightsEveryFrameAlikeOnceItsSourceIsPrefiltered) {
    const auto twoTone = [](std::array<std::uint8_t, 3> upper, std::array<std::uint8_t, 3> lower) {
        ImageData data{64, 32, PixelFormat::rgba8SRGB, 1, {}};
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                const auto& c = y < 16 ? upper : lower;
                data.bytes.insert(data.bytes.end(), {c[0], c[1], c[2], 255});
            }
        }
        return data;
    };
    for (const bool backgroundShowsIt : {false, true}) {
        SCOPED_TRACE(backgroundShowsIt ? "background shows the image" : "colour background");
        TestScene t;
        auto image = Image::make(twoTone({230, 40, 20}, {20, 40, 230}));
        t.scene.lightingEnvironment = LightingEnvironment::ofEquirectangular(image);
        if (backgroundShowsIt) {
            t.scene.background = Background::ofEquirectangular(image);
        }
        auto material = Material::make();
        material->metalness = MaterialProperty::ofNumber(1);
        material->roughness = MaterialProperty::ofNumber(0.4f);
        t.add(shapes::sphere(2), material);
        Renderer renderer;
        const ImageData first = renderer.renderImage(t.scene, request(64, 64));
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(renderer.renderImage(t.scene, request(64, 64)).bytes, first.bytes);
        }
        Renderer fresh;
        EXPECT_EQ(fresh.renderImage(t.scene, request(64, 64)).bytes, first.bytes);
        // The sphere's top reflects the red sky, its bottom the blue ground.
        EXPECT_GT(pixel(first, 32, 20)[0], pixel(first, 32, 20)[2]);
        EXPECT_GT(pixel(first, 32, 44)[2], pixel(first, 32, 44)[0]);
        if (backgroundShowsIt) {
            EXPECT_GT(pixel(first, 32, 2)[0], 100);  // the panorama's upper half behind
        }

        image->replace(twoTone({20, 230, 40}, {20, 230, 40}));
        const ImageData replaced = renderer.renderImage(t.scene, request(64, 64));
        EXPECT_GT(pixel(replaced, 32, 20)[1], pixel(replaced, 32, 20)[0]);
        EXPECT_GT(pixel(replaced, 32, 44)[1], pixel(replaced, 32, 44)[2]);
        if (backgroundShowsIt) {
            EXPECT_GT(pixel(replaced, 32, 2)[1], 100);
        }
    }
}

// A 64 x 32 panorama, blue below its middle row, whose red is `topRed` above it and `bottomRed`
// below.
ImageData twoToneEnvironment(std::uint8_t topRed, std::uint8_t bottomRed) {
    ImageData data{64, 32, PixelFormat::rgba8SRGB, 1, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            data.bytes.insert(data.bytes.end(),
                              {y < 16 ? topRed : bottomRed, 40,
                               static_cast<std::uint8_t>(y < 16 ? 20 : 230), 255});
        }
    }
    return data;
}

// A rough metal sphere, which shows the light it is given.
std::unique_ptr<TestScene> sphereLitBy(std::shared_ptr<Image> image) {
    auto t = std::make_unique<TestScene>();
    t->scene.lightingEnvironment = LightingEnvironment::ofEquirectangular(std::move(image));
    auto material = Material::make();
    material->metalness = MaterialProperty::ofNumber(1);
    material->roughness = MaterialProperty::ofNumber(0.4f);
    t->add(shapes::sphere(2), material);
    return t;
}

// Draws `t` unlit for longer than a renderer keeps an unused environment, then gives it its
// light back.
void drawUnlitLongerThanKept(Renderer& renderer, TestScene& t) {
    const LightingEnvironment environment = t.scene.lightingEnvironment;
    t.scene.lightingEnvironment = LightingEnvironment{};
    for (std::uint64_t frame = 0; frame <= ResourceCache::kFramesKept + 1; ++frame) {
        renderer.renderImage(t.scene, request(4, 4));
    }
    t.scene.lightingEnvironment = environment;
}

// An environment picture that lets its pixels go once prefiltered lights every frame as one that
// keeps them, also after going unused for longer than unused environments are kept, and a new
// version of it is prefiltered and let go in turn.
TEST(RenderScene, AnEnvironmentReleasedOncePrefilteredLightsAlike) {
    auto keptImage = Image::make(twoToneEnvironment(230, 230));
    auto releasedImage = Image::make(twoToneEnvironment(230, 230));
    releasedImage->setReleasesPixelsOncePrefiltered(true);
    auto kept = sphereLitBy(keptImage);
    auto released = sphereLitBy(releasedImage);
    Renderer reference;
    Renderer renderer;
    const ImageData expected = reference.renderImage(kept->scene, request(64, 64));
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(renderer.renderImage(released->scene, request(64, 64)).bytes, expected.bytes);
    }
    EXPECT_EQ(releasedImage->snapshot().data, nullptr);
    EXPECT_NE(keptImage->snapshot().data, nullptr);

    drawUnlitLongerThanKept(renderer, *released);
    EXPECT_EQ(renderer.renderImage(released->scene, request(64, 64)).bytes, expected.bytes);

    keptImage->replace(twoToneEnvironment(20, 20));
    releasedImage->replace(twoToneEnvironment(20, 20));
    EXPECT_EQ(renderer.renderImage(released->scene, request(64, 64)).bytes,
              reference.renderImage(kept->scene, request(64, 64)).bytes);
    EXPECT_EQ(releasedImage->snapshot().data, nullptr);
}

// Gives the pixels an image was made with, as a decoder reading their file again would, or other
// ones (a file changed since), and counts the calls.
class CountingPixelsSource final : public ImagePixelsSource {
public:
    explicit CountingPixelsSource(ImageData pixels)
        : pixels_(std::make_shared<const ImageData>(std::move(pixels))) {}
    std::shared_ptr<const ImageData> pixels() const override {
        ++made;
        return pixels_;
    }
    std::shared_ptr<const ImageData> pixels_;
    mutable std::atomic<int> made = 0;
};

// A picture that lets its pixels go once prefiltered and makes them again lights alike every
// renderer that draws it: the one that let them go, a second one, a fresh one after it
// prefiltered again (a lost context), the same one after the lighting went unused, and one lit
// by an image sharing its pixels. Neither the image nor a frame holds the pixels once uploaded.
TEST(RenderScene, APictureThatMakesItsPixelsAgainLightsEveryRendererAlike) {
    auto kept = sphereLitBy(Image::make(twoToneEnvironment(230, 20)));
    const ImageData expected = Renderer().renderImage(kept->scene, request(64, 64));

    auto source = std::make_shared<CountingPixelsSource>(twoToneEnvironment(230, 20));
    auto image = Image::make(twoToneEnvironment(230, 20));
    image->setReleasesPixelsOncePrefiltered(source);
    auto lit = sphereLitBy(image);
    // A frame taken before the first prefilter does not keep the pixels: they go once uploaded.
    const std::weak_ptr<const ImageData> pixels = image->snapshot().data;
    const FrameSnapshot frame = Renderer::snapshot(lit->scene, request(64, 64));
    Renderer first;
    EXPECT_EQ(first.renderImage(frame, request(64, 64)).bytes, expected.bytes);
    EXPECT_TRUE(pixels.expired());
    EXPECT_EQ(source->made.load(), 0);
    EXPECT_EQ(first.renderImage(lit->scene, request(64, 64)).bytes, expected.bytes);

    {
        Renderer second;
        EXPECT_EQ(second.renderImage(lit->scene, request(64, 64)).bytes, expected.bytes);
        EXPECT_EQ(source->made.load(), 1);
    }
    Renderer again;
    EXPECT_EQ(
        again.renderImage(Renderer::snapshot(lit->scene, request(64, 64)), request(64, 64)).bytes,
        expected.bytes);
    EXPECT_EQ(source->made.load(), 2);

    drawUnlitLongerThanKept(first, *lit);
    EXPECT_EQ(first.renderImage(lit->scene, request(64, 64)).bytes, expected.bytes);
    EXPECT_EQ(source->made.load(), 3);
    EXPECT_EQ(image->snapshot().data, nullptr);

    const std::shared_ptr<Image> shared = image->sharingPixels();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->makesPixelsAgain());
    EXPECT_EQ(Renderer().renderImage(sphereLitBy(shared)->scene, request(64, 64)).bytes,
              expected.bytes);
    EXPECT_EQ(image->snapshot().data, nullptr);
}

// Makes the pixels again as a decoder would, noting whether the graphics driver was held while
// it did (every other context waits meanwhile), and, once `changed` is set, gives other pixels
// as the source's new ones (a file rewritten since).
class DecodingPixelsSource final : public ImagePixelsSource {
public:
    DecodingPixelsSource(ImageData first, ImageData later)
        : first_(std::make_shared<const ImageData>(std::move(first))),
          later_(std::make_shared<const ImageData>(std::move(later))) {}
    std::shared_ptr<const ImageData> pixels() const override { return remake().pixels; }
    Remade remake() const override {
        ++made;
        heldDriver = heldDriver || GLDriverScope::isHeldByThisThread();
        if (fails) {
            return {};
        }
        // Told once that they changed, as a file's source adopts its new bytes.
        if (changed.exchange(false)) {
            adopted = true;
            return {later_, true, nullptr};
        }
        return {adopted ? later_ : first_, false, nullptr};
    }
    std::shared_ptr<const ImageData> first_;
    std::shared_ptr<const ImageData> later_;
    mutable std::atomic<int> made = 0;
    mutable std::atomic<bool> heldDriver = false;
    mutable std::atomic<bool> changed = false;
    mutable std::atomic<bool> adopted = false;
    // Set when its file can no longer be read.
    std::atomic<bool> fails = false;
};

// A second renderer (and one drawing a probe's picture) decodes the picture again before its
// frame takes the driver; once the source holds other pixels, the renderer that needed them
// relights from them as the image's next version, and so does the first renderer, which had
// prefiltered the old ones, at its next frame.
TEST(RenderScene, PixelsMadeAgainAreDecodedOffTheDriverAndAChangedSourceRelights) {
    const ImageData before = Renderer().renderImage(
        sphereLitBy(Image::make(twoToneEnvironment(230, 20)))->scene, request(64, 64));
    const ImageData after = Renderer().renderImage(
        sphereLitBy(Image::make(twoToneEnvironment(20, 230)))->scene, request(64, 64));
    ASSERT_NE(before.bytes, after.bytes);

    auto source = std::make_shared<DecodingPixelsSource>(twoToneEnvironment(230, 20),
                                                         twoToneEnvironment(20, 230));
    auto image = Image::make(twoToneEnvironment(230, 20));
    image->setReleasesPixelsOncePrefiltered(source);
    auto lit = sphereLitBy(image);
    Renderer first;
    EXPECT_EQ(first.renderImage(lit->scene, request(64, 64)).bytes, before.bytes);
    ASSERT_EQ(image->snapshot().data, nullptr);

    Renderer second;
    EXPECT_EQ(second.renderImage(lit->scene, request(64, 64)).bytes, before.bytes);
    EXPECT_EQ(source->made.load(), 1);
    std::promise<void> prepared;
    Renderer third;
    third.prepare(lit->scene, [&](std::exception_ptr failure) {
        EXPECT_EQ(failure, nullptr);
        prepared.set_value();
    });
    prepared.get_future().wait();
    EXPECT_EQ(source->made.load(), 2);
    EXPECT_FALSE(source->heldDriver.load());

    source->changed = true;
    const std::uint64_t version = image->version();
    Renderer fourth;
    EXPECT_EQ(fourth.renderImage(lit->scene, request(64, 64)).bytes, after.bytes);
    EXPECT_EQ(image->version(), version + 1);
    // Asked whether it must draw again, it prepares the new lighting off the driver too.
    EXPECT_TRUE(first.needsDisplay(lit->scene, request(64, 64)));
    EXPECT_EQ(first.renderImage(lit->scene, request(64, 64)).bytes, after.bytes);
    EXPECT_FALSE(source->heldDriver.load());
    // The new pixels go once prefiltered, like the first.
    EXPECT_EQ(image->snapshot().data, nullptr);

    // Once they can no longer be made, a renderer that needs them, for the scene and for a
    // reflection probe lit by the same picture, asks once, off the driver, and lights by nothing.
    auto probe = Node::make("reflection probe");
    probe->reflectionProbe.emplace();
    probe->reflectionProbe->environment = lit->scene.lightingEnvironment;
    lit->scene.root().addChild(std::move(probe));
    source->fails = true;
    const int made = source->made;
    Renderer fifth;
    fifth.renderImage(lit->scene, request(64, 64));
    EXPECT_EQ(source->made.load(), made + 1);
    EXPECT_FALSE(source->heldDriver.load());
}

// Pixels made again of another size or format than those let go are refused (the image draws as
// one without pixels), as are those asked for another version than the image holds; pixels
// published after are kept.
TEST(RenderScene, PixelsMadeAgainOtherwiseAreRefused) {
    const auto filled = [](int width, PixelFormat format) {
        ImageData data{width, 4, format, 1, {}};
        data.bytes.assign(bytesPerPixel(format) * static_cast<std::size_t>(width) * 4, 100);
        return data;
    };
    struct Case {
        ImageData made;
        bool accepted;
    };
    const std::vector<Case> cases{{filled(8, PixelFormat::rgba8SRGB), true},
                                  {filled(16, PixelFormat::rgba8SRGB), false},
                                  {filled(8, PixelFormat::rgba16Float), false}};
    for (const Case& c : cases) {
        auto image = Image::make(filled(8, PixelFormat::rgba8SRGB));
        image->setReleasesPixelsOncePrefiltered(std::make_shared<CountingPixelsSource>(c.made));
        const std::uint64_t version = image->version();
        ASSERT_TRUE(image->releasePrefilteredPixels(version));
        EXPECT_EQ(image->pixels(version) != nullptr, c.accepted);
        EXPECT_EQ(image->pixels(version + 1), nullptr);
        EXPECT_EQ(image->snapshot().data, nullptr);
        // Pixels published later are not those the source makes: they are kept.
        image->replace(filled(8, PixelFormat::rgba8SRGB));
        EXPECT_FALSE(image->makesPixelsAgain());
        EXPECT_FALSE(image->releasePrefilteredPixels(image->version()));
        EXPECT_NE(image->snapshot().data, nullptr);
    }
}

TEST(RenderScene, MinifiedTexturesAverageThroughTheirMipmapsUnlessTheSlotSaysOtherwise) {
    // A one-pixel black and white checkerboard seen from far away.
    ImageData checker{256, 256, PixelFormat::rgba8SRGB, 1, {}};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t v = ((x + y) % 2) != 0 ? 255 : 0;
            checker.bytes.insert(checker.bytes.end(), {v, v, v, 255});
        }
    }
    TestScene t;
    auto material = unlit({1, 1, 1, 1});
    material->baseColor = MaterialProperty::ofImage(Image::make(std::move(checker)));
    t.add(shapes::plane(2, 2), material);
    Renderer renderer;
    // The plane covers about 22 pixels: each averages some 12 x 12 texels, half of them white,
    // which is linear 0.5 (sRGB 188).
    ImageData image = renderer.renderImage(t.scene, request(64, 64));
    for (const int x : {26, 32, 38}) {
        EXPECT_NEAR(pixel(image, x, 32)[0], 188, 6) << x;
    }
    // Nearest filtering without mipmaps picks single texels: black or white.
    material->baseColor.minificationFilter = FilterMode::nearest;
    material->baseColor.mipFilter = FilterMode::none;
    image = renderer.renderImage(t.scene, request(64, 64));
    for (const int x : {26, 32, 38}) {
        const std::uint8_t v = pixel(image, x, 32)[0];
        EXPECT_TRUE(v == 0 || v == 255) << x << ": " << int(v);
    }
}

TEST(RenderScene, ContentsTransformAndWrapModesPlaceTheImage) {
    // Left half red, right half blue.
    ImageData halves{2, 1, PixelFormat::rgba8SRGB, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    TestScene t;
    auto material = unlit({1, 1, 1, 1});
    material->baseColor = MaterialProperty::ofImage(Image::make(std::move(halves)));
    material->baseColor.minificationFilter = FilterMode::nearest;
    material->baseColor.magnificationFilter = FilterMode::nearest;
    material->baseColor.mipFilter = FilterMode::none;
    t.add(shapes::plane(4, 4), material);
    Renderer renderer;
    // Plane spans x 32 +- 22 pixels; quarter points at 21 and 43.
    const auto colours = [&](int x) {
        const ImageData image = renderer.renderImage(t.scene, request(64, 64));
        const std::uint8_t* p = pixel(image, x, 32);
        return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(colours(21)[0], 255);
    EXPECT_EQ(colours(43)[2], 255);
    // Scaled by two with repeat: the pattern shows twice, so the quarter points are red, blue
    // at the second and fourth eighths.
    material->baseColor.contentsTransform = Matrix4::scaling({2, 2, 1});
    material->baseColor.wrapS = WrapMode::repeat;
    material->baseColor.wrapT = WrapMode::repeat;
    EXPECT_EQ(colours(16)[0], 255);
    EXPECT_EQ(colours(27)[2], 255);
    EXPECT_EQ(colours(38)[0], 255);
    // Clamped, everything past the first repetition takes the edge texel (blue).
    material->baseColor.wrapS = WrapMode::clamp;
    EXPECT_EQ(colours(38)[2], 255);
    EXPECT_EQ(colours(50)[2], 255);
}

// A snapshot is the scene as it was when taken: it draws the same frame as the scene did, keeps
// drawing it after the scene changes or goes away, and tells when an image it samples has a
// newer picture than the one it saw.
TEST(RenderScene, ASnapshotDrawsTheSceneAsItWasWhenTaken) {
    Renderer renderer;
    const RenderRequest r = request(64, 64);
    auto picture = Image::make([] {
        ImageData data;
        data.width = 1;
        data.height = 1;
        data.bytes = {255, 0, 0, 255};
        return data;
    }());
    std::optional<FrameSnapshot> snapshot;
    ImageData fromScene;
    {
        TestScene t;
        auto textured = Material::make();
        textured->lightingModel = LightingModel::constant;
        textured->baseColor = MaterialProperty::ofImage(picture);
        Node& left = t.add(shapes::plane(1, 1), textured, {-1, 0, 0});
        Node& right = t.add(shapes::plane(1, 1), unlit({0, 0, 1, 1}), {1, 0, 0});
        fromScene = renderer.renderImage(t.scene, r);
        snapshot = Renderer::snapshot(t.scene, r);
        EXPECT_FALSE(snapshot->hasNewerImages());
        // Edits after the snapshot are not in it: a move, a new material colour, a new mesh.
        left.position.x = 0;
        right.geometry->materials[0]->baseColor = MaterialProperty::ofColor({0, 1, 0, 1});
        right.geometry->setMesh(shapes::plane(0.1f, 0.1f)->mesh());
    }
    // The scene, its nodes, geometries and materials are gone.
    EXPECT_EQ(renderer.renderImage(*snapshot, r).bytes, fromScene.bytes);
    EXPECT_EQ(pixel(fromScene, 32 - 11, 32)[0], 255);
    EXPECT_EQ(pixel(fromScene, 32 + 11, 32)[2], 255);

    picture->replace([] {
        ImageData data;
        data.width = 1;
        data.height = 1;
        data.bytes = {0, 255, 0, 255};
        return data;
    }());
    EXPECT_TRUE(snapshot->hasNewerImages());
}

TEST(RenderScene, RedrawsOnDemandOnlyWhenSomethingVisibleChanged) {
    TestScene t;
    Node& square = t.add(shapes::plane(1, 1), unlit({1, 1, 1, 1}));
    Renderer renderer;
    const RenderRequest r = request(32, 32);
    EXPECT_TRUE(renderer.needsDisplay(t.scene, r));
    renderer.renderImage(t.scene, r);
    EXPECT_FALSE(renderer.needsDisplay(t.scene, r));
    square.position.x = 0.5f;
    EXPECT_TRUE(renderer.needsDisplay(t.scene, r));
    renderer.renderImage(t.scene, r);
    // One more frame clears the motion of the move, then nothing is pending.
    renderer.renderImage(t.scene, r);
    EXPECT_FALSE(renderer.needsDisplay(t.scene, r));
    square.geometry->materials[0]->baseColor = MaterialProperty::ofColor({0, 1, 0, 1});
    EXPECT_TRUE(renderer.needsDisplay(t.scene, r));
    renderer.renderImage(t.scene, r);
    EXPECT_TRUE(renderer.needsDisplay(t.scene, request(64, 32)));
    renderer.setNeedsDisplay();
    EXPECT_TRUE(renderer.needsDisplay(t.scene, r));
    renderer.renderImage(t.scene, r);
    renderer.setRendersContinuously(true);
    EXPECT_TRUE(renderer.needsDisplay(t.scene, r));
}

TEST(RenderScene, PrepareUploadsOnItsOwnThreadAndReportsCompletion) {
    TestScene t;
    t.add(shapes::sphere(1), Material::make());
    t.scene.lightingEnvironment = LightingEnvironment::ofColor({0.5f, 0.5f, 0.5f, 1});
    Renderer renderer;
    std::promise<std::exception_ptr> done;
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    renderer.prepare(t.scene, [&](std::exception_ptr failure) {
        worker = std::this_thread::get_id();
        done.set_value(failure);
    });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(future.get(), nullptr);
    EXPECT_NE(worker, caller);
    EXPECT_EQ(renderer.renderImage(t.scene, request(16, 16)).bytes.size(), 16u * 16u * 4u);
}

TEST(RenderScene, AnOfflineRendererRunsOnItsOwnThreadAndGivesTheSamePixels) {
    TestScene t;
    t.add(shapes::sphere(1), Material::make());
    t.scene.lightingEnvironment = LightingEnvironment::ofColor({0.6f, 0.7f, 0.8f, 1});
    t.scene.defaultLightingEnabled = true;
    t.camera->camera->effects.wantsHDR = true;
    t.camera->camera->effects.vignettingPower = 1;
    t.camera->camera->effects.vignettingIntensity = 0.4f;
    RenderRequest r = request(48, 32);
    r.multisampling = Multisampling::x4;
    ImageData onThread;
    std::thread offline([&] {
        Renderer renderer;
        onThread = renderer.renderImage(t.scene, r);
    });
    offline.join();
    Renderer here;
    EXPECT_EQ(here.renderImage(t.scene, r).bytes, onThread.bytes);
}

// Renderers drawing on several threads at once, each prefiltering a new environment and copying
// pixels every frame, draw what one draws alone. The software driver reads the other contexts'
// pending drawing during a copy; the test runs with freed memory overwritten, so a copy that
// overlaps another context's drawing reads garbage and crashes.
TEST(RenderScene, RenderersOnSeveralThreadsDrawWhatEachDrawsAlone) {
    const auto makeScene = [](int variant) {
        auto t = std::make_unique<TestScene>();
        ImageData sky{32, 16, PixelFormat::rgba8SRGB, 1, {}};
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                const auto level = static_cast<std::uint8_t>(y < 8 ? 200 - variant * 20 : 30);
                sky.bytes.insert(sky.bytes.end(),
                                 {level, 60, static_cast<std::uint8_t>(230 - level), 255});
            }
        }
        t->scene.lightingEnvironment =
            LightingEnvironment::ofEquirectangular(Image::make(std::move(sky)));
        auto material = Material::make();
        material->metalness = MaterialProperty::ofNumber(1);
        material->roughness = MaterialProperty::ofNumber(0.4f);
        t->add(shapes::sphere(2), material);
        return t;
    };
    constexpr int kVariants = 4;
    std::vector<std::vector<std::uint8_t>> alone;
    {
        Renderer renderer;
        for (int variant = 0; variant < kVariants; ++variant) {
            alone.push_back(renderer.renderImage(makeScene(variant)->scene, request(32, 32)).bytes);
        }
    }
    std::atomic<int> differing = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            Renderer renderer;
            for (int frame = 0; frame < 24; ++frame) {
                // A new scene each frame: its environment is prefiltered and uploaded anew.
                const int variant = (frame + thread) % kVariants;
                if (renderer.renderImage(makeScene(variant)->scene, request(32, 32)).bytes !=
                    alone[static_cast<size_t>(variant)]) {
                    ++differing;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(differing, 0);
}

TEST(RenderScene, DrawsIntoAFramebufferOfTheCallersCurrentContext) {
    // As a view does: its own context is current and owns the framebuffer drawn into.
    GLContext viewContext;
    GLContext::MakeCurrent current(viewContext);
    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 32, 32);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    TestScene t;
    t.add(shapes::plane(4, 4), unlit({0.2f, 1, 0, 1}));
    ImageData readBack;
    {
        Renderer renderer(Renderer::Context::current);
        renderer.render(t.scene, request(32, 32), framebuffer);
        renderer.finish();
        readBack = renderer.renderImage(t.scene, request(32, 32));
    }
    std::uint8_t rgba[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The same sRGB-encoded bytes as the read-back (linear 0.2 encodes to 124).
    EXPECT_NEAR(rgba[0], pixel(readBack, 16, 16)[0], 1);
    EXPECT_NEAR(rgba[0], 124, 1);
    EXPECT_EQ(rgba[1], 255);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

TEST(RenderScene, MirrorsInsideAReflectionProbeReflectItsEnvironment) {
    TestScene t;
    t.scene.lightingEnvironment = LightingEnvironment::ofColor({0, 0, 1, 1});
    auto mirror = Material::make();
    mirror->baseColor = MaterialProperty::ofColor({1, 1, 1, 1});
    mirror->metalness = MaterialProperty::ofNumber(1);
    mirror->roughness = MaterialProperty::ofNumber(0);
    t.add(shapes::plane(1, 1), mirror, {-1, 0, 0});
    t.add(shapes::plane(1, 1), mirror, {1, 0, 0});
    auto probeNode = Node::make("reflection probe");
    probeNode->reflectionProbe.emplace();
    probeNode->reflectionProbe->environment = LightingEnvironment::ofColor({1, 0, 0, 1});
    probeNode->reflectionProbe->intensity = 0.5f;
    probeNode->position = {1, 0, 0};
    t.scene.root().addChild(std::move(probeNode));
    Renderer renderer;
    const ImageData image = renderer.renderImage(t.scene, request(64, 64));
    // Left mirror, outside the probe's box: the scene's blue. Right, inside: half-bright red.
    const std::uint8_t* outside = pixel(image, 32 - 11, 32);
    const std::uint8_t* inside = pixel(image, 32 + 11, 32);
    EXPECT_GT(outside[2], 200);
    EXPECT_LT(outside[0], 20);
    EXPECT_NEAR(inside[0], 188, 12);  // sRGB of 0.5
    EXPECT_LT(inside[2], 20);
}

TEST(RenderScene, LightsReachOnlyNodesOfTheirCategoriesAndTheDefaultRigCanBeSwitchedOff) {
    TestScene t;
    auto white = Material::make();
    white->roughness = MaterialProperty::ofNumber(1);
    Node& lit = t.add(shapes::plane(1, 1), white, {-1, 0, 0});
    Node& unlitByKey = t.add(shapes::plane(1, 1), white, {1, 0, 0});
    lit.categoryMask = 2;
    unlitByKey.categoryMask = 1;
    auto key = Node::make("key");
    key->light.emplace();
    key->light->categoryMask = 2;  // shines along -Z, onto the planes' fronts
    t.scene.root().addChild(std::move(key));
    Renderer renderer;
    ImageData image = renderer.renderImage(t.scene, request(64, 64));
    // Intensity 1000 on a white diffuse surface facing the light gives about 1 (less Fresnel).
    EXPECT_GT(pixel(image, 32 - 11, 32)[0], 230);
    EXPECT_EQ(pixel(image, 32 + 11, 32)[0], 0);
    t.scene.defaultLightingEnabled = true;
    image = renderer.renderImage(t.scene, request(64, 64));
    EXPECT_GT(pixel(image, 32 + 11, 32)[0], 200);
    t.scene.defaultLightingEnabled = false;
    image = renderer.renderImage(t.scene, request(64, 64));
    EXPECT_EQ(pixel(image, 32 + 11, 32)[0], 0);
}

TEST(RenderScene, RendersTheLongestExportEdgeAtEachSampleCount) {
    TestScene t;
    t.add(shapes::plane(200, 1), unlit({1, 1, 1, 1}));
    Renderer renderer;
    for (const Multisampling samples :
         {Multisampling::none, Multisampling::x2, Multisampling::x4}) {
        RenderRequest r = request(Renderer::kMaximumImageSide, 16);
        r.multisampling = samples;
        const ImageData image = renderer.renderImage(t.scene, r);
        ASSERT_EQ(image.bytes.size(), size_t{8192} * 16 * 4);
        EXPECT_EQ(pixel(image, 4096, 8)[0], 255);
        EXPECT_EQ(pixel(image, 4096, 0)[0], 0);
        // The plane's edges cut rows 6 and 9 (it is 16 / (10 tan 30) = 2.8 pixels high):
        // multisampling gives them partial coverage, one sample all or nothing.
        const std::uint8_t edge = pixel(image, 4096, 6)[0];
        if (samples == Multisampling::none) {
            EXPECT_TRUE(edge == 0 || edge == 255) << int(edge);
        } else {
            EXPECT_GT(edge, 0);
            EXPECT_LT(edge, 255);
        }
    }
}

TEST(RenderScene, RefusesRequestsItCannotDraw) {
    TestScene t;
    Renderer renderer;
    struct Case {
        int width;
        int height;
        const char* code;
    };
    for (const Case c :
         {Case{0, 10, "invalid_render_request"}, Case{8193, 10, "invalid_render_request"},
          Case{10, -1, "invalid_render_request"}}) {
        try {
            renderer.renderImage(t.scene, request(c.width, c.height));
            ADD_FAILURE() << c.width << "x" << c.height;
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.code, c.code);
        }
    }
    t.scene.setPointOfView(nullptr);
    try {
        renderer.renderImage(t.scene, request(8, 8));
        ADD_FAILURE();
    } catch (const EngineFailure& failure) {
        EXPECT_EQ(failure.code, "invalid_camera");
    }
}

// Readying picture backgrounds draws only into the renderer's own targets: the frames before and
// after it, over a colour and then over a picture, are those of a renderer that never readied.
TEST(RenderScene, ReadyingPictureBackgroundsChangesNoFrame) {
    const auto frames = [](bool ready) {
        TestScene t;
        t.add(shapes::plane(1, 1), unlit({1, 0, 0, 1}), {-1, 0, 0});
        t.scene.background = Background::ofColor({0.1f, 0.4f, 0.6f, 1});
        Renderer renderer;
        std::vector<ImageData> images;
        EXPECT_TRUE(renderer.preparePictureBackground()) << "nothing to ready from before a frame";
        images.push_back(renderer.renderImage(t.scene, request(48, 32)));
        int kinds = 0;
        while (ready && renderer.preparePictureBackground()) {
            ++kinds;
        }
        EXPECT_EQ(kinds, ready ? 2 : 0);
        EXPECT_FALSE(ready && renderer.preparePictureBackground());
        images.push_back(renderer.renderImage(t.scene, request(48, 32)));
        ImageData picture;
        picture.width = 5;
        picture.height = 3;
        for (int i = 0; i < 15; ++i) {
            picture.bytes.insert(picture.bytes.end(),
                                 {200, static_cast<std::uint8_t>(i * 16), 40, 255});
        }
        t.scene.background = Background::ofImage(Image::make(std::move(picture)));
        images.push_back(renderer.renderImage(t.scene, request(48, 32)));
        return images;
    };
    const std::vector<ImageData> plain = frames(false);
    const std::vector<ImageData> readied = frames(true);
    ASSERT_EQ(plain.size(), readied.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].bytes, readied[i].bytes) << "frame " << i;
    }
    EXPECT_NE(plain[1].bytes, plain[2].bytes) << "the picture shows";
}

// Renderers on threads of their own that each need the pixels again while the source changes
// them (one publishes the next version, another lets it go) decode them off the driver and light
// by them every time.
TEST(RenderScene, RenderersMakingPixelsAgainAtOnceDecodeOffTheDriver) {
    auto source = std::make_shared<DecodingPixelsSource>(twoToneEnvironment(230, 20),
                                                         twoToneEnvironment(20, 230));
    auto image = Image::make(twoToneEnvironment(230, 20));
    image->setReleasesPixelsOncePrefiltered(source);
    auto lit = sphereLitBy(image);
    const ImageData unlit = Renderer().renderImage(sphereLitBy(nullptr)->scene, request(32, 32));
    std::atomic<int> unlitFrames = 0;
    auto draw = [&] {
        for (int frame = 0; frame < 6; ++frame) {
            if (Renderer().renderImage(lit->scene, request(32, 32)).bytes == unlit.bytes) {
                ++unlitFrames;
            }
            if (frame == 2) {
                source->changed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int index = 0; index < 3; ++index) {
        threads.emplace_back(draw);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unlitFrames.load(), 0);
    EXPECT_FALSE(source->heldDriver.load());
    EXPECT_GT(image->version(), 1u);
}

}  // namespace
}  // namespace mirel::engine
