// The offline render session: a real off-screen render of a shipped device, output sizes,
// background raster sizes, frame-time posing, backgrounds, environment and labels.
#include <gtest/gtest.h>

#include <cmath>

#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Render/Session/FinalRenderSession.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Session/SessionFakes.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using testing::documentWithColor;
using testing::FakeResources;

// Channels are widened from the image's bytes to int, so tests can add and compare them as plain
// numbers.
struct Pixel {
    int r, g, b, a;
};

// Reads four bytes per pixel from rows packed without padding. In a 64-pixel-wide frame, (32, 24)
// starts at byte (24 * 64 + 32) * 4 = 6272. There is no bounds check, so x and y must lie inside
// the image.
Pixel pixelAt(const engine::ImageData& image, int x, int y) {
    const auto* p = image.bytes.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Runs the call and returns the failure's message for the test to compare. It also checks what the
// failures tested through it have in common: the integrity code, no retry and the restore-project
// action. An exception of another type passes through and fails the test.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::resourceIntegrityFailed);
        EXPECT_FALSE(failure.retryable);
        EXPECT_EQ(failure.suggestedAction,
                  RenderOutputDisplayTexts::text("workspace.export.restoreProjectAction"));
        return failure.message;
    }
    // Reached when nothing was thrown. The text matches no expected message, so a missing failure
    // shows up in the caller's EXPECT_EQ.
    return "no failure";
}

// Reads the document's background settings, lets the edit change them and writes them back. The
// document is taken by value, so the caller's copy stays as it was, and a second call on the
// result keeps the fields its edit does not touch.
scene::SceneDocument withBackground(
    scene::SceneDocument document,
    const std::function<void(scene::SceneBackgroundSettings&)>& edit) {
    auto background = scene::SceneBackgroundProjection::settings(document);
    edit(background);
    return scene::SceneBackgroundProjection::applying(background, document);
}

// Puts the text in the first label slot and sets the levitation shared by the whole label
// settings. The at() call throws if the settings come without slots.
scene::SceneDocument withLabel(scene::SceneDocument document, const std::string& text,
                               double levitation = 0) {
    auto labels = scene::SceneDirectionalLabelProjection::settings(document);
    labels.slots.at(0).text = text;
    labels.levitation = levitation;
    return scene::SceneDirectionalLabelProjection::applying(labels, document);
}

TEST(FinalRenderSession, RendersAShippedDeviceOverTheBackgroundColour) {
    FakeResources fakes;
    // With no output size given, the frame takes the canvas's size, which the assertions below
    // expect to be 64 by 48.
    FinalRenderSession session(documentWithColor(1, 0, 0, 1), "/nonexistent", fakes.resources(),
                               std::nullopt, {});
    const engine::ImageData frame = session.image(0, true, {});
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 48);
    // The first pair spells out its type because the list's element type is deduced from it; the
    // bare braces after it could not supply one.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}}) {
        const Pixel corner = pixelAt(frame, x, y);
        EXPECT_GT(corner.r, 240) << x << "," << y;
        EXPECT_LT(corner.g + corner.b, 20) << x << "," << y;
        EXPECT_EQ(corner.a, 255);
    }
    const Pixel centre = pixelAt(frame, 32, 24);
    // The centre passes as soon as one channel leaves the background's range, so a reddish device
    // pixel such as (250, 12, 0) still counts as device.
    EXPECT_FALSE(centre.r > 240 && centre.g < 10 && centre.b < 10) << "no device in the centre";
    EXPECT_EQ(fakes.assembly.loads, 1);
    EXPECT_EQ(fakes.assembly.articulationValues.size(), 2u) << "stored values, then the frame's";
    EXPECT_NE(session.scene().root().childNode("MirelDeviceInstance:device_primary", true),
              nullptr);
}

// The clip moves the device 40 document units along x between seconds 1 and 2. The sampled times
// lie before it (0.5 and 0) and after it (3), where the end position must hold.
TEST(FinalRenderSession, DeviceTransformClipsPoseEachFrame) {
    auto document = documentWithColor(1, 0, 0, 1);
    document.canvas.duration = 4;
    scene::SceneDeviceTransformAnimationClip slide;
    slide.id = "slide";
    slide.targetInstanceID = "device_primary";
    slide.name = "Slide";
    slide.startTimeSeconds = 1;
    slide.endTimeSeconds = 2;
    slide.endTransform.position.x = 40;
    slide.timing = scene::SceneMotionTiming::linear();
    document = scene::SceneDeviceTransformAnimationProjection::upserting(slide, document);

    FakeResources fakes;
    FinalRenderSession session(document, "/nonexistent", fakes.resources(), OutputSize{64, 48}, {});
    // Tells pure red from anything drawn over it. It works only because the document's background
    // colour is (1, 0, 0).
    const auto isBackground = [](Pixel p) { return p.r > 240 && p.g < 10 && p.b < 10; };
    EXPECT_FALSE(isBackground(pixelAt(session.image(0.5, false, {}), 32, 24)));
    EXPECT_TRUE(isBackground(pixelAt(session.image(3, false, {}), 32, 24)))
        << "the phone has slid out of the frame";
    // The scene holds the pose of the frame rendered last, here second 3, so the node must be read
    // before the next image call moves it back. 40 document units then stand at x = 400.
    const engine::Node* node =
        session.scene().root().childNode("MirelDeviceInstance:device_primary", true);
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->position.x, 400) << "ten scene units per document unit";
    // Going back to an earlier time must restore the pose: it follows from the requested time and
    // does not build up from frame to frame.
    EXPECT_FALSE(isBackground(pixelAt(session.image(0, false, {}), 32, 24))) << "and back";
}

// The document still carries opaque red, so zero alpha in the corners shows that the mode wins
// over the stored colour. The device itself must stay visible in the middle.
TEST(FinalRenderSession, TransparentBackgroundLeavesTheCornersClear) {
    FakeResources fakes;
    auto document = withBackground(documentWithColor(1, 0, 0, 1), [](auto& background) {
        background.mode = scene::SceneBackgroundMode::transparent;
    });
    FinalRenderSession session(document, "/nonexistent", fakes.resources(), std::nullopt, {});
    const engine::ImageData frame = session.image(0, false, {});
    EXPECT_EQ(pixelAt(frame, 0, 0).a, 0);
    EXPECT_EQ(pixelAt(frame, 63, 47).a, 0);
    EXPECT_GT(pixelAt(frame, 32, 24).a, 0);
}

TEST(FinalRenderSession, OutputSizeDefaultsToTheCanvasAndRefusesEmptySizes) {
    FakeResources fakes;
    // The fifth argument leaves the device out, which keeps tests that only look at sizes or
    // backgrounds small.
    const auto document = documentWithColor(0, 0, 1, 1, false, 80, 60);
    FinalRenderSession canvasSized(document, "/nonexistent", fakes.resources(), std::nullopt, {});
    const auto frame = canvasSized.image(0, false, {});
    EXPECT_EQ(std::pair(frame.width, frame.height), std::pair(80, 60));
    // 32 by 18 has other proportions than the 80 by 60 canvas, so the chosen size must be taken as
    // it is and not fitted to the canvas.
    FinalRenderSession chosen(document, "/nonexistent", fakes.resources(), OutputSize{32, 18}, {});
    const auto small = chosen.image(0, false, {});
    EXPECT_EQ(std::pair(small.width, small.height), std::pair(32, 18));
    EXPECT_EQ(
        messageOf([&] {
            // The constructor itself must refuse the size, as no image is asked for. One zero side
            // is enough, even with a valid height.
            FinalRenderSession(document, "/nonexistent", fakes.resources(), OutputSize{0, 720}, {});
        }),
        RenderOutputDisplayTexts::text("workspace.export.invalidCanvas"));
}

// A flat gradient whose size is exactly 2:1, 6:1 or 1:6 gets one more pixel on its shorter side:
// 1920x960 becomes 1920x961 and 100x600 becomes 101x600. Other proportions, such as 1280x720, stay
// unchanged.
TEST(FinalRenderSession, BackgroundRasterSizeAvoidsEnvironmentMapProportions) {
    scene::SceneBackgroundSettings flat = scene::SceneBackgroundSettings::workspaceDefault();
    flat.mode = scene::SceneBackgroundMode::linear;
    flat.linear.isThreeDimensional = false;
    // Differs from the flat settings in one flag only, so the two 1920x960 rows show that a
    // three-dimensional gradient keeps its exact 2:1 size.
    scene::SceneBackgroundSettings deep = flat;
    deep.linear.isThreeDimensional = true;
    struct Case {
        const scene::SceneBackgroundSettings* background;
        OutputSize canvas;
        OutputSize expected;
    };
    for (const Case& c : std::vector<Case>{
             {&flat, {1920, 960}, {1920, 961}},
             {&deep, {1920, 960}, {1920, 960}},
             {&flat, {600, 100}, {600, 101}},
             {&flat, {100, 600}, {101, 600}},
             {&flat, {1280, 720}, {1280, 720}},
         }) {
        EXPECT_EQ(FinalRenderSession::rasterSize(*c.background, c.canvas), c.expected)
            << c.canvas.width << "x" << c.canvas.height;
    }
    // NaN compares false with every number, so a plain "not above zero" test would let it through;
    // it has to be refused explicitly.
    EXPECT_THROW(FinalRenderSession::rasterSize(flat, {NAN, 10}), scene::ProjectOperationFailure);
}

// Renders second 2, then second 1, then second 2 again. The bytes must match exactly, without
// tolerance, so nothing of the frame in between may linger in the session.
TEST(FinalRenderSession, SameTimeGivesTheSameFrameInAnyOrder) {
    FakeResources fakes;
    FinalRenderSession session(documentWithColor(0.2, 0.3, 0.4, 1), "/nonexistent",
                               fakes.resources(), OutputSize{32, 24}, {});
    const auto first = session.image(2, false, {});
    session.image(1, false, {});
    EXPECT_EQ(session.image(2, false, {}).bytes, first.bytes);
}

TEST(FinalRenderSession, CancelledFrameFailsAndLeavesTheSessionUsable) {
    FakeResources fakes;
    FinalRenderSession session(documentWithColor(0.2, 0.3, 0.4, 1, false), "/nonexistent",
                               fakes.resources(), OutputSize{16, 16}, {});
    std::stop_source stop;
    // The stop is requested before the render starts, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(session.image(0, false, stop.get_token()), support::OperationCancelled);
    // An empty token can never be stopped. The same session must render normally after the
    // cancelled frame.
    EXPECT_EQ(session.image(0, false, {}).width, 16);
}

TEST(FinalRenderSession, VideoBackgroundShowsTheSourceTimeOfEachFrame) {
    scene::SceneBackgroundMediaSettings video;
    video.reference = {"asset_video", scene::SceneBackgroundMediaKind::video,
                       scene::SceneBackgroundMediaOrigin::importedFile};
    // The video loops and, as the expected times show, starts at second 2 of the scene.
    video.videoPlayback = scene::SceneBackgroundVideoPlayback{true, 2, 0};
    auto document = withBackground(documentWithColor(0, 0, 0, 1, false), [&](auto& background) {
        background.mode = scene::SceneBackgroundMode::video;
        background.video = video;
    });
    const auto record =
        testing::assetRecord("asset_video", scene::SceneBackgroundMediaKind::video,
                             scene::SceneProjectMediaDestination::background, "mp4");
    // The background refers to its medium by ID, so the document needs a record with that ID;
    // without one the session fails to build, as the image test below shows.
    document.assets.push_back(record.storageValue());
    document.canvas.duration = 20;

    FakeResources fakes;
    FinalRenderSession session(document, "/nonexistent", fakes.resources(), OutputSize{16, 16}, {});
    for (double t : {1.0, 2.0, 7.5}) {
        session.image(t, false, {});
    }
    // Four requests for three frames: one extra at 0, then one per frame. Seconds 1 and 2 are not
    // past the start and give 0. At 7.5 the video has run 5.5 seconds; with a length of 4 it is in
    // its second round, at 1.5.
    EXPECT_EQ(fakes.videos.requestedTimes, (std::vector<double>{0, 0, 0, 1.5}));

    // Separate fakes keep the first session's requested times out of this list.
    FakeResources once;
    auto held = withBackground(
        document, [](auto& background) { background.video->videoPlayback->loops = false; });
    FinalRenderSession holding(held, "/nonexistent", once.resources(), OutputSize{16, 16}, {});
    holding.image(10, false, {});
    // At second 10 the video would be 8 seconds in, past its end at 4. Without looping it holds
    // just before the end, 1/600 of a second short of it, about 3.9983.
    EXPECT_DOUBLE_EQ(once.videos.requestedTimes.back(), 4 - 1.0 / 600);
}

// Two cases that differ: no medium chosen at all is valid and falls back to the background colour,
// while a medium whose asset record is absent stops the session from being built.
TEST(FinalRenderSession, ImageBackgroundWithoutMediumShowsTheColourAndWithoutRecordFails) {
    FakeResources fakes;
    auto empty = withBackground(documentWithColor(0, 0, 1, 1, false), [](auto& background) {
        background.mode = scene::SceneBackgroundMode::image;
        background.image.reset();
    });
    FinalRenderSession session(empty, "/nonexistent", fakes.resources(), OutputSize{8, 8}, {});
    EXPECT_GT(pixelAt(session.image(0, false, {}), 0, 0).b, 240);

    // Starts from the document already in image mode and only adds a reference that no asset
    // record answers.
    auto missing = withBackground(empty, [](auto& background) {
        scene::SceneBackgroundMediaSettings media;
        media.reference.assetID = "asset_missing";
        background.image = media;
    });
    EXPECT_EQ(
        messageOf([&] {
            FinalRenderSession(missing, "/nonexistent", fakes.resources(), OutputSize{8, 8}, {});
        }),
        RenderOutputDisplayTexts::text("workspace.export.backgroundFailure"));
}

// The sky's two uses are switched separately. Both sessions are inspected right after
// construction, without rendering a frame.
TEST(FinalRenderSession, SkyLightsWithoutShowingWhenNotTheBackground) {
    FakeResources fakes;
    auto document = withBackground(documentWithColor(0, 0, 0, 1, false), [](auto& background) {
        background.mode = scene::SceneBackgroundMode::sky;
        background.sky.useAsBackground = false;
        background.sky.useAsLighting = true;
        background.sky.lightingIntensity = 2.5;
    });
    FinalRenderSession hidden(document, "/nonexistent", fakes.resources(), OutputSize{8, 8}, {});
    EXPECT_EQ(hidden.scene().background.kind, engine::BackgroundKind::none);
    EXPECT_EQ(hidden.scene().lightingEnvironment.source, engine::EnvironmentSource::cubeMap);
    EXPECT_FLOAT_EQ(hidden.scene().lightingEnvironment.intensity, 2.5f);
    EXPECT_TRUE(fakes.backdrop.environmentFiles.empty()) << "the sky replaces the environment";

    // Built on the previous document, so the lighting switch stays on and only the background use
    // and its own intensity change.
    auto shown = withBackground(document, [](auto& background) {
        background.sky.useAsBackground = true;
        background.sky.backgroundIntensity = 3;
    });
    FinalRenderSession visible(shown, "/nonexistent", fakes.resources(), OutputSize{8, 8}, {});
    EXPECT_EQ(visible.scene().background.kind, engine::BackgroundKind::cubeMap);
    EXPECT_FLOAT_EQ(visible.scene().background.intensity, 3);
}

// A location is returned only if the mode is image, the reference is a still and its record was
// imported for the environment. Each variant below breaks exactly one of these conditions.
TEST(FinalRenderSession, EnvironmentImageOnlyForImportedEnvironmentStills) {
    auto document = documentWithColor(0, 0, 0, 1, false);
    document.assets.push_back(
        testing::assetRecord("asset_environment", scene::SceneBackgroundMediaKind::image,
                             scene::SceneProjectMediaDestination::environment, "png")
            .storageValue());
    document.assets.push_back(
        testing::assetRecord("asset_screen", scene::SceneBackgroundMediaKind::image,
                             scene::SceneProjectMediaDestination::screen, "png")
            .storageValue());

    scene::SceneEnvironmentSettings environment;
    environment.mode = scene::SceneEnvironmentMode::image;
    // The reference's kind is left at its default, which has to count as a still for this lookup
    // to succeed.
    environment.image = scene::SceneBackgroundMediaSettings{};
    environment.image->reference.assetID = "asset_environment";
    const auto found = FinalRenderSession::environmentImageLocation(environment, document, "/p");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->relativePath, "Assets/Backgrounds/asset_environment.png");

    auto video = environment;
    video.image->reference.kind = scene::SceneBackgroundMediaKind::video;
    EXPECT_FALSE(FinalRenderSession::environmentImageLocation(video, document, "/p"));
    // This record exists and is a still as well; only its destination, a device screen, rules it
    // out.
    auto screen = environment;
    screen.image->reference.assetID = "asset_screen";
    EXPECT_FALSE(FinalRenderSession::environmentImageLocation(screen, document, "/p"));
    auto preset = environment;
    preset.mode = scene::SceneEnvironmentMode::environmentPreset;
    EXPECT_FALSE(FinalRenderSession::environmentImageLocation(preset, document, "/p"));
}

// The fake backdrop fails while the session is being built. The user must see the message about
// the environment, not the general snapshot failure.
TEST(FinalRenderSession, EnvironmentContentErrorIsTheEnvironmentFailure) {
    FakeResources fakes;
    fakes.backdrop.environmentFails = true;
    EXPECT_EQ(messageOf([&] {
                  FinalRenderSession(documentWithColor(0, 0, 0, 1, false), "/nonexistent",
                                     fakes.resources(), OutputSize{8, 8}, {});
              }),
              RenderOutputDisplayTexts::text("workspace.export.environmentFailure"));
}

// A scene without a device is fine until a label has text; then the constructor fails, as there is
// no device for the labels to stand around.
TEST(FinalRenderSession, LabelsNeedADeviceAndStandAtTheLevitationWithoutZ) {
    FakeResources fakes;
    const auto bare = documentWithColor(0, 0, 0, 1, false);
    EXPECT_NO_THROW(
        FinalRenderSession(bare, "/nonexistent", fakes.resources(), OutputSize{8, 8}, {}));
    EXPECT_EQ(messageOf([&] {
                  FinalRenderSession(withLabel(bare, "Hello"), "/nonexistent", fakes.resources(),
                                     OutputSize{8, 8}, {});
              }),
              RenderOutputDisplayTexts::text("workspace.export.snapshotFailure"));

    FinalRenderSession labelled(withLabel(documentWithColor(0, 0, 0, 1), "Hello", 0.75),
                                "/nonexistent", fakes.resources(), OutputSize{8, 8}, {});
    labelled.image(1, false, {});
    const engine::Node* group = labelled.scene().root().childNode("MirelDirectionalLabels", true);
    ASSERT_NE(group, nullptr);
    // The levitation arrives unscaled: 0.75 stays 0.75, unlike device positions, which are
    // multiplied by ten.
    EXPECT_FLOAT_EQ(group->position.z, 0.75f);
}

}  // namespace
}  // namespace mirel::render
