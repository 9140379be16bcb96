/*
 * Runs the environment controller against an engine scene and checks which lighting is installed
 * at each stage. The fixture writes a small picture to a temporary folder, and a preset source
 * hands out its path, so preset loads read a file on disk. A call to update may change the scene
 * at once or queue work on a scheduler that the tests step by hand; between steps they look at the
 * scene and at isCurrentContentSettled. A counter fed by renderStateDidChange shows which requests
 * report an end and which are dropped as stale.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "Canvas/Background/ManualWorkScheduler.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

using scene::SceneEnvironmentMode;
using scene::SceneEnvironmentSettings;

// Knows the single id "studio" and answers nullopt for others. Tests ask for "missing" to make a
// load fail without touching the disk.
class Presets : public scene::EnvironmentPresetDescriptorProviding {
public:
    std::optional<scene::EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view id, std::stop_token) override {
        if (id != "studio") {
            return std::nullopt;
        }
        scene::EnvironmentPresetAssetDescriptor descriptor;
        descriptor.environmentURL = file;
        return descriptor;
    }
    // Read when a load asks for the preset, not when the controller is built, so it has to be set
    // before the scheduler runs that load.
    std::filesystem::path file;
};

class WorkspaceSceneEnvironmentControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        presets_.file = folder_.path() / "studio" / "environment.png";
        // QImage::save does not create folders, so the parent must exist first.
        std::filesystem::create_directories(presets_.file.parent_path());
        // The width of 8 differs from the preview raster (16) and the full raster (32), so the
        // width of the installed image alone tells which source it came from.
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(QColor(200, 100, 50));
        // A fatal failure here makes googletest skip the test body, so no test runs without its
        // picture.
        ASSERT_TRUE(image.save(QString::fromStdString(presets_.file.string()), "PNG"));
        controller_ = makeController({32, 16});
        controller_->renderStateDidChange = [this] { ++completions_; };
    }

    // Builds a controller from two resolvers over the same presets: one renders gradients at the
    // given full size, the other at 16 by 8 for the preview. Tests pass another full size to make
    // only the full render fail.
    std::unique_ptr<WorkspaceSceneEnvironmentController> makeController(WorkspaceSceneSize full) {
        return std::make_unique<WorkspaceSceneEnvironmentController>(
            std::make_shared<WorkspaceSceneEnvironmentContentResolver>(
                presets_, std::make_unique<WorkspaceSceneEnvironmentImageLoader>(), full, 8),
            std::make_shared<WorkspaceSceneEnvironmentContentResolver>(
                presets_, std::make_unique<WorkspaceSceneEnvironmentImageLoader>(),
                WorkspaceSceneSize{16, 8}, 180),
            scheduler_);
    }

    // Leaves the reflection probe setting at its default. Several tests expect a probe node
    // without switching it on, so they depend on that default being enabled.
    static SceneEnvironmentSettings preset() {
        SceneEnvironmentSettings settings;
        settings.mode = SceneEnvironmentMode::environmentPreset;
        settings.presetID = "studio";
        return settings;
    }
    // The start colour changes with red while the end stays blue, so two different values make two
    // different requests. Setting the end equal to the start turns the result into a flat colour.
    static SceneEnvironmentSettings gradient(double red) {
        SceneEnvironmentSettings settings;
        settings.mode = SceneEnvironmentMode::linear;
        settings.linear.startColor = {red, 0, 0, 1};
        settings.linear.endColor = {0, 0, 1, 1};
        return settings;
    }
    // Gives 0 when no lighting image is installed, so a comparison fails cleanly instead of
    // dereferencing null.
    int lightingWidth() const {
        return scene_.lightingEnvironment.image ? scene_.lightingEnvironment.image->width() : 0;
    }

    mirel::testing::TemporaryDirectory folder_;
    Presets presets_;
    ManualWorkScheduler scheduler_;
    engine::Scene scene_;
    // Declared after the folder, presets, scheduler and scene, so it is destroyed before them.
    std::unique_ptr<WorkspaceSceneEnvironmentController> controller_;
    int completions_ = 0;
};

TEST_F(WorkspaceSceneEnvironmentControllerTest, RepeatedSettingsStartOneRequest) {
    controller_->update(scene_, preset(), std::nullopt, false);
    // Nothing has run yet, so the second call has to recognise the request still pending rather
    // than compare with installed content.
    controller_->update(scene_, preset(), std::nullopt, false);
    EXPECT_EQ(scheduler_.background.size(), 1u);
    EXPECT_FALSE(controller_->isCurrentContentSettled());
    scheduler_.drain();
    EXPECT_TRUE(controller_->isCurrentContentSettled());
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::equirectangular);
    // A preset picture keeps its own width of 8; it is not scaled to either raster size.
    EXPECT_EQ(lightingWidth(), 8);
    EXPECT_TRUE(scene_.defaultLightingEnabled);
    // The false limits the search to direct children of the root, which is where the probe
    // belongs.
    const engine::Node* probe = scene_.root().childNode("reflection probe", false);
    ASSERT_NE(probe, nullptr);
    // Compares pointers: the probe shares the image object with the lighting and holds no copy.
    EXPECT_EQ(probe->reflectionProbe->environment.image, scene_.lightingEnvironment.image);
    // Asking again for installed content changes nothing and is settled at once.
    controller_->update(scene_, preset(), std::nullopt, false);
    EXPECT_TRUE(scheduler_.background.empty());
    EXPECT_TRUE(controller_->isCurrentContentSettled());
}

// A renderer that needs the installed picture's pixels again and finds its file gone reports it,
// once per file; the file put back, or other lighting installed, clears it. Nothing is reported
// while it reads.
TEST_F(WorkspaceSceneEnvironmentControllerTest, APictureThatCanNoLongerBeReadIsTold) {
    // Counts changes in both directions, a report appearing and a report going. The first part
    // therefore reaches 4: file lost, file back, file lost again, gradient installed.
    int told = 0;
    controller_->unreadableLightingFileChanged = [&] { ++told; };
    controller_->update(scene_, preset(), std::nullopt, false);
    scheduler_.drain();
    // Holding the image here keeps it alive after the scene takes other lighting, so the last step
    // can still ask it for pixels.
    const std::shared_ptr<engine::Image> image = scene_.lightingEnvironment.image;
    ASSERT_TRUE(image);
    const std::uint64_t version = image->version();
    // With the pixels released, the image has to go back to its file on the next request. Without
    // this step, moving the file would have no effect to observe.
    ASSERT_TRUE(image->releasePrefilteredPixels(version));
    EXPECT_TRUE(image->remadePixels(version).data);
    scheduler_.drain();
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(controller_->unreadableLightingFile());

    const std::filesystem::path kept = folder_.path() / "kept.png";
    std::filesystem::rename(presets_.file, kept);
    EXPECT_FALSE(image->remadePixels(version).data);
    // The second failure on the same file must not raise the count again.
    EXPECT_FALSE(image->remadePixels(version).data);
    scheduler_.drain();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(controller_->unreadableLightingFile(), presets_.file);
    // Put back, it lights again and the report goes.
    std::filesystem::rename(kept, presets_.file);
    EXPECT_TRUE(image->remadePixels(version).data);
    scheduler_.drain();
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(controller_->unreadableLightingFile());
    std::filesystem::remove(presets_.file);
    EXPECT_FALSE(image->remadePixels(version).data);
    scheduler_.drain();
    EXPECT_EQ(told, 3);

    // The file is still gone at this point, but a gradient needs no file, so installing it ends
    // the report.
    controller_->update(scene_, gradient(1), std::nullopt, false);
    scheduler_.drain();
    EXPECT_EQ(told, 4);
    EXPECT_FALSE(controller_->unreadableLightingFile());
    // Lighting by a flat colour, or a reset, no longer uses the picture either.
    for (const bool resets : {false, true}) {
        controller_->update(scene_, preset(), std::nullopt, false);
        scheduler_.drain();
        // Taken after the load has run, so the difference of 2 below is one report set and one
        // cleared.
        const int before = told;
        // The file was removed before the loop and is not put back, so this read fails in both
        // passes.
        EXPECT_FALSE(scene_.lightingEnvironment.image->remadePixels(version).data);
        scheduler_.drain();
        ASSERT_EQ(controller_->unreadableLightingFile(), presets_.file);
        if (resets) {
            controller_->reset();
        } else {
            // Equal ends make this a flat colour, which is installed inside update. That is why
            // the checks below need no drain.
            SceneEnvironmentSettings flat = gradient(0);
            flat.linear.endColor = flat.linear.startColor;
            controller_->update(scene_, flat, std::nullopt, false);
            ASSERT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::color);
        }
        EXPECT_FALSE(controller_->unreadableLightingFile()) << resets;
        EXPECT_EQ(told, before + 2) << resets;
    }
    // A report that comes after its controller is gone reaches nothing.
    const int before = told;
    // This destroys the controller through its unique_ptr, unlike the call with an arrow in the
    // loop, which resets a controller that lives on.
    controller_.reset();
    EXPECT_FALSE(image->remadePixels(version).data);
    scheduler_.drain();
    EXPECT_EQ(told, before);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, GradientsShowAPreviewThenTheFullImage) {
    controller_->update(scene_, gradient(1), std::nullopt, false);
    // Runs only what is due now. The full render sits behind a delay and is left for drain, which
    // makes the preview stage visible.
    scheduler_.runReady();
    EXPECT_EQ(lightingWidth(), 16);  // the preview
    EXPECT_FALSE(controller_->isCurrentContentSettled());
    scheduler_.drain();
    EXPECT_EQ(lightingWidth(), 32);
    EXPECT_TRUE(controller_->isCurrentContentSettled());
    // Installing the preview does not count as a completion; only the end of the whole request
    // does.
    EXPECT_EQ(completions_, 1);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, AQuickSecondChangeCancelsTheFirstDuringItsWait) {
    controller_->update(scene_, gradient(1), std::nullopt, false);
    scheduler_.runReady();  // first preview installed, its full render waiting
    controller_->update(scene_, gradient(0.5), std::nullopt, false);
    // Runs whatever is left of both requests. Only the second may install an image or count as
    // completed.
    scheduler_.drain();
    EXPECT_EQ(completions_, 1);  // the first request's failure report was stale
    EXPECT_TRUE(controller_->isCurrentContentSettled());
    const auto data = scene_.lightingEnvironment.image->snapshot().data;
    EXPECT_EQ(data->width, 32);
    // 0.5 * 255 is 127.5, so 128 within 1. Had the first gradient won, this byte would be near
    // 255.
    EXPECT_NEAR(data->bytes[0], 128, 1);  // the second gradient's start colour at the left
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, FlatColoursInstallAtOnceAndMakeLoadsStale) {
    // Queued but not run, so this load is still outstanding when the flat colour replaces it.
    controller_->update(scene_, preset(), std::nullopt, false);
    auto flat = gradient(0.2);
    flat.linear.endColor = flat.linear.startColor;
    controller_->update(scene_, flat, std::nullopt, false);
    EXPECT_TRUE(controller_->isCurrentContentSettled());
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::color);
    // Gives the outdated load its chance to run; the colour must still be there afterwards.
    scheduler_.drain();
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::color);
    // Neither counts: the colour was installed within update, and the preset load had gone stale.
    EXPECT_EQ(completions_, 0);
    // The probe reflects the colour as a picture.
    const engine::Node* probe = scene_.root().childNode("reflection probe", false);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->reflectionProbe->environment.source,
              engine::EnvironmentSource::equirectangular);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, TransparentLightsNothingButFeedsTheProbe) {
    auto transparent = preset();
    // The preset id stays "studio", so there is still a picture to load. It goes to the probe
    // alone, as the width of 8 below shows.
    transparent.mode = SceneEnvironmentMode::transparent;
    controller_->update(scene_, transparent, std::nullopt, false);
    scheduler_.drain();
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::none);
    const engine::Node* probe = scene_.root().childNode("reflection probe", false);
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(probe->reflectionProbe->environment.image);
    EXPECT_EQ(probe->reflectionProbe->environment.image->width(), 8);

    // With the probe off nothing uses the picture any more, and the node itself has to go, not
    // just its contents.
    transparent.reflectionProbeEnabled = false;
    controller_->update(scene_, transparent, std::nullopt, false);
    scheduler_.drain();
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::none);
    EXPECT_EQ(scene_.root().childNode("reflection probe", false), nullptr);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, OverriddenLightingIsLeftToTheBackground) {
    const auto sky = engine::LightingEnvironment::ofColor(engine::Color::white(), 2);
    // Set straight on the scene, so it is not lighting the controller installed. Comparing the
    // whole value later catches a change to any part of it.
    scene_.lightingEnvironment = sky;
    controller_->update(scene_, preset(), std::nullopt, true);
    scheduler_.drain();
    // The request ends as settled even though its lighting was withheld.
    EXPECT_TRUE(controller_->isCurrentContentSettled());
    EXPECT_EQ(scene_.lightingEnvironment, sky);

    // A failed load clears the scene's lighting only while it holds the controller's own.
    auto missing = preset();
    missing.presetID = "missing";
    controller_->update(scene_, missing, std::nullopt, true);
    scheduler_.drain();
    EXPECT_EQ(scene_.lightingEnvironment, sky);
    EXPECT_TRUE(controller_->isCurrentContentSettled());
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, AFailedFullLoadKeepsTheGradientPreview) {
    // A full raster of nothing cannot render, while the preview can.
    auto controller = makeController({0, 0});
    controller->update(scene_, gradient(1), std::nullopt, false);
    scheduler_.drain();
    // A failed full render still ends the request; otherwise a caller waiting for settled content
    // would wait forever.
    EXPECT_TRUE(controller->isCurrentContentSettled());
    EXPECT_EQ(lightingWidth(), 16);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, AFailedLoadWithoutPreviewClearsTheLighting) {
    controller_->update(scene_, preset(), std::nullopt, false);
    scheduler_.drain();
    auto missing = preset();
    missing.presetID = "missing";
    controller_->update(scene_, missing, std::nullopt, false);
    // The old lighting stays while the new content loads.
    EXPECT_EQ(lightingWidth(), 8);
    scheduler_.drain();
    EXPECT_TRUE(controller_->isCurrentContentSettled());
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::none);
    // One for the load that succeeded and one for the load that failed, so a failure is reported
    // as an end too.
    EXPECT_EQ(completions_, 2);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, AnotherSceneResetsTheOldOne) {
    controller_->update(scene_, preset(), std::nullopt, false);
    scheduler_.drain();
    // Added by hand so that the reset has a node of this name to remove from the old scene.
    scene_.root().addChild(engine::Node::make("Mirel Simple Lighting"));
    engine::Scene other;
    controller_->update(other, preset(), std::nullopt, false);
    // Checked before any drain: the old scene is cleaned up inside update itself, not by the
    // queued load for the new scene.
    EXPECT_EQ(scene_.lightingEnvironment.source, engine::EnvironmentSource::none);
    EXPECT_EQ(scene_.root().childNode("reflection probe", false), nullptr);
    EXPECT_EQ(scene_.root().childNode("Mirel Simple Lighting", true), nullptr);
    EXPECT_FALSE(scene_.defaultLightingEnabled);
    scheduler_.drain();
    EXPECT_EQ(other.lightingEnvironment.source, engine::EnvironmentSource::equirectangular);
}

TEST_F(WorkspaceSceneEnvironmentControllerTest, TasksOfADestroyedControllerDoNothing) {
    controller_->update(scene_, preset(), std::nullopt, false);
    // The load is still queued here, so drain runs a task whose controller no longer exists.
    controller_.reset();
    scheduler_.drain();
    EXPECT_EQ(completions_, 0);
}

// A load still queued when the controller and everyone else let the presets go reads presets
// that are still there: the load owns them.
TEST_F(WorkspaceSceneEnvironmentControllerTest, ALoadOutlivingItsControllerOwnsThePresets) {
    // A separate shared instance is needed because the fixture's presets_ lives as long as the
    // test and could not show who keeps it alive.
    auto presets = std::make_shared<Presets>();
    presets->file = presets_.file;
    // A weak pointer observes the lifetime without extending it. After the move below the test
    // holds no owning pointer.
    std::weak_ptr<Presets> watched = presets;
    auto controller =
        std::make_unique<WorkspaceSceneEnvironmentController>(std::move(presets), scheduler_);
    controller->update(scene_, preset(), std::nullopt, false);
    // Without a queued load the check after the reset would have nothing to hold the presets.
    ASSERT_EQ(scheduler_.background.size(), 1u);
    controller.reset();
    EXPECT_FALSE(watched.expired());  // held by the queued load
    scheduler_.drain();
    EXPECT_TRUE(watched.expired());  // and let go with it
}

}  // namespace
}  // namespace mirel::canvas
