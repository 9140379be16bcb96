/*
 * Checks a creation seed part by part and builds a new seed from the validated parts, stopping at
 * the first failure by exception and leaving the input untouched. Canvas and camera come first,
 * because a scratch scene document is built from them and the camera clips are checked against
 * that document. The articulation and scroll clips are then checked against the validated canvas,
 * and share one set of used IDs with the camera clips. The order of the steps also decides which
 * failure a seed with several problems reports.
 */
#include "Mirel/Catalog/Devices/SceneResources/DeviceProjectCreationSeedValidator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog::DeviceProjectCreationSeedValidator {
namespace {

using scene::SceneDomainFailure;

// The one instance the articulation and scroll clips may target, also used as the ID of the
// scratch device whose transform is checked.
constexpr const char* kPrimaryInstance = "device_primary";
// Applied to each list separately, not to their sum: 64 camera animations pass, 65 fail.
constexpr std::size_t kMaximumEntries = 64;

// Gives the failures raised directly in this file the same flags and recovery text, so the helpers
// below differ just in code and message. Being noreturn, they end a check without a return after
// the call.
[[noreturn]] void fail(SceneDomainFailure::Code code, const char* message) {
    throw SceneDomainFailure(code, message, false, true, std::nullopt,
                             "Reinstall Mirel or update the application.");
}
[[noreturn]] void sceneStateFailure() {
    fail(SceneDomainFailure::Code::invalidDevice, "The device creation scene state is invalid.");
}
[[noreturn]] void targetFailure() {
    fail(SceneDomainFailure::Code::invalidAnimationClip,
         "A device creation animation has an invalid target or identity.");
}
[[noreturn]] void animationStateFailure() {
    fail(SceneDomainFailure::Code::invalidDevice,
         "The device creation animation state is invalid.");
}

// Builds the throwaway document the camera clips are validated against. The default camera is
// applied first and its cameras, active camera and render effects are copied back, so that the
// seed's camera is then applied to a document that already has a complete camera setup.
scene::SceneDocument scratchDocument(const scene::SceneDocument::Canvas& canvas,
                                     const scene::SceneCameraSettings& camera) {
    scene::SceneDocument document;
    document.schemaVersion = scene::SceneDocument::SchemaVersion::current();
    document.projectID = "project_creation_seed_validation";
    document.revision = 0;
    document.metadata.name = "Device creation seed";
    // Fixed epoch times keep the scratch document independent of the clock.
    document.metadata.createdAt = std::chrono::system_clock::time_point{};
    document.metadata.updatedAt = std::chrono::system_clock::time_point{};
    document.canvas = canvas;
    document.devices = {scene::SceneDeviceProjection::newProjectDefaultStorage()};
    document.environment = scene::SceneDocument::defaultEnvironment();
    document.renderEffects = scene::SceneDocument::defaultRenderEffects();
    document.extensionFields.set("mirelDeviceCollectionVersion", 2);
    const auto withDefault = scene::SceneCameraProjection::applying(
        scene::SceneCameraSettings::workspaceNewProjectDefault(), document);
    document.cameras = withDefault.cameras;
    document.activeCameraID = withDefault.activeCameraID;
    document.renderEffects = withDefault.renderEffects;
    return scene::SceneCameraProjection::applying(camera, document);
}

// Accepts letters, marks and numbers of any script plus '-', '_' and '.', up to 180 grapheme
// clusters rather than bytes. "arm.left_2" passes; "arm..left" fails on the double dot, and "arm
// left" fails because a space is in none of the accepted categories.
bool isArticulationIdentifier(const std::string& id) {
    if (id.empty() || id.find("..") != std::string::npos ||
        support::graphemeClusterCount(id) > 180) {
        return false;
    }
    const auto scalars = support::decodeUTF8(id);
    if (!scalars)
        return false;
    return std::all_of(scalars->begin(), scalars->end(), [](char32_t scalar) {
        if (scalar == U'-' || scalar == U'_' || scalar == U'.')
            return true;
        // The first letter of the abbreviation is the major class, so "Lu", "Mn" and "Nd" all
        // pass.
        const auto category = support::toAbbreviation(support::generalCategory(scalar));
        return !category.empty() &&
               (category[0] == 'L' || category[0] == 'M' || category[0] == 'N');
    });
}

// A finite double can still be too large for a float: 1e39 fails here, as the float maximum is
// about 3.4e38. NaN and infinities fail the first test.
bool finiteInSinglePrecision(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

}  // namespace

repository::DeviceProjectCreationSeed validated(const repository::DeviceProjectCreationSeed& seed) {
    repository::DeviceProjectCreationSeed result;
    result.canvas = scene::SceneCanvasValidator::validated(seed.canvas);
    result.authoredCamera = scene::SceneCameraSettingsValidator::validated(seed.authoredCamera);
    auto document = scratchDocument(result.canvas, result.authoredCamera);

    if (seed.cameraAnimations.size() > kMaximumEntries)
        sceneStateFailure();
    for (const auto& clip : seed.cameraAnimations) {
        auto checked = scene::SceneAnimationClipValidator::validatedForCreation(clip, document);
        // Each checked clip joins the document before the next one is validated, so a later clip
        // is judged with the earlier ones present. Changing the order of the clips can therefore
        // change the outcome.
        document = scene::SceneCameraAnimationProjection::upserting(checked, document);
        result.cameraAnimations.push_back(std::move(checked));
    }

    if (seed.primaryDeviceTransform) {
        // The device validator takes a whole instance, so the transform is wrapped in a
        // placeholder one and only the validated transform is kept.
        scene::SceneDeviceInstance scratch;
        scratch.id = kPrimaryInstance;
        scratch.deviceID = "creation_seed_validation_device";
        scratch.transform = *seed.primaryDeviceTransform;
        result.primaryDeviceTransform = scene::SceneDeviceValidator::validated(scratch).transform;
    }

    if (seed.background) {
        auto background = scene::SceneBackgroundValidator::validated(*seed.background);
        using Mode = scene::SceneBackgroundMode;
        // A seed may not bring media for its selected background mode: image mode with an image
        // set fails. Media belonging to a mode that is not selected is not looked at by this test.
        if ((background.mode == Mode::image && background.image) ||
            (background.mode == Mode::desktopImage && background.desktopImage) ||
            (background.mode == Mode::video && background.video)) {
            sceneStateFailure();
        }
        result.background = std::move(background);
    }
    if (seed.environment) {
        auto environment = scene::SceneEnvironmentValidator::validated(*seed.environment);
        // Here the image alone decides, whatever else the environment holds.
        if (environment.image)
            sceneStateFailure();
        result.environment = std::move(environment);
    }
    if (seed.deviceAppearance) {
        result.deviceAppearance =
            scene::SceneDeviceAppearanceValidator::validated(*seed.deviceAppearance);
    }

    if (seed.deviceArticulationValues.size() > kMaximumEntries)
        animationStateFailure();
    // The values are tested but not altered, which is why the map can be copied as it stands at
    // the end.
    for (const auto& [id, value] : seed.deviceArticulationValues) {
        if (!isArticulationIdentifier(id) || !finiteInSinglePrecision(value)) {
            animationStateFailure();
        }
    }
    if (seed.deviceArticulationAnimations.size() > kMaximumEntries ||
        seed.deviceScreenScrollAnimations.size() > kMaximumEntries) {
        animationStateFailure();
    }

    // One ID space covers all three kinds of clip, so a scroll clip that reuses a camera clip's ID
    // is refused when its insert reports the ID as taken.
    std::set<std::string> usedIdentities;
    for (const auto& clip : result.cameraAnimations)
        usedIdentities.insert(clip.id);
    for (const auto& clip : seed.deviceArticulationAnimations) {
        // The articulation must have a base value in the seed, since the continuity check below
        // starts from it. The insert stands last, so an ID is recorded only after the other tests
        // pass.
        if (clip.targetInstanceID != kPrimaryInstance || seed.deviceArticulationValues.empty() ||
            !seed.deviceArticulationValues.count(clip.articulationID) ||
            !usedIdentities.insert(clip.id).second) {
            targetFailure();
        }
        result.deviceArticulationAnimations.push_back(
            scene::SceneDeviceArticulationAnimationClipValidator::validatedSeed(clip,
                                                                                result.canvas));
    }

    // Each articulation's clips, in time order, continue from its base value without gaps in
    // value or overlaps in time.
    std::map<std::string, std::vector<const scene::SceneDeviceArticulationAnimationClip*>> groups;
    // The groups hold pointers into the result's vector, which must not grow or be reordered while
    // they are in use. Sorting pointers also leaves the result in the seed's own order.
    for (const auto& clip : result.deviceArticulationAnimations) {
        groups[clip.targetInstanceID + "." + clip.articulationID].push_back(&clip);
    }
    for (auto& [key, clips] : groups) {
        // Equal start times are ordered by ID, so the chain that gets checked does not depend on
        // the input order.
        std::stable_sort(clips.begin(), clips.end(), [](const auto* lhs, const auto* rhs) {
            if (lhs->startTimeSeconds != rhs->startTimeSeconds) {
                return lhs->startTimeSeconds < rhs->startTimeSeconds;
            }
            return lhs->id < rhs->id;
        });
        // A group exists only once a clip has been added, so front() has an element. The at()
        // lookup relies on the membership test in the clip loop above. Values are compared
        // exactly, with no tolerance.
        if (clips.front()->startValue !=
            seed.deviceArticulationValues.at(clips.front()->articulationID)) {
            sceneStateFailure();
        }
        for (std::size_t index = 1; index < clips.size(); ++index) {
            // With a base of 10, a clip from 0 to 2 s going 10 to 45 may be followed by one
            // starting at 2 s or later from 45. A start at 1.5 s fails because 2 > 1.5, and a
            // start value of 44 fails as a jump. Idle time between clips is allowed.
            if (clips[index - 1]->endTimeSeconds > clips[index]->startTimeSeconds ||
                clips[index - 1]->endValue != clips[index]->startValue) {
                sceneStateFailure();
            }
        }
    }

    for (const auto& clip : seed.deviceScreenScrollAnimations) {
        if (clip.targetInstanceID != kPrimaryInstance || !usedIdentities.insert(clip.id).second) {
            targetFailure();
        }
        result.deviceScreenScrollAnimations.push_back(
            scene::SceneDeviceScreenScrollAnimationClipValidator::validatedSeed(clip,
                                                                                result.canvas));
    }
    result.deviceArticulationValues = seed.deviceArticulationValues;
    return result;
}

}  // namespace mirel::catalog::DeviceProjectCreationSeedValidator
