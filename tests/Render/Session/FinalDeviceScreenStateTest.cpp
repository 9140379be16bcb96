// Devices and screen media of the offline session: identity checks, safe and capped reading of
// screen pictures, composition sizes and video source times.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>

#include "Mirel/Engine/Node.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Render/Session/FinalDeviceScreenState.h"
#include "Mirel/Render/Session/FinalMediaReader.h"
#include "Mirel/Render/Session/FinalRenderSession.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Render/Session/SessionFakes.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using scene::SceneBackgroundMediaContentMode;
using scene::SceneBackgroundMediaKind;
using scene::SceneProjectMediaDestination;

void writePNG(const std::filesystem::path& file, int width, int height, QColor color) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

// A package with one phone whose primary screen shows "asset_shot".
class ScreenMedia : public ::testing::Test {
protected:
    void SetUp() override {
        writePNG(package() / "Assets/Backgrounds/asset_shot.png", 40, 80, QColor(10, 200, 30));
    }

    const std::filesystem::path& package() const { return directory.path(); }

    scene::SceneDocument document(
        const std::function<void(scene::SceneDeviceInstance&, scene::SceneBackgroundAssetRecord&)>&
            edit = {}) const {
        auto doc = testing::documentWithColor(0, 0, 0, 1, false);
        scene::SceneDeviceInstance phone;
        phone.id = "device_primary";
        phone.deviceID = "mirel.phone.standard";
        auto record = testing::assetRecord("asset_shot", SceneBackgroundMediaKind::image,
                                           SceneProjectMediaDestination::screen, "png");
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = record.importedSettings;
        phone.screenPresentations["primary"] = presentation;
        phone.screenContent["primary"] = "asset_shot";
        record.screenTarget = scene::SceneDeviceScreenTarget{
            "device_primary", "mirel.phone.standard", "primary", presentation};
        if (edit) {
            edit(phone, record);
        }
        doc = scene::SceneDeviceProjection::applying({phone}, doc);
        doc.assets.push_back(record.storageValue());
        return doc;
    }

    std::string constructionFailure(const scene::SceneDocument& doc) {
        try {
            FinalRenderSession session(doc, package(), fakes.resources(), OutputSize{8, 8}, {});
        } catch (const scene::ProjectOperationFailure& failure) {
            return failure.message;
        }
        return "no failure";
    }

    mirel::testing::TemporaryDirectory directory;
    testing::FakeResources fakes;
};

TEST_F(ScreenMedia, ImageScreenIsComposedOnceAtTheOfflineRaster) {
    FinalRenderSession session(document(), package(), fakes.resources(), OutputSize{8, 8}, {});
    using Install = std::pair<std::string, std::pair<int, int>>;
    EXPECT_EQ(fakes.assembly.screenInstalls, (std::vector<Install>{{"primary", {945, 2048}}}));
    session.image(0.5, false, {});
    session.image(1.0, false, {});
    EXPECT_EQ(fakes.assembly.screenInstalls.size(), 1u) << "an unchanged scroll re-reads nothing";
}

// The export lays each shipped screen out the way the canvas shows it: a laptop stays landscape
// under the automatic policy whatever its picture, a phone, tablet or watch turns with it, and a
// fixed policy turns any of them.
TEST_F(ScreenMedia, ExportedScreensAreLaidOutAsTheCanvasShowsThem) {
    using Policy = scene::SceneDeviceScreenOrientationPolicy;
    using Orientation = scene::SceneDeviceScreenOrientation;
    const struct {
        const char* deviceID;
        Policy policy;
        Orientation stored;  // what importing the picture stored
        bool laidOutLandscape;
    } cases[] = {
        {"mirel.laptop.fourteen", Policy::automatic, Orientation::portrait, true},
        {"mirel.laptop.fourteen", Policy::automatic, Orientation::landscape, true},
        {"mirel.laptop.fourteen", Policy::portrait, Orientation::portrait, false},
        {"mirel.phone.standard", Policy::automatic, Orientation::landscape, true},
        {"mirel.tablet.eleven", Policy::automatic, Orientation::landscape, true},
        {"mirel.watch.fortyfive", Policy::landscape, Orientation::landscape, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.deviceID << " policy " << static_cast<int>(c.policy)
                                          << " stored " << static_cast<int>(c.stored));
        fakes.assembly.screenInstalls.clear();
        const auto doc = document([&](auto& device, auto& record) {
            device.deviceID = c.deviceID;
            auto& presentation = device.screenPresentations["primary"];
            presentation.orientationPolicy = c.policy;
            presentation.orientation = c.stored;
            presentation.automaticOrientation = c.stored;
            record.screenTarget->expectedDeviceID = c.deviceID;
            record.screenTarget->presentation = presentation;
        });
        FinalRenderSession session(doc, package(), fakes.resources(), OutputSize{8, 8}, {});
        ASSERT_EQ(fakes.assembly.screenInstalls.size(), 1u);
        const auto [width, height] = fakes.assembly.screenInstalls[0].second;
        EXPECT_EQ(width > height, c.laidOutLandscape) << width << "x" << height;
    }
}

TEST_F(ScreenMedia, ScrollClipsRecomposeImageScreensOnlyWhenTheProgressChanges) {
    auto scrolled = document();
    scrolled.canvas.duration = 4;
    scene::SceneDeviceScreenScrollAnimationClip scroll;
    scroll.id = "scroll";
    scroll.targetInstanceID = "device_primary";
    scroll.screenSlotID = "primary";
    scroll.name = "Scroll";
    scroll.startTimeSeconds = 1;
    scroll.endTimeSeconds = 3;
    scroll.startVerticalProgress = 0;
    scroll.endVerticalProgress = 1;
    scroll.timing = scene::SceneMotionTiming::linear();
    scrolled = scene::SceneDeviceScreenScrollAnimationProjection::upserting(scroll, scrolled);

    FinalRenderSession session(scrolled, package(), fakes.resources(), OutputSize{8, 8}, {});
    session.image(2, false, {});
    session.image(2, false, {});
    session.image(3.5, false, {});
    EXPECT_EQ(fakes.backdrop.composedProgress,
              (std::vector<std::optional<double>>{std::nullopt, 0.0, 0.5, 1.0}));
}

TEST_F(ScreenMedia, MediaThatDoesNotFitItsScreenIsTheDeviceResourceFailure) {
    const std::string deviceFailure =
        RenderOutputDisplayTexts::text("workspace.device.error.resources");
    EXPECT_EQ(constructionFailure(document([](auto&, auto& record) {
                  record.destination = SceneProjectMediaDestination::background;
                  record.screenTarget.reset();
              })),
              deviceFailure);
    EXPECT_EQ(constructionFailure(document([](auto& phone, auto&) { phone.colorID = "gold"; })),
              deviceFailure);

    // A picture planted as a symbolic link to a file outside the package is never read.
    const std::filesystem::path outside = directory.path() / "outside.png";
    std::filesystem::rename(package() / "Assets/Backgrounds/asset_shot.png", outside);
    std::filesystem::create_symlink(outside, package() / "Assets/Backgrounds/asset_shot.png");
    EXPECT_EQ(constructionFailure(document()), deviceFailure);
    EXPECT_TRUE(fakes.assembly.screenInstalls.empty());
}

TEST_F(ScreenMedia, UndecodableVideoFailsTheDeviceWhenBuiltAndTheFrameLater) {
    const auto video = document([](auto& phone, auto& record) {
        record = testing::assetRecord("asset_shot", SceneBackgroundMediaKind::video,
                                      SceneProjectMediaDestination::screen, "mp4");
        auto presentation = phone.screenPresentations.at("primary");
        presentation.media = record.importedSettings;
        phone.screenPresentations["primary"] = presentation;
        record.screenTarget = scene::SceneDeviceScreenTarget{
            "device_primary", "mirel.phone.standard", "primary", presentation};
    });
    fakes.videos.decodingFails = true;
    EXPECT_EQ(constructionFailure(video),
              RenderOutputDisplayTexts::text("workspace.device.error.resources"));

    fakes.videos.decodingFails = false;
    FinalRenderSession session(video, package(), fakes.resources(), OutputSize{8, 8}, {});
    fakes.videos.decodingFails = true;
    try {
        session.image(1, false, {});
        ADD_FAILURE() << "the frame rendered";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message,
                  RenderOutputDisplayTexts::text("workspace.export.backgroundFailure"));
    }
    fakes.videos.decodingFails = false;
    EXPECT_NO_THROW(session.image(1, false, {})) << "the session stays usable";
    EXPECT_EQ(fakes.videos.requestedTimes.back(), 1);
}

// An opaque video frame goes to the screen as it is, placed through its texture coordinates, at
// every frame: with nothing beneath when it covers the screen, on the screen's black when it
// leaves bars; one the presentation blurs, and one not known to be opaque, are composed at the
// screen's raster as before.
TEST_F(ScreenMedia, VideoFramesGoToTheScreenAsTheyAre) {
    const auto video = [&](double blurRadius, SceneBackgroundMediaContentMode mode =
                                                  SceneBackgroundMediaContentMode::fill) {
        return document([blurRadius, mode](auto& phone, auto& record) {
            record = testing::assetRecord("asset_shot", SceneBackgroundMediaKind::video,
                                          SceneProjectMediaDestination::screen, "mp4");
            record.importedSettings.presentation.blurRadius = blurRadius;
            record.importedSettings.presentation.contentMode = mode;
            auto presentation = phone.screenPresentations.at("primary");
            presentation.media = record.importedSettings;
            phone.screenPresentations["primary"] = presentation;
            record.screenTarget = scene::SceneDeviceScreenTarget{
                "device_primary", "mirel.phone.standard", "primary", presentation};
        });
    };
    fakes.videos.frameWidth = 1080;
    fakes.videos.frameHeight = 1920;
    fakes.videos.opaqueFrames = true;
    {
        FinalRenderSession session(video(0), package(), fakes.resources(), OutputSize{8, 8}, {});
        session.image(1, false, {});
        EXPECT_TRUE(fakes.assembly.screenInstalls.empty());
        ASSERT_EQ(fakes.assembly.placedInstalls.size(), 2u);
        // The first frame whole (its shape is not known before).
        const auto& shown = fakes.assembly.placedInstalls.front();
        EXPECT_EQ(shown.surfaceID, "primary");
        EXPECT_FALSE(shown.backing);
        EXPECT_EQ(shown.size, (std::pair<int, int>{1080, 1920}));
        // Filled into the 945 x 2048 raster: the full height, cropped at the sides.
        EXPECT_NEAR(shown.placement.top, 0, 1e-9);
        EXPECT_NEAR(shown.placement.height, 1, 1e-9);
        EXPECT_NEAR(shown.placement.width, 1080.0 / 1920 * 2048 / 945, 1e-9);
        EXPECT_NEAR(shown.placement.left, (1 - shown.placement.width) / 2, 1e-9);
    }
    // Filled into the portrait raster, a 4K recording shows a band 997 of its columns wide:
    // after the first frame, only that band (and two columns either side) is asked for, placed
    // where it lies in the whole frame.
    fakes.assembly.placedInstalls.clear();
    fakes.videos.requestedRegions.clear();
    fakes.videos.frameWidth = 3840;
    fakes.videos.frameHeight = 2160;
    {
        FinalRenderSession session(video(0), package(), fakes.resources(), OutputSize{8, 8}, {});
        session.image(1, false, {});
        ASSERT_EQ(fakes.videos.requestedRegions.size(), 2u);
        EXPECT_EQ(fakes.videos.requestedRegions[0], (std::array{0, 0, 0, 0}));
        const auto [left, top, width, height] = fakes.videos.requestedRegions[1];
        const double shown = 945.0 / (3840.0 * 2048 / 2160) * 3840;
        EXPECT_EQ(top, 0);
        EXPECT_EQ(height, 2160);
        EXPECT_NEAR(width, shown + 4, 2);
        EXPECT_NEAR(left, (3840 - shown) / 2 - 2, 1);
        ASSERT_EQ(fakes.assembly.placedInstalls.size(), 2u);
        const auto whole = fakes.assembly.placedInstalls[0].placement;
        const auto part = fakes.assembly.placedInstalls[1].placement;
        EXPECT_EQ(fakes.assembly.placedInstalls[1].size, (std::pair{width, height}));
        // The band's texture coordinates are the whole frame's there.
        EXPECT_NEAR(part.left, whole.left + whole.width * left / 3840, 1e-9);
        EXPECT_NEAR(part.width, whole.width * width / 3840, 1e-9);
        EXPECT_NEAR(part.top, whole.top, 1e-9);
        EXPECT_NEAR(part.height, whole.height, 1e-9);
        EXPECT_LE(part.left, 0);
        EXPECT_GE(part.left + part.width, 1);
        // The stream doubles its size: the band measured on the last frame would cover a part
        // of the screen, so the new frame is asked for whole, then banded again.
        fakes.videos.frameWidth = 7680;
        fakes.videos.frameHeight = 4320;
        for (const double time : {1.5, 2.0}) {
            session.image(time, false, {});
            const auto& shown = fakes.assembly.placedInstalls.back();
            SCOPED_TRACE(time);
            EXPECT_LE(shown.placement.left, 0);
            EXPECT_GE(shown.placement.left + shown.placement.width, 1);
        }
        EXPECT_EQ(fakes.assembly.placedInstalls[2].size, (std::pair{7680, 4320}));
        EXPECT_LT(fakes.assembly.placedInstalls[3].size.first, 7680);
    }
    // A source that tells its frames' shape before decoding has even the first frame banded; a
    // told shape that turns out wrong has that frame asked for whole, as a change of size does.
    fakes.videos.toldShape = FinalVideoFrameShape{3840, 2160, true};
    for (const int width : {3840, 1920}) {
        SCOPED_TRACE(width);
        fakes.videos.frameWidth = width;
        fakes.videos.frameHeight = width * 9 / 16;
        fakes.assembly.placedInstalls.clear();
        fakes.videos.requestedRegions.clear();
        FinalRenderSession session(video(0), package(), fakes.resources(), OutputSize{8, 8}, {});
        ASSERT_FALSE(fakes.videos.requestedRegions.empty());
        EXPECT_NE(fakes.videos.requestedRegions[0], (std::array{0, 0, 0, 0}));
        ASSERT_EQ(fakes.assembly.placedInstalls.size(), 1u);
        const auto& shown = fakes.assembly.placedInstalls.front();
        if (width == 3840) {
            EXPECT_LT(shown.size.first, 3840);
        } else {
            EXPECT_EQ(fakes.videos.requestedRegions.back(), (std::array{0, 0, 0, 0}));
            EXPECT_EQ(shown.size, (std::pair{1920, 1080}));
        }
        EXPECT_LE(shown.placement.left, 0);
        EXPECT_GE(shown.placement.left + shown.placement.width, 1);
    }
    // A track told opaque whose frames turn out to have alpha: that frame is asked for whole too,
    // as one with alpha is composed over the whole screen.
    fakes.videos.frameWidth = 3840;
    fakes.videos.frameHeight = 2160;
    fakes.videos.opaqueFrames = false;
    fakes.videos.requestedRegions.clear();
    {
        FinalRenderSession session(video(0), package(), fakes.resources(), OutputSize{8, 8}, {});
        ASSERT_FALSE(fakes.videos.requestedRegions.empty());
        EXPECT_EQ(fakes.videos.requestedRegions.back(), (std::array{0, 0, 0, 0}));
    }
    fakes.assembly.screenInstalls.clear();
    fakes.videos.opaqueFrames = true;
    fakes.videos.toldShape.reset();
    using Install = std::pair<std::string, std::pair<int, int>>;
    fakes.assembly.placedInstalls.clear();
    {
        FinalRenderSession blurred(video(4), package(), fakes.resources(), OutputSize{8, 8}, {});
        EXPECT_EQ(fakes.assembly.screenInstalls, (std::vector<Install>{{"primary", {945, 2048}}}));
    }
    EXPECT_TRUE(fakes.assembly.placedInstalls.empty());
    // Fitted, the landscape recording leaves bars above and below: it lies on black.
    fakes.assembly.screenInstalls.clear();
    {
        FinalRenderSession fitted(video(0, SceneBackgroundMediaContentMode::fit), package(),
                                  fakes.resources(), OutputSize{8, 8}, {});
        ASSERT_EQ(fakes.assembly.placedInstalls.size(), 1u);
        const auto& shown = fakes.assembly.placedInstalls.front();
        EXPECT_NEAR(shown.placement.left, 0, 1e-9);
        EXPECT_NEAR(shown.placement.width, 1, 1e-9);
        EXPECT_LT(shown.placement.height, 0.5);
        EXPECT_EQ(shown.backing, engine::Color::black());
    }
    // A frame not known to be opaque is composed on black: placed as it is, the colour of its
    // clear pixels would fringe its edges.
    fakes.videos.opaqueFrames = false;
    fakes.assembly.placedInstalls.clear();
    fakes.assembly.screenInstalls.clear();
    {
        FinalRenderSession unknown(video(0), package(), fakes.resources(), OutputSize{8, 8}, {});
        EXPECT_EQ(fakes.assembly.screenInstalls, (std::vector<Install>{{"primary", {945, 2048}}}));
    }
    EXPECT_TRUE(fakes.assembly.placedInstalls.empty());
}

// With a video on each of two devices, both devices' frames are decoded side by side for each
// frame, each once (not again when installed), and each goes to its own screen; a frame that
// fails to decode fails the frame, and the session stays usable.
TEST_F(ScreenMedia, EveryDevicesVideoFrameIsDecodedOncePerFrame) {
    auto doc = testing::documentWithColor(0, 0, 0, 1, false);
    std::vector<scene::SceneDeviceInstance> phones;
    for (const std::string name : {"primary", "second"}) {
        scene::SceneDeviceInstance phone;
        phone.id = "device_" + name;
        phone.deviceID = "mirel.phone.standard";
        phone.transform.position.x = name == "primary" ? -0.1 : 0.1;
        auto record = testing::assetRecord("asset_" + name, SceneBackgroundMediaKind::video,
                                           SceneProjectMediaDestination::screen, "mp4");
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = record.importedSettings;
        phone.screenPresentations["primary"] = presentation;
        phone.screenContent["primary"] = record.id;
        record.screenTarget =
            scene::SceneDeviceScreenTarget{phone.id, phone.deviceID, "primary", presentation};
        doc.assets.push_back(record.storageValue());
        phones.push_back(phone);
    }
    doc = scene::SceneDeviceProjection::applying(phones, doc);
    fakes.videos.opaqueFrames = true;
    fakes.videos.frameWidth = 1080;
    fakes.videos.frameHeight = 1920;
    FinalRenderSession session(doc, package(), fakes.resources(), OutputSize{8, 8}, {});
    for (const double time : {1.0, 1.5}) {
        fakes.videos.requestedTimes.clear();
        fakes.assembly.placedInstalls.clear();
        session.image(time, false, {});
        EXPECT_EQ(fakes.videos.requestedTimes, (std::vector<double>{time, time}));
        ASSERT_EQ(fakes.assembly.placedInstalls.size(), 2u);
    }
    fakes.videos.decodingFails = true;
    EXPECT_THROW(session.image(2, false, {}), scene::ProjectOperationFailure);
    fakes.videos.decodingFails = false;
    fakes.assembly.placedInstalls.clear();
    EXPECT_NO_THROW(session.image(2, false, {}));
    EXPECT_EQ(fakes.assembly.placedInstalls.size(), 2u);
}

// A device with a video screen and a picture screen: decoding its frames ahead of installing
// them leaves the picture's scroll to the picture screen, which is composed again when it
// scrolls, and the video's frame is decoded once.
TEST_F(ScreenMedia, APictureScreenBesideAVideoScrollsWhenFramesAreDecodedAhead) {
    auto doc = testing::documentWithColor(0, 0, 0, 1, false);
    scene::SceneDeviceInstance phone;
    phone.id = "device_primary";
    phone.deviceID = "mirel.phone.standard";
    const struct {
        const char* slot;
        const char* assetID;
        SceneBackgroundMediaKind kind;
        const char* extension;
    } screens[] = {{"primary", "asset_clip", SceneBackgroundMediaKind::video, "mp4"},
                   {"secondary", "asset_shot", SceneBackgroundMediaKind::image, "png"}};
    for (const auto& screen : screens) {
        auto record = testing::assetRecord(screen.assetID, screen.kind,
                                           SceneProjectMediaDestination::screen, screen.extension);
        record.importedSettings.presentation.scale = 2;  // taller than the screen: it scrolls
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = record.importedSettings;
        phone.screenPresentations[screen.slot] = presentation;
        phone.screenContent[screen.slot] = screen.assetID;
        record.screenTarget =
            scene::SceneDeviceScreenTarget{phone.id, phone.deviceID, screen.slot, presentation};
        doc.assets.push_back(record.storageValue());
    }
    auto descriptor = fakes.assembly.resolveModel(phone.deviceID, {});
    auto second = descriptor.screenSurfaces.front();
    second.id = "secondary";
    descriptor.screenSurfaces.push_back(second);
    FinalDeviceScreenState state(phone,
                                 fakes.assembly.makeScreenInstallation(
                                     fakes.assembly.loadDevice(descriptor, {}), descriptor),
                                 doc, package());
    ASSERT_EQ(state.sources().size(), 2u);
    auto resources = fakes.resources();
    state.installInitial(resources, {}, {});
    fakes.assembly.screenInstalls.clear();
    fakes.videos.requestedTimes.clear();
    const FinalDeviceScreenState::ProgressMap scrolled{{"secondary", 1.0}};
    state.prepareVideos(1, resources, scrolled, {});
    state.updateImages(resources, scrolled, {});
    state.updateVideos(1, resources, scrolled, {});
    EXPECT_EQ(
        std::count_if(fakes.assembly.screenInstalls.begin(), fakes.assembly.screenInstalls.end(),
                      [](const auto& install) { return install.first == "secondary"; }),
        1);
    EXPECT_EQ(fakes.videos.requestedTimes, (std::vector<double>{1}));
}

TEST_F(ScreenMedia, ColourIsTheCatalogsAndOnlyWhenNamed) {
    FinalRenderSession plain(document(), package(), fakes.resources(), OutputSize{8, 8}, {});
    FinalRenderSession coloured(document([](auto& phone, auto&) { phone.colorID = "sage"; }),
                                package(), fakes.resources(), OutputSize{8, 8}, {});
    EXPECT_EQ(fakes.assembly.colors,
              (std::vector<std::optional<std::string>>{std::nullopt, "sage"}));
}

TEST(FinalDeviceScreenState, VideoScreenSourceTimesFollowTrimAndPlayback) {
    FinalDeviceScreenState::Source source;
    source.media.reference.kind = SceneBackgroundMediaKind::video;
    source.media.videoPlayback = scene::SceneBackgroundVideoPlayback{true, 1, 0};
    const scene::SceneVideoPlaybackSourceRange range{2, 5};
    EXPECT_DOUBLE_EQ(FinalDeviceScreenState::videoSourceTime(8, source, range), 4);
    EXPECT_DOUBLE_EQ(FinalDeviceScreenState::videoSourceTime(0.5, source, range), 2);
    source.media.videoPlayback->loops = false;
    EXPECT_DOUBLE_EQ(FinalDeviceScreenState::videoSourceTime(8, source, range), 7 - 1.0 / 600);
    source.presentation.videoTrim = scene::SceneVideoTrimRange{1, 2};
    EXPECT_DOUBLE_EQ(FinalDeviceScreenState::videoSourceTime(8, source, range), 4 - 1.0 / 600);
}

TEST(FinalMediaReader, DecodesBelowThePixelCapAndOnlyInsideThePackage) {
    mirel::testing::TemporaryDirectory directory;
    writePNG(directory.path() / "Assets/big.png", 400, 200, QColor(200, 10, 10));
    const auto capped =
        FinalMediaReader::readImage({directory.path(), "Assets/big.png"}, {}, 20000);
    ASSERT_TRUE(capped);
    EXPECT_EQ(std::pair(capped->width, capped->height), std::pair(200, 100));
    EXPECT_EQ(capped->bytes.at(0), 200);
    const auto full = FinalMediaReader::readImage({directory.path(), "Assets/big.png"}, {});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 400);

    std::filesystem::create_symlink(directory.path() / "Assets/big.png",
                                    directory.path() / "Assets/link.png");
    EXPECT_FALSE(FinalMediaReader::readImage({directory.path(), "Assets/link.png"}, {}));
    EXPECT_FALSE(
        FinalMediaReader::readImage({directory.path() / "Assets", "../Assets/big.png"}, {}));
    std::filesystem::create_directories(directory.path() / "Assets/folder.png");
    EXPECT_FALSE(FinalMediaReader::readImage({directory.path(), "Assets/folder.png"}, {}));
}

}  // namespace
}  // namespace mirel::render
