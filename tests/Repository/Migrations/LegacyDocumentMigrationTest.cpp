/*
 * Checks that old camera animations and blank canvases are recognised by their exact legacy form
 * and rewritten once. The first tests call the migration rules directly on clips built here, then
 * change one detail at a time to find where recognition ends. The last tests store whole projects
 * in a temporary library and open them through FileProjectRepository, which must save the migrated
 * document with its revision raised by one. A migrated clip or document must not match again, or
 * every opening would change the project.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/RequestReceipt.h"
#include "Mirel/Repository/Migrations/LegacyDocumentMigrationRules.h"
#include "Mirel/Repository/Migrations/LegacyGalleryCameraAnimationMigration.h"
#include "Mirel/Repository/Migrations/LegacyGalleryCameraReferenceLoader.h"
#include "Mirel/Repository/Migrations/LegacyResourceCameraAnimationMigration.h"
#include "Mirel/Repository/Migrations/LegacyZeroDurationPhoneSeedMigration.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::SceneCameraAnimationClip;
using scene::SceneCameraMotionKeyframe;
using scene::SceneCameraSettings;
using scene::SceneDocument;
using scene::SceneMotionTiming;
using testing::RepositoryTestLibrary;

// Starts from the workspace default, so two cameras built here differ only in the values passed
// in.
SceneCameraSettings camera(const std::string& id, const std::string& name, double distance,
                           double orbitY = 0) {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    settings.id = id;
    settings.name = name;
    settings.rig.pivot = {0, 0, 0};
    settings.rig.cameraLocalPosition = {0, 0, distance};
    settings.rig.orbitRotationDegrees = {0, orbitY, 0};
    return settings;
}

SceneCameraMotionKeyframe keyframe(double time, const SceneCameraSettings& settings,
                                   SceneMotionTiming timing) {
    return {time, settings, {}, timing};
}

// The legacy resource animation of "imac-24": a hold from 0.87012987012987 to the end.
SceneCameraAnimationClip legacyResourceClip(const std::string& device = "imac-24") {
    // Identifiers are derived from the device name, so a clip for another device differs from this
    // one in nothing else. Keyframe times are fractions of the clip's length: 0.87012987012987 of
    // 7.7 s is about 6.7 s.
    SceneCameraAnimationClip clip;
    clip.id = "resource-camera-animation." + device;
    clip.targetCameraID = "resource-camera." + device;
    clip.name = "Original Camera Animation";
    clip.startTime = 0;
    clip.endTime = 7.7;
    clip.startState = camera(clip.targetCameraID, "Original Camera", 3);
    clip.endState = camera(clip.targetCameraID, "Original Camera", 4, 30);
    clip.motionPayload.schemaVersion = 3;
    clip.motionPayload.timing = SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
    clip.motionPayload.rotationInterpolation =
        scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    // The camera at the second keyframe is close to the end state but not equal to it (distance
    // 3.9 against 4, orbit 29 against 30). This lets the test tell which of the two the migrated
    // clip ends on.
    clip.motionPayload.keyframes = std::vector<SceneCameraMotionKeyframe>{
        keyframe(0.5, camera(clip.targetCameraID, "Original Camera", 3.5, 10),
                 SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1)),
        keyframe(0.87012987012987, camera(clip.targetCameraID, "Original Camera", 3.9, 29),
                 SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1)),
        keyframe(1, clip.endState, SceneMotionTiming::linear()),
    };
    return clip;
}

TEST(LegacyDocumentMigrationRulesTest, TolerancesAreExact) {
    using namespace LegacyDocumentMigrationRules;
    // The two values differ from 1 by 0.0000009 and 0.0000011, one on each side of a tolerance of
    // 0.000001.
    EXPECT_TRUE(near(1, 1.0000009));
    EXPECT_FALSE(near(1, 1.0000011));
    // NaN is near nothing, not even itself, so a damaged number cannot match a legacy value.
    EXPECT_FALSE(near(std::nan(""), std::nan("")));
    // Orientation is compared and not the raw angles, so a full turn equals no turn. A difference
    // of 0.01 degrees still passes, while 0.02 does not.
    EXPECT_TRUE(sameOrientation({0, 360, 0}, {0, 0, 0}));
    EXPECT_TRUE(sameOrientation({0, 0.01, 0}, {0, 0, 0}));
    EXPECT_FALSE(sameOrientation({0, 0.02, 0}, {0, 0, 0}));
    EXPECT_TRUE(isMirelDefault(SceneMotionTiming::cubicBezier(0.25, 0.1000009, 0.25, 1)));
    EXPECT_FALSE(isMirelDefault(SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 0.99999)));
    EXPECT_FALSE(isMirelDefault(SceneMotionTiming::linear()));
}

TEST(LegacyResourceCameraAnimationMigrationTest, CutsTheTerminalHold) {
    const SceneCameraAnimationClip legacy = legacyResourceClip();
    const auto replaced =
        LegacyResourceCameraAnimationMigration::genericTerminalHoldReplacement(legacy);
    ASSERT_TRUE(replaced);
    // The clip now ends where the hold began, at about 6.7 s instead of 7.7 s.
    EXPECT_DOUBLE_EQ(replaced->endTime, 0.87012987012987 * 7.7);
    const auto& keyframes = *replaced->motionPayload.keyframes;
    ASSERT_EQ(keyframes.size(), 2u);
    // Fractions are stretched to the shorter clip so that the moment stays the same: 0.5 of 7.7 s
    // and 0.5746 of 6.7 s are both 3.85 s.
    EXPECT_DOUBLE_EQ(keyframes[0].relativeTime, 0.5 / 0.87012987012987);
    EXPECT_EQ(keyframes[1].relativeTime, 1);
    // The final keyframe shows the clip's end state and not the slightly different camera of the
    // old second keyframe. It does keep that keyframe's easing, because the linear timing belonged
    // to the hold that was cut.
    EXPECT_EQ(keyframes[1].settings, legacy.endState);
    EXPECT_EQ(keyframes[1].timing, SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1));
    EXPECT_EQ(replaced->startState, legacy.startState);
    // A migrated clip is not recognised again.
    EXPECT_FALSE(LegacyResourceCameraAnimationMigration::genericTerminalHoldReplacement(*replaced));
}

TEST(LegacyResourceCameraAnimationMigrationTest, LeavesClipsJustOutsideTheLegacyForm) {
    struct Case {
        const char* name;
        std::function<void(SceneCameraAnimationClip&)> change;
        bool recognised;
    };
    // Each case changes a single detail, so a wrong answer points to one condition. The first
    // shows that a tiny rounding difference is still accepted, and the others must leave the clip
    // alone.
    const std::vector<Case> cases = {
        {"hold start within tolerance",
         [](auto& clip) { (*clip.motionPayload.keyframes)[1].relativeTime += 0.0000009; }, true},
        {"hold start off by 0.00001",
         [](auto& clip) { (*clip.motionPayload.keyframes)[1].relativeTime += 0.00001; }, false},
        {"last keyframe eased",
         [](auto& clip) {
             (*clip.motionPayload.keyframes)[2].timing =
                 SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
         },
         false},
        {"source preset", [](auto& clip) { clip.sourcePresetID = "preset"; }, false},
        {"other name", [](auto& clip) { clip.name = "Camera Animation"; }, false},
        {"shortest arc",
         [](auto& clip) {
             // The legacy form includes authored Euler turns, so the same keyframes with another
             // rotation interpolation are not a match.
             clip.motionPayload.rotationInterpolation =
                 scene::SceneCameraRotationInterpolation::shortestQuaternion;
         },
         false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new clip for each case keeps one change from leaking into the next.
        SceneCameraAnimationClip clip = legacyResourceClip();
        testCase.change(clip);
        EXPECT_EQ(LegacyResourceCameraAnimationMigration::genericTerminalHoldReplacement(clip)
                      .has_value(),
                  testCase.recognised);
    }
    // The shape is identical and only the device in the identifiers differs, so the shape alone is
    // not enough for a match.
    EXPECT_FALSE(LegacyResourceCameraAnimationMigration::genericTerminalHoldReplacement(
        legacyResourceClip("imac-27")));
}

// Builds an animation that hardly moves: the camera distance changes by less than a billionth and
// the orbit by about 0.0003 degrees. The keyframes lie at 1.0 s and about 3.867 s of the 4.4 s,
// followed by a hold to the end.
SceneCameraAnimationClip legacyPhoneSeedClip() {
    const std::string device = "pixel-4a";
    SceneCameraAnimationClip clip;
    clip.id = "resource-camera-animation." + device;
    clip.targetCameraID = "resource-camera." + device;
    clip.name = "Original Camera Animation";
    clip.endTime = 4.4;
    auto start = camera(clip.targetCameraID, "Original Camera", 2.9642072677612306);
    start.fieldOfViewDegrees = 31.890790939331055;
    // Replaces the workspace defaults for clipping and image adjustments with value-initialised
    // ones, as the match depends on exact camera settings.
    start.clipping = {};
    start.imageAdjustments = {};
    start.lensEffects = SceneCameraSettings::LensEffects::neutral();
    // Copied once the shared settings are complete, so start and end differ only in the values
    // assigned below. Each focus distance equals the camera distance of its own state.
    auto end = start;
    start.lensEffects.focusBlur.focusDistance = 2.9642072677612306;
    end.rig.cameraLocalPosition.z = 2.964207267797446;
    end.rig.orbitRotationDegrees.y = 0.0002832254676610458;
    end.lensEffects.focusBlur.focusDistance = 2.964207267797446;
    clip.startState = start;
    clip.endState = end;
    clip.motionPayload.schemaVersion = 3;
    clip.motionPayload.timing = SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
    clip.motionPayload.rotationInterpolation =
        scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    clip.motionPayload.keyframes = std::vector<SceneCameraMotionKeyframe>{
        keyframe(0.22727272727272727, start, SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1)),
        keyframe(0.8787878787878787, end, SceneMotionTiming::cubicBezier(0.25, 0.1, 0.25, 1)),
        keyframe(1, end, SceneMotionTiming::linear()),
    };
    return clip;
}

TEST(LegacyZeroDurationPhoneSeedMigrationTest, RecognisesOnlyTheExactSeedAnimation) {
    const auto replaced = LegacyZeroDurationPhoneSeedMigration::replacement(legacyPhoneSeedClip());
    ASSERT_TRUE(replaced);
    // This is the time between the first two keyframes: 0.8788 x 4.4 - 0.2273 x 4.4, or about
    // 3.867 - 1.0. The lead-in and the final hold are both dropped.
    EXPECT_DOUBLE_EQ(replaced->endTime, 2.8666666666666663);
    // The result is a plain start-to-end clip without keyframes. Its single easing curve is the
    // one that the second keyframe carried.
    EXPECT_EQ(replaced->motionPayload.schemaVersion, 2);
    EXPECT_EQ(replaced->motionPayload.timing, SceneMotionTiming::cubicBezier(0.25, 0.1, 0.25, 1));
    EXPECT_FALSE(replaced->motionPayload.keyframes);
    // The replacement no longer has the seed's form, so running the migration again does nothing.
    EXPECT_FALSE(LegacyZeroDurationPhoneSeedMigration::replacement(*replaced));

    // Each change breaks one part of the match, some by as little as 0.00001. The list covers
    // length, keyframe time, field of view, focus distance, label position and the device in the
    // identifier.
    const std::vector<std::function<void(SceneCameraAnimationClip&)>> outside = {
        [](auto& clip) { clip.endTime = 4.40001; },
        [](auto& clip) { (*clip.motionPayload.keyframes)[1].relativeTime = 0.8788; },
        [](auto& clip) {
            (*clip.motionPayload.keyframes)[0].settings.fieldOfViewDegrees += 0.00001;
        },
        [](auto& clip) {
            (*clip.motionPayload.keyframes)[1].settings.lensEffects.focusBlur.focusDistance = 3;
        },
        [](auto& clip) { (*clip.motionPayload.keyframes)[0].labelsPosition.z = 0; },
        [](auto& clip) { clip.id = "resource-camera-animation.iphone-12"; },
    };
    for (std::size_t index = 0; index < outside.size(); ++index) {
        // The cases have no names, so the index is what identifies a failing one.
        SCOPED_TRACE(index);
        SceneCameraAnimationClip clip = legacyPhoneSeedClip();
        outside[index](clip);
        EXPECT_FALSE(LegacyZeroDurationPhoneSeedMigration::replacement(clip));
    }
}

TEST(LegacyGalleryCameraAnimationMigrationTest, RecognisesTheLegacyTemplateCamera) {
    const SceneCameraSettings reference = camera("camera_template", "Original Camera", 2.5, 20);
    SceneCameraSettings legacy = reference;
    // The legacy distance is a fixed value that does not depend on the reference, whose own
    // distance is 2.5. The other settings are copied from the reference and have to agree with it.
    legacy.rig.cameraLocalPosition = {0, 0, 3.052000045776367};
    EXPECT_TRUE(LegacyGalleryCameraAnimationMigration::matchesLegacyBase(legacy, reference));
    // 380 degrees is 20 degrees plus a full turn, so the orientation is unchanged.
    legacy.rig.orbitRotationDegrees.y = 380;
    EXPECT_TRUE(LegacyGalleryCameraAnimationMigration::matchesLegacyBase(legacy, reference));
    // Off by 0.02 degrees, which is more than the orientation tolerance allows.
    legacy.rig.orbitRotationDegrees.y = 20.02;
    EXPECT_FALSE(LegacyGalleryCameraAnimationMigration::matchesLegacyBase(legacy, reference));
    // The orbit is put back first, so the distance, now off by about 0.00001, is the only reason
    // for the refusal. The field of view is tested the same way below.
    legacy.rig.orbitRotationDegrees.y = 20;
    legacy.rig.cameraLocalPosition.z = 3.05201;
    EXPECT_FALSE(LegacyGalleryCameraAnimationMigration::matchesLegacyBase(legacy, reference));
    legacy.rig.cameraLocalPosition.z = 3.052000045776367;
    legacy.fieldOfViewDegrees += 1;
    EXPECT_FALSE(LegacyGalleryCameraAnimationMigration::matchesLegacyBase(legacy, reference));
}

TEST(LegacyGalleryCameraAnimationMigrationTest, GalleryIdentifiersAreCheckedBeforeAnyFile) {
    for (const char* id :
         {"gallery.a..b", "gallery.with space", "gallery.a/b", "other.name", "gallery."}) {
        // Only the bare prefix "gallery." is expected to pass. Double dots, spaces, slashes and a
        // different prefix are refused.
        EXPECT_EQ(LegacyGalleryCameraReferenceLoader::isSafeGalleryID(id),
                  std::string(id) == "gallery.")
            << id;
    }
    // Accented letters, digits, underscores, hyphens and single dots are all allowed after the
    // prefix.
    EXPECT_TRUE(LegacyGalleryCameraReferenceLoader::isSafeGalleryID("gallery.Été_2-x.1"));
    // The limit is 180 characters including the 8 of the prefix: 8 + 173 = 181 is refused and 8 +
    // 172 = 180 is accepted.
    EXPECT_FALSE(
        LegacyGalleryCameraReferenceLoader::isSafeGalleryID("gallery." + std::string(173, 'a')));
    EXPECT_TRUE(
        LegacyGalleryCameraReferenceLoader::isSafeGalleryID("gallery." + std::string(172, 'a')));
}

// Opening migrates a legacy document once and writes it back; opening again changes nothing.
class LegacyMigrationOnOpenTest : public ::testing::Test {
protected:
    scene::OpenLibraryProjectResult open(const std::string& projectID) {
        return repository_.openLibraryProject(scene::OpenLibraryProjectRequest{projectID, {}}, {});
    }

    // Must be declared before repository_, whose initialiser reads the library's root. Members are
    // destroyed in reverse order, so the library also outlives the repository.
    RepositoryTestLibrary library_;
    FileProjectRepository repository_{library_.root()};
};

TEST_F(LegacyMigrationOnOpenTest, ResourceCameraMigrationIsWrittenOnce) {
    SceneDocument document = RepositoryTestLibrary::document("project_resource", 3);
    // Makes the canvas longer than the clip, which ends at 7.7 s.
    document.canvas.duration = 8;
    // The start state carries the clip's target camera ID, so the document has that camera before
    // the animation that refers to it is added.
    document = scene::SceneCameraProjection::applying(legacyResourceClip().startState, document);
    document = scene::SceneCameraAnimationProjection::upserting(legacyResourceClip(), document);
    library_.addPackage(document);

    const auto opened = open("project_resource");
    // The stored revision was 3, and the migration counts as one change.
    EXPECT_EQ(opened.document.revision, 4);
    const auto clip = scene::SceneCameraAnimationProjection::clip(
        "resource-camera-animation.imac-24", opened.document);
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->endTime, 0.87012987012987 * 7.7);
    // Comparing with the file shows that the migration was saved and not only applied to the
    // returned document.
    EXPECT_EQ(library_.documentOnDisk("project_resource"), opened.document);

    // The raw text is kept as well as the parsed document, so a second opening that rewrote the
    // file with other formatting would also be noticed.
    const std::string written =
        RepositoryTestLibrary::readText(library_.packagePath("project_resource") / "project.json");
    EXPECT_EQ(open("project_resource").document, opened.document);
    EXPECT_EQ(
        RepositoryTestLibrary::readText(library_.packagePath("project_resource") / "project.json"),
        written);
}

TEST_F(LegacyMigrationOnOpenTest, LegacyBlankCanvasMovesToTheCurrentDefault) {
    // Stores an untouched project at revision 0 on the legacy canvas. The optional receipt records
    // that the project was created as a blank one, and it is found under .requests by the
    // project's ID. Its fingerprint is only filler of 64 characters.
    const auto addBlank = [&](const std::string& projectID, bool withReceipt, double frameRate) {
        SceneDocument document = RepositoryTestLibrary::document(projectID, 0);
        document.canvas = SceneDocument::Canvas::legacyWorkspaceDefault();
        document.canvas.frameRate = frameRate;
        library_.addPackage(document);
        if (withReceipt) {
            RequestReceipt receipt;
            receipt.kind = RequestKind::createBlank;
            receipt.fingerprint = std::string(64, 'a');
            receipt.result.summary.id = projectID;
            receipt.result.summary.canvasWidth = 1600;
            receipt.result.summary.canvasHeight = 1200;
            fs::create_directories(library_.root() / ".requests");
            RepositoryTestLibrary::writeText(
                library_.root() / ".requests" / (projectID + ".json"),
                scene::LosslessJSONValueCodec::encode(receipt.toJSON()));
        }
    };
    // Only the first project meets both conditions, a receipt and the legacy frame rate of 30.
    // Each of the other two fails exactly one of them.
    addBlank("project_blank", true, 30);
    addBlank("project_unreceipted", false, 30);
    addBlank("project_ntsc", true, 29.97);

    const auto migrated = open("project_blank");
    EXPECT_EQ(migrated.document.canvas, SceneDocument::Canvas::workspaceDefault());
    EXPECT_EQ(migrated.document.revision, 1);
    EXPECT_EQ(library_.documentOnDisk("project_blank"), migrated.document);
    // A second migration would raise the revision to 2 and make the documents differ.
    EXPECT_EQ(open("project_blank").document, migrated.document);

    // Without proof that the canvas is an untouched legacy default, it is left alone: the height
    // stays 1200 and the revision stays 0.
    for (const char* projectID : {"project_unreceipted", "project_ntsc"}) {
        SCOPED_TRACE(projectID);
        const auto opened = open(projectID);
        EXPECT_EQ(opened.document.revision, 0);
        EXPECT_EQ(opened.document.canvas.height, 1200);
    }
}

}  // namespace
}  // namespace mirel::repository
