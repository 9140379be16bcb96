#include <gtest/gtest.h>

#include <cmath>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Assembly/DeviceScreenAssetURLResolver.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/DeviceScreenMaterialResolver.h"
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenOrientationResolver.h"

namespace mirel::canvas {
namespace {

using scene::SceneDeviceScreenOrientation;
using testing::addNode;
using testing::box;
using testing::surface;

TEST(DeviceScreenMaterialResolver, PrefersTheNodeNamedLikeTheMaterialAndRefusesAmbiguity) {
    {
        auto model = engine::Node::make("Model");
        engine::Node& exact = addNode(*model, "Screen_main", box(1, 1, 1, {"Screen_main"}));
        addNode(*model, "Other", box(1, 1, 1, {"Screen_main"}));
        const auto found = DeviceScreenMaterialResolver::screenMaterials("Screen_main", *model);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], exact.geometry->materials[0]);
    }
    {
        auto model = engine::Node::make("Model");
        engine::Node& prefixed =
            addNode(*model, "Screen_main_glass", box(1, 1, 1, {"Screen_main"}));
        addNode(*model, "Other", box(1, 1, 1, {"Screen_main"}));
        const auto found = DeviceScreenMaterialResolver::screenMaterials("Screen_main", *model);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], prefixed.geometry->materials[0]);
    }
    {
        auto model = engine::Node::make("Model");
        addNode(*model, "A", box(1, 1, 1, {"Screen_main"}));
        addNode(*model, "B", box(1, 1, 1, {"Screen_main"}));
        EXPECT_TRUE(DeviceScreenMaterialResolver::screenMaterials("Screen_main", *model).empty());
    }
    {
        auto model = engine::Node::make("Model");
        engine::Node& only = addNode(*model, "Display", box(1, 1, 1, {"Body", "Screen_main"}));
        const auto found = DeviceScreenMaterialResolver::screenMaterials("Screen_main", *model);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], only.geometry->materials[1]);
    }
}

TEST(DeviceScreenRasterizer, RasterSizesFollowTheScreenAndOnlyScaleDown) {
    const struct {
        int width, height;
        SceneDeviceScreenOrientation orientation;
        double limit;
        ScreenRasterSize expected;
    } cases[] = {
        {2048, 4096, SceneDeviceScreenOrientation::portrait, 1024, {512, 1024}},
        {2048, 4096, SceneDeviceScreenOrientation::landscape, 1024, {1024, 512}},
        {600, 800, SceneDeviceScreenOrientation::portrait, 1024, {600, 800}},
        // A screen built wider than tall (a laptop's) is laid out turned only in portrait.
        {999, 333, SceneDeviceScreenOrientation::landscape, 500, {500, 167}},
        {999, 333, SceneDeviceScreenOrientation::portrait, 500, {167, 500}},
        {1179, 2556, SceneDeviceScreenOrientation::landscape, 2048, {2048, 945}},
        {0, 0, SceneDeviceScreenOrientation::portrait, 2048, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceScreenRasterizer::rasterSize(surface("s", "m", c.width, c.height),
                                                     c.orientation, c.limit),
                  c.expected)
            << c.width << "x" << c.height;
    }
}

// A 2 x 1 image: red on the left, blue on the right.
engine::ImageData redBlue() {
    engine::ImageData image;
    image.width = 2;
    image.height = 1;
    image.bytes = {255, 0, 0, 255, 0, 0, 255, 255};
    return image;
}

TEST(DeviceScreenRasterizer, QuarterTurnsAreCounterClockwiseAndTakenModuloFour) {
    const auto image = redBlue();
    EXPECT_EQ(DeviceScreenRasterizer::rotate(image, 4)->bytes, image.bytes);
    // One turn counter-clockwise: the right end goes to the top.
    const auto once = DeviceScreenRasterizer::rotate(image, 1);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(once->width, 1);
    EXPECT_EQ(once->height, 2);
    EXPECT_EQ(once->bytes, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    // -1 is three turns: clockwise, the right end goes to the bottom.
    EXPECT_EQ(DeviceScreenRasterizer::rotate(image, -1)->bytes,
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    EXPECT_EQ(DeviceScreenRasterizer::rotate(image, 2)->bytes,
              (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    EXPECT_FALSE(DeviceScreenRasterizer::rotate(engine::ImageData{}, 1).has_value());
}

struct InstalledModel {
    std::unique_ptr<DeviceScreenInstallation> installation;
    std::shared_ptr<engine::Material> screenMaterial;

    explicit InstalledModel(int defaultDegrees) {
        auto model = engine::Node::make("Model");
        engine::Node& screen = addNode(*model, "Screen", box(1, 2, 0.1f, {"Screen_primary"}));
        screenMaterial = screen.geometry->materials[0];
        screenMaterial->baseColor.wrapS = engine::WrapMode::repeat;
        catalog::ValidatedBundledDeviceModelDescriptor descriptor;
        descriptor.screenSurfaces = {surface("primary", "Screen_primary", 100, 200, defaultDegrees),
                                     surface("missing", "Screen_missing")};
        installation = std::make_unique<DeviceScreenInstallation>(std::move(model), descriptor);
    }
};

TEST(DeviceScreenInstallation, InstallsTurnedImagesAndRestoresTheModelsOwnScreen) {
    InstalledModel model(90);
    auto& installation = *model.installation;
    EXPECT_EQ(installation.presentationRoot().name, "MirelDevicePresentation");
    EXPECT_TRUE(installation.binding("primary")->isBound());
    EXPECT_FALSE(installation.binding("missing")->isBound());
    const auto original = model.screenMaterial->baseColor;

    // Default orientation 90 and landscape: two quarter turns.
    installation.install(redBlue(), "primary", SceneDeviceScreenOrientation::landscape);
    const auto& property = model.screenMaterial->baseColor;
    ASSERT_NE(property.image, nullptr);
    EXPECT_EQ(property.wrapS, engine::WrapMode::clamp);
    const auto shown = property.image->snapshot().data;
    EXPECT_EQ(shown->bytes, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    // A second image goes into the same image object (one texture per screen).
    const auto image = property.image;
    installation.install(redBlue(), "primary", SceneDeviceScreenOrientation::portrait);
    EXPECT_EQ(model.screenMaterial->baseColor.image, image);
    EXPECT_EQ(image->width(), 1);
    installation.install(redBlue(), "unknown", SceneDeviceScreenOrientation::portrait);

    scene::SceneDeviceInstance instance;
    instance.screenPresentations["primary"].orientation = SceneDeviceScreenOrientation::landscape;
    instance.screenPresentations["primary"].orientationPolicy =
        scene::SceneDeviceScreenOrientationPolicy::landscape;
    installation.applyBodyOrientation(instance);
    EXPECT_NEAR(installation.presentationRoot().orientation.z, -std::sqrt(0.5f), 1e-6f);
    installation.restoreAll();
    EXPECT_EQ(model.screenMaterial->baseColor, original);
    EXPECT_EQ(installation.presentationRoot().orientation, engine::Quaternion::identity());
}

// A video frame's pixels are shown as they are when the screen needs no turn (no copy on the
// window thread each frame), and turned into pixels of their own otherwise.
TEST(DeviceScreenInstallation, SharedFramesAreShownWithoutACopyUnlessTheyTurn) {
    InstalledModel model(0);
    auto& installation = *model.installation;
    const auto frame = std::make_shared<const engine::ImageData>(redBlue());
    installation.install(frame, "primary", SceneDeviceScreenOrientation::portrait);
    const auto image = model.screenMaterial->baseColor.image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->snapshot().data, frame);
    EXPECT_EQ(model.screenMaterial->baseColor.wrapS, engine::WrapMode::clamp);
    // Landscape turns the screen from its model a quarter turn: the same image object shows it.
    installation.install(frame, "primary", SceneDeviceScreenOrientation::landscape);
    EXPECT_EQ(model.screenMaterial->baseColor.image, image);
    const auto turned = image->snapshot().data;
    EXPECT_NE(turned, frame);
    EXPECT_EQ(turned->bytes, DeviceScreenRasterizer::rotate(*frame, 1)->bytes);
    EXPECT_EQ(frame->bytes, redBlue().bytes);
    installation.install(std::shared_ptr<const engine::ImageData>(), "primary",
                         SceneDeviceScreenOrientation::portrait);
    EXPECT_EQ(image->snapshot().data, turned);
}

// A frame placed through the texture coordinates shows at every texel of the screen the point of
// the picture that the composed and turned raster shows there: for each quarter turn, a texel
// centre goes to the raster pixel rotate() put at that texel, and from the raster into the
// picture as placed. The frame's pixels are shared, never turned or copied.
TEST(DeviceScreenInstallation, PlacedFramesShowWhatTheTurnedRasterShows) {
    engine::ImageData raster{3, 2, engine::PixelFormat::rgba8SRGB, 1, {}};
    for (std::uint8_t i = 0; i < 6; ++i) {
        raster.bytes.insert(raster.bytes.end(), {i, 0, 0, 255});
    }
    const auto apply = [](const engine::Matrix4& m, double u, double v) {
        return std::pair<double, double>{m.m[0] * u + m.m[4] * v + m.m[12],
                                         m.m[1] * u + m.m[5] * v + m.m[13]};
    };
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const auto turned = DeviceScreenRasterizer::rotate(raster, turns);
        ASSERT_TRUE(turned);
        const engine::Matrix4 transform =
            DeviceScreenInstallation::placedContentsTransform(turns, {0, 0, 1, 1});
        for (int y = 0; y < turned->height; ++y) {
            for (int x = 0; x < turned->width; ++x) {
                const auto [s, t] =
                    apply(transform, (x + 0.5) / turned->width, (y + 0.5) / turned->height);
                const double column = s * raster.width - 0.5;
                const double row = t * raster.height - 0.5;
                ASSERT_NEAR(column, std::round(column), 1e-5);
                ASSERT_NEAR(row, std::round(row), 1e-5);
                const auto index =
                    static_cast<std::size_t>(std::lround(row) * raster.width + std::lround(column));
                EXPECT_EQ(turned->bytes[(static_cast<std::size_t>(y) * turned->width + x) * 4],
                          raster.bytes[index * 4]);
            }
        }
    }
    // The raster's corners in a picture placed past its left and top edges.
    const WorkspaceSceneMediaPlacement placement{-0.25, -0.5, 1.5, 2};
    const engine::Matrix4 placed = DeviceScreenInstallation::placedContentsTransform(0, placement);
    const auto [left, top] = apply(placed, 0, 0);
    const auto [right, bottom] = apply(placed, 1, 1);
    EXPECT_NEAR(left, 0.25 / 1.5, 1e-6);
    EXPECT_NEAR(top, 0.25, 1e-6);
    EXPECT_NEAR(right, 1.25 / 1.5, 1e-6);
    EXPECT_NEAR(bottom, 0.75, 1e-6);

    // Default orientation 90 and landscape: two quarter turns, in the transform alone.
    InstalledModel model(90);
    const auto frame = std::make_shared<const engine::ImageData>(raster);
    model.installation->installPlaced(frame, "primary", SceneDeviceScreenOrientation::landscape,
                                      placement);
    const auto& property = model.screenMaterial->baseColor;
    ASSERT_NE(property.image, nullptr);
    EXPECT_EQ(property.image->snapshot().data, frame);
    EXPECT_EQ(property.contentsTransform,
              DeviceScreenInstallation::placedContentsTransform(2, placement));
    EXPECT_EQ(property.wrapS, engine::WrapMode::clamp);
    // A composed image installed afterwards is sampled as it is again.
    model.installation->install(raster, "primary", SceneDeviceScreenOrientation::landscape);
    EXPECT_EQ(property.contentsTransform, engine::Matrix4());
    model.installation->installPlaced(frame, "unknown", SceneDeviceScreenOrientation::portrait,
                                      placement);
}

// A chart `width` x `height`: red rising across, green down, blue in checks of eight pixels;
// with `alpha`, coverage falls from opaque at the left to a quarter at the right.
engine::ImageData screenChart(int width, int height, bool alpha) {
    engine::ImageData chart{width, height, engine::PixelFormat::rgba8SRGB, 1, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto red = static_cast<std::uint8_t>(255 * x / std::max(width - 1, 1));
            const auto green = static_cast<std::uint8_t>(255 * y / std::max(height - 1, 1));
            const std::uint8_t blue = ((x / 8 + y / 8) % 2) != 0 ? 170 : 90;
            const auto coverage =
                static_cast<std::uint8_t>(alpha ? 255 - 191 * x / std::max(width - 1, 1) : 255);
            chart.bytes.insert(chart.bytes.end(), {red, green, blue, coverage});
        }
    }
    return chart;
}

// The root mean square difference of the colour channels of two renders of one size.
double screenRenderDifference(const engine::ImageData& a, const engine::ImageData& b) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.bytes.size(), b.bytes.size()); i += 4) {
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = double(a.bytes[i + k]) - double(b.bytes[i + k]);
            sum += d * d;
            ++count;
        }
    }
    return count == 0 ? 1e9 : std::sqrt(sum / static_cast<double>(count));
}

// A picture that leaves part of its screen to the background (the bars of a fit, a zoomed-out
// picture, one turned to landscape) or has alpha goes to the screen's texture as it is, placed
// through the texture coordinates and laid on the colour the raster is composed on: drawn, the
// screen shows what the composed raster shows. Without the backing, the bars would show the
// picture's clamped edges and its alpha nothing beneath.
TEST(DeviceScreenInstallation, PlacedPicturesOnTheirBackingShowWhatTheComposedRasterShows) {
    using Mode = scene::SceneBackgroundMediaContentMode;
    const scene::SceneBackgroundColor background{0.2, 0.4, 0.8, 1};
    const engine::Color backing = engine::Color::fromSRGB(0.2f, 0.4f, 0.8f, 1);
    const struct {
        const char* name;
        int width, height;
        bool alpha;
        Mode mode;
        double scale;
        std::optional<double> progress;
        SceneDeviceScreenOrientation orientation;
        bool covers;
    } cases[] = {
        {"fitted with bars",
         48,
         36,
         false,
         Mode::fit,
         1,
         {},
         SceneDeviceScreenOrientation::portrait,
         false},
        {"zoomed out",
         40,
         64,
         false,
         Mode::fill,
         0.6,
         {},
         SceneDeviceScreenOrientation::portrait,
         false},
        {"zoomed in and scrolled", 30, 80, false, Mode::fit, 2, 0.25,
         SceneDeviceScreenOrientation::portrait, true},
        {"with alpha",
         40,
         64,
         true,
         Mode::fill,
         1,
         {},
         SceneDeviceScreenOrientation::portrait,
         true},
        {"fitted and turned",
         40,
         64,
         false,
         Mode::fit,
         1,
         {},
         SceneDeviceScreenOrientation::landscape,
         false},
    };
    engine::Renderer renderer;
    engine::RenderRequest request;
    request.width = 128;
    request.height = 128;
    request.multisampling = engine::Multisampling::none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledModel model(0);
        model.screenMaterial->lightingModel = engine::LightingModel::constant;
        engine::Scene scene;
        scene.background = engine::Background::ofColor(engine::Color::black());
        auto camera = engine::Node::make("camera");
        camera->camera.emplace();
        camera->position = {0, 0, 2};
        scene.setPointOfView(&scene.root().addChild(std::move(camera)));
        scene.root().addChild(model.installation->takePresentationRoot());

        const bool landscape = c.orientation == SceneDeviceScreenOrientation::landscape;
        const WorkspaceSceneSize raster{landscape ? 120.0 : 60.0, landscape ? 60.0 : 120.0};
        scene::SceneBackgroundMediaPresentation presentation;
        presentation.contentMode = c.mode;
        presentation.scale = c.scale;
        const engine::ImageData chart = screenChart(c.width, c.height, c.alpha);
        const auto composed = WorkspaceSceneBackgroundMediaRenderer::image(
            chart, presentation, background, raster, c.progress);
        ASSERT_TRUE(composed);
        model.installation->install(*composed, "primary", c.orientation);
        const engine::ImageData expected = renderer.renderImage(scene, request);

        const auto placement = WorkspaceSceneBackgroundMediaRenderer::placement(
            c.width, c.height, presentation, raster, c.progress);
        ASSERT_TRUE(placement);
        EXPECT_EQ(WorkspaceSceneBackgroundMediaRenderer::coversRaster(*placement, raster),
                  c.covers);
        const auto frame = std::make_shared<const engine::ImageData>(chart);
        model.installation->installPlaced(frame, "primary", c.orientation, *placement, backing);
        EXPECT_EQ(model.screenMaterial->baseColor.image->snapshot().data, frame);
        // The composition draws the picture on whole raster pixels, the texture up to its true
        // edges: at most half a raster pixel apart at each edge.
        EXPECT_LT(screenRenderDifference(renderer.renderImage(scene, request), expected), 5.0);
        // The same picture with nothing beneath shows something else.
        model.installation->installPlaced(frame, "primary", c.orientation, *placement);
        const double bare = screenRenderDifference(renderer.renderImage(scene, request), expected);
        if (!c.covers || c.alpha) {
            EXPECT_GT(bare, 20.0);
        } else {
            EXPECT_LT(bare, 5.0);
        }
    }
}

// A transparent video keeps whatever colour its encoder left in its clear pixels (here green). A
// texture filters straight colours, so such a frame placed as it is, magnified, would show a
// green fringe around each opaque patch, where the composition weighs colours by their coverage:
// a frame with alpha is composed, and the screen shows what the composed raster shows.
TEST(DeviceScreenInstallation, AFrameWithAlphaShowsNoColourOfItsClearPixels) {
    engine::ImageData frame{8, 16, engine::PixelFormat::rgba8SRGB, 1, {}};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const bool clear = ((x / 2 + y / 2) % 2) != 0;
            frame.bytes.insert(frame.bytes.end(),
                               clear ? std::initializer_list<std::uint8_t>{0, 255, 0, 0}
                                     : std::initializer_list<std::uint8_t>{255, 255, 255, 255});
        }
    }
    const scene::SceneBackgroundColor background{0, 0, 0, 1};
    const WorkspaceSceneSize raster{60, 120};
    scene::SceneBackgroundMediaPresentation presentation;
    presentation.contentMode = scene::SceneBackgroundMediaContentMode::fill;
    engine::Renderer renderer;
    engine::RenderRequest request;
    request.width = 128;
    request.height = 128;
    request.multisampling = engine::Multisampling::none;
    InstalledModel model(0);
    model.screenMaterial->lightingModel = engine::LightingModel::constant;
    engine::Scene scene;
    scene.background = engine::Background::ofColor(engine::Color::black());
    auto camera = engine::Node::make("camera");
    camera->camera.emplace();
    camera->position = {0, 0, 2};
    scene.setPointOfView(&scene.root().addChild(std::move(camera)));
    scene.root().addChild(model.installation->takePresentationRoot());

    const auto composed =
        WorkspaceSceneBackgroundMediaRenderer::image(frame, presentation, background, raster, {});
    ASSERT_TRUE(composed);
    model.installation->install(*composed, "primary", SceneDeviceScreenOrientation::portrait);
    const engine::ImageData expected = renderer.renderImage(scene, request);
    // The route an export or the canvas takes for the frame: placed as it is when it may be.
    if (const auto decoded = WorkspaceSceneBackgroundMediaRenderer::decodedPlacement(
            8, 16, false, presentation, raster, {})) {
        model.installation->installPlaced(std::make_shared<const engine::ImageData>(frame),
                                          "primary", SceneDeviceScreenOrientation::portrait,
                                          decoded->placement, engine::Color::black());
    }
    const engine::ImageData shown = renderer.renderImage(scene, request);
    // White over black at any coverage is grey: green stands out of red and blue nowhere.
    int tinted = 0;
    for (std::size_t i = 0; i + 3 < shown.bytes.size(); i += 4) {
        tinted += shown.bytes[i + 1] > std::max(shown.bytes[i], shown.bytes[i + 2]) + 8 ? 1 : 0;
    }
    EXPECT_EQ(tinted, 0);
    EXPECT_LT(screenRenderDifference(shown, expected), 5.0);
}

TEST(DeviceScreenInstallation, OneSurfaceModelsFallBackToThePrimaryPresentation) {
    auto model = engine::Node::make("Model");
    addNode(*model, "Screen", box(1, 2, 0.1f, {"Screen_main"}));
    catalog::ValidatedBundledDeviceModelDescriptor descriptor;
    descriptor.screenSurfaces = {surface("main", "Screen_main")};
    DeviceScreenInstallation installation(std::move(model), descriptor);
    scene::SceneDeviceInstance instance;
    instance.screenPresentations["primary"].orientation = SceneDeviceScreenOrientation::landscape;
    instance.screenPresentations["primary"].orientationPolicy =
        scene::SceneDeviceScreenOrientationPolicy::landscape;
    EXPECT_EQ(installation.presentation("main", instance).orientation,
              SceneDeviceScreenOrientation::landscape);
    // Turning the body follows the first surface when there is no "primary" one.
    installation.applyBodyOrientation(instance);
    EXPECT_NE(installation.presentationRoot().orientation, engine::Quaternion::identity());

    InstalledModel two(0);
    EXPECT_EQ(two.installation->presentation("missing", instance),
              scene::SceneDeviceScreenPresentation::portrait());
}

// Every kind of shipped screen with portrait and landscape pictures under each policy: a phone,
// tablet or watch (built portrait) turns with the picture under the automatic policy; a laptop
// (built landscape) stays on its base under the automatic policy and fits or fills the picture
// into its landscape screen; only a fixed policy turns it. A picture that settles nothing leaves
// the device as built.
TEST(DeviceScreenInstallation, ScreensAreSeenAsAskedAndBodiesTurnOnlyAwayFromTheirBuild) {
    using Policy = scene::SceneDeviceScreenOrientationPolicy;
    struct Screen {
        const char* name;
        int width, height;
    };
    const Screen phone{"phone", 1179, 2556}, laptop{"laptop", 3024, 1964},
        tablet{"tablet", 1668, 2388}, watch{"watch", 396, 484};
    // A picture of 0 x 0 stands for a screen without media.
    const struct {
        Screen screen;
        int pictureWidth, pictureHeight;
        Policy policy;
        bool seenLandscape;
        bool bodyTurned;
    } cases[] = {
        {laptop, 1170, 2532, Policy::automatic, true, false},
        {laptop, 1280, 720, Policy::automatic, true, false},
        {laptop, 1170, 2532, Policy::landscape, true, false},
        {laptop, 1280, 720, Policy::landscape, true, false},
        {laptop, 1170, 2532, Policy::portrait, false, true},
        {laptop, 1280, 720, Policy::portrait, false, true},
        {laptop, 1000, 1000, Policy::automatic, true, false},
        {laptop, 0, 0, Policy::automatic, true, false},
        {laptop, 0, 0, Policy::landscape, true, false},
        {phone, 1170, 2532, Policy::automatic, false, false},
        {phone, 1280, 720, Policy::automatic, true, true},
        {phone, 1170, 2532, Policy::landscape, true, true},
        {phone, 1280, 720, Policy::landscape, true, true},
        {phone, 1170, 2532, Policy::portrait, false, false},
        {phone, 1280, 720, Policy::portrait, false, false},
        {phone, 1000, 1000, Policy::automatic, false, false},
        {phone, 0, 0, Policy::automatic, false, false},
        {tablet, 1170, 2532, Policy::automatic, false, false},
        {tablet, 1280, 720, Policy::automatic, true, true},
        {tablet, 1170, 2532, Policy::landscape, true, true},
        {tablet, 1280, 720, Policy::landscape, true, true},
        {tablet, 1170, 2532, Policy::portrait, false, false},
        {tablet, 1280, 720, Policy::portrait, false, false},
        {tablet, 1000, 1000, Policy::automatic, false, false},
        {watch, 1170, 2532, Policy::automatic, false, false},
        {watch, 1280, 720, Policy::automatic, true, true},
        {watch, 1170, 2532, Policy::landscape, true, true},
        {watch, 1280, 720, Policy::landscape, true, true},
        {watch, 1170, 2532, Policy::portrait, false, false},
        {watch, 1280, 720, Policy::portrait, false, false},
        {watch, 0, 0, Policy::automatic, false, false},
    };
    for (const auto& c : cases) {
        auto model = engine::Node::make("Model");
        addNode(*model, "Screen", box(1, 2, 0.1f, {"Screen_primary"}));
        catalog::ValidatedBundledDeviceModelDescriptor descriptor;
        descriptor.screenSurfaces = {
            surface("primary", "Screen_primary", c.screen.width, c.screen.height)};
        DeviceScreenInstallation installation(std::move(model), descriptor);

        // The presentation as importing the picture stores it (a fresh screen falls back to
        // the stored default, portrait).
        scene::SceneDeviceScreenPresentation stored;
        stored.orientationPolicy = c.policy;
        stored.orientation = scene::SceneDeviceScreenOrientationResolver::resolvedOrientation(
            c.policy, SceneDeviceScreenOrientation::portrait, c.pictureWidth, c.pictureHeight);
        stored.automaticOrientation =
            scene::SceneDeviceScreenOrientationResolver::automaticOrientation(c.pictureWidth,
                                                                              c.pictureHeight);
        if (c.pictureWidth == 0 && c.policy == Policy::automatic) {
            stored.orientation = SceneDeviceScreenOrientation::portrait;
        }
        scene::SceneDeviceInstance instance;
        instance.screenPresentations["primary"] = stored;

        const auto shown = installation.presentation("primary", instance).orientation;
        const auto raster = DeviceScreenRasterizer::rasterSize(
            descriptor.screenSurfaces[0], shown, DeviceScreenRasterizer::kCanvasLongEdgeLimit);
        installation.applyBodyOrientation(instance);
        const bool turned =
            installation.presentationRoot().orientation != engine::Quaternion::identity();
        SCOPED_TRACE(::testing::Message()
                     << c.screen.name << " " << c.pictureWidth << "x" << c.pictureHeight
                     << " policy " << static_cast<int>(c.policy));
        EXPECT_EQ(raster.width > raster.height, c.seenLandscape);
        EXPECT_EQ(turned, c.bodyTurned);
        // The picture goes onto the built screen with one more quarter turn when the body turns.
        EXPECT_EQ(DeviceScreenRasterizer::isTurnedFromModel(descriptor.screenSurfaces[0], shown),
                  c.bodyTurned);
    }
}

TEST(DeviceScreenAssetURLResolver, ResolvesOnlyScreenRecordsInsideThePackage) {
    scene::SceneBackgroundMediaSettings media;
    media.reference.assetID = "asset_1";
    scene::SceneBackgroundAssetRecord record;
    record.id = "asset_1";
    record.destination = scene::SceneProjectMediaDestination::screen;
    record.relativePath = "Assets/Backgrounds/asset_1.png";
    std::map<std::string, scene::SceneBackgroundAssetRecord> records{{"asset_1", record}};
    const auto resolve = [&](std::optional<std::filesystem::path> project) {
        return DeviceScreenAssetURLResolver::url(media, project, records);
    };
    EXPECT_EQ(resolve("/library/p.mirel"), "/library/p.mirel/Assets/Backgrounds/asset_1.png");
    EXPECT_EQ(resolve("/library/p.mirel/"), "/library/p.mirel/Assets/Backgrounds/asset_1.png");
    EXPECT_EQ(resolve(std::nullopt), std::nullopt);

    const struct {
        const char* name;
        std::function<void(scene::SceneBackgroundAssetRecord&)> change;
    } refused[] = {
        {"climbs out", [](auto& r) { r.relativePath = "../other.mirel/secret.png"; }},
        {"climbs out after a folder", [](auto& r) { r.relativePath = "Assets/../../x.png"; }},
        {"absolute", [](auto& r) { r.relativePath = "/etc/passwd"; }},
        {"the package itself", [](auto& r) { r.relativePath = "."; }},
        {"background destination",
         [](auto& r) { r.destination = scene::SceneProjectMediaDestination::background; }},
        {"other kind", [](auto& r) { r.kind = scene::SceneBackgroundMediaKind::video; }},
        {"other origin",
         [](auto& r) { r.origin = scene::SceneBackgroundMediaOrigin::desktopSnapshot; }},
        {"other id", [](auto& r) { r.id = "asset_2"; }},
    };
    for (const auto& c : refused) {
        auto changed = record;
        c.change(changed);
        records = {{changed.id, changed}};
        EXPECT_EQ(resolve("/library/p.mirel"), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace mirel::canvas
