// One table row per payload kind (some kinds more than once): the operation, the document it is
// applied to and the change it must make, or the failure it must raise. Every row also checks that
// the input stays as it was and that applying twice gives the same result.

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"
#include "SceneReducerTestSupport.h"

namespace mirel::scene::reducertest {
namespace {

// The code is compared in each refusal row. The message is compared only when the row gives one.
struct ExpectedFailure {
    Code code;
    std::string message;
};

using Check = std::function<void(const SceneDocument& before, const SceneDocument& after)>;

// One row of the table. run chooses between the two outcomes by looking at failure alone, so a row
// without a failure must supply a callable expect: calling an empty std::function throws
// std::bad_function_call. Refusal rows pass nullptr for expect because it is not called for them.
struct Case {
    std::string name;
    // A function and not a ready document, so each row builds its own start and cannot see what an
    // earlier row did.
    std::function<SceneDocument()> start;
    // Receives the start document because some payloads are derived from it, such as import
    // records and a canvas that changes only its size.
    std::function<Payload(const SceneDocument&)> payload;
    Check expect;                            // for a change
    std::optional<ExpectedFailure> failure;  // for a refusal
};

// Returns a copy, which callers may edit freely. If the id is absent, the failure is recorded and
// a default instance comes back, so the caller's own expectations still run and may add follow-up
// failures.
SceneDeviceInstance device(const SceneDocument& document, const std::string& id) {
    for (const SceneDeviceInstance& instance : SceneDeviceProjection::devices(document)) {
        if (instance.id == id) {
            return instance;
        }
    }
    ADD_FAILURE() << "no device " << id;
    return {};
}

// Unlike device, this records nothing when the id is absent, so rows can use it to assert that an
// instance is gone.
bool hasDevice(const SceneDocument& document, const std::string& id) {
    for (const SceneDeviceInstance& instance : SceneDeviceProjection::devices(document)) {
        if (instance.id == id) {
            return true;
        }
    }
    return false;
}

// Starts from the workspace default and overrides the id, the top text, the levitation and the
// anchor mode. Billboard is chosen against the follow mode that a placement reset must restore.
SceneDirectionalLabelSettings labels(const std::string& text, double levitation) {
    SceneDirectionalLabelSettings settings = SceneDirectionalLabelSettings::workspaceDefault();
    settings.id = std::string(SceneDirectionalLabelSettings::kSetID);
    settings.setText(text, SceneDirectionalLabelSlot::top);
    settings.levitation = levitation;
    settings.anchorMode = SceneDirectionalLabelAnchorMode::billboard;
    return settings;
}

// Supplies the rows that clear or reset labels, which need something to remove. The 0.5 levitation
// serves the reset row only as long as it differs from the workspace default.
SceneDocument labelledDocument() {
    return SceneDirectionalLabelProjection::applying(labels("North", 0.5), clipDocument());
}

// Names the phone's primary screen. The expected device id is read from the workspace default, so
// the phone in the start document has to be of that model for the import to be accepted.
SceneDeviceScreenTarget screenTarget(const SceneBackgroundMediaSettings& media) {
    SceneDeviceScreenTarget target;
    target.instanceID = "phone";
    target.expectedDeviceID = SceneDeviceInstance::workspaceDefault().deviceID;
    target.screenSlotID = "primary";
    target.presentation.media = media;
    return target;
}

// The target appears twice, in the payload and inside the record, and both come from the same
// media through screenTarget, so they are equal. The record must exist before its target can be
// filled in, because mediaRecord is given only the media, the destination and the document.
Payload importScreen(const SceneDocument& document) {
    const SceneBackgroundMediaSettings media = mediaSettings("asset_screen");
    SceneBackgroundAssetRecord record =
        mediaRecord(media, SceneProjectMediaDestination::screen, document);
    record.screenTarget = screenTarget(media);
    return Payload::ImportDeviceScreenMedia{screenTarget(media), record};
}

// Rows for operations on device instances. Their start document holds two devices, phone and
// laptop, which share one device model; tablet and nowhere are names it does not contain.
std::vector<Case> deviceCases() {
    return {
        {"addDevice", plainDocument,
         [](const SceneDocument&) {
             // Only the id changes, so this adds a second instance of the default model under a
             // name the document does not use yet.
             SceneDeviceInstance tablet = SceneDeviceInstance::workspaceDefault();
             tablet.id = "tablet";
             return Payload::AddDevice{tablet};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             // The start document has two devices, so one addition makes three.
             EXPECT_EQ(SceneDeviceProjection::devices(after).size(), 3u);
             EXPECT_TRUE(hasDevice(after, "tablet"));
         },
         std::nullopt},
        {"duplicateDevice without transform keeps the source's", plainDocument,
         [](const SceneDocument&) {
             // The empty braces supply no transform, which leaves the copy to take over the
             // phone's.
             return Payload::DuplicateDevice{"phone", "phone_2", {}};
         },
         [](const SceneDocument& before, const SceneDocument& after) {
             SceneDeviceInstance copy = device(after, "phone_2");
             const SceneDeviceInstance source = device(before, "phone");
             EXPECT_EQ(copy.transform, source.transform);
             EXPECT_EQ(copy.articulationValues, source.articulationValues);
             // Once the copy is given the source's id, comparing whole instances shows that
             // nothing else differs, including fields this row does not name.
             copy.id = "phone";
             EXPECT_EQ(copy, source);
             // The duplicate goes to the end of the device list and not next to its source.
             EXPECT_EQ(SceneDeviceProjection::devices(after).back().id, "phone_2");
         },
         std::nullopt},
        {"duplicateDevice with transform", plainDocument,
         [](const SceneDocument&) {
             // A transform in the payload takes the place of the source's, so the copy stands at x
             // 1.5.
             SceneDeviceTransform transform;
             transform.position.x = 1.5;
             return Payload::DuplicateDevice{"phone", "phone_2", transform};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone_2").transform.position.x, 1.5);
         },
         std::nullopt},
        {"duplicateDevice onto an existing identifier", plainDocument,
         [](const SceneDocument&) {
             // laptop is already taken by the other device. The source exists, so the new
             // identifier is what causes the refusal.
             return Payload::DuplicateDevice{"phone", "laptop", {}};
         },
         nullptr, ExpectedFailure{Code::duplicateEntityID, ""}},
        {"duplicateDevice of a missing source", plainDocument,
         [](const SceneDocument&) {
             // tablet_2 is free, so the missing source is the only thing wrong with this request.
             return Payload::DuplicateDevice{"tablet", "tablet_2", {}};
         },
         nullptr,
         ExpectedFailure{Code::deviceNotFound, "The target device instance does not exist."}},
        {"duplicateDevice of a blank source", plainDocument,
         [](const SceneDocument&) {
             // An identifier of nothing but whitespace counts as no target at all and has a code
             // of its own, distinct from the one for a well-formed name that is not found.
             return Payload::DuplicateDevice{" \n", "tablet_2", {}};
         },
         nullptr, ExpectedFailure{Code::targetDeviceRequired, ""}},
        {"replaceDevice", plainDocument,
         [](const SceneDocument&) {
             SceneDeviceInstance replacement = SceneDeviceInstance::newProjectDefault();
             return Payload::ReplaceDevice{"laptop", replacement};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             // The lookup uses the replaced instance's id, so the new model has to sit under
             // laptop, whatever id the replacement was built with.
             EXPECT_EQ(device(after, "laptop").deviceID,
                       SceneDeviceInstance::newProjectDefault().deviceID);
         },
         std::nullopt},
        {"migrateResourceIdentities", plainDocument,
         [](const SceneDocument&) {
             SceneResourceIdentityMigrationPlan plan;
             // The plan has a single entry, from the phone's model to the canonical name. Both
             // instances use that model, so one entry must rewrite both of them.
             plan.deviceIDs = {{phoneDeviceID(), "mirel.device.canonical-phone"}};
             return Payload::MigrateResourceIdentities{plan};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone").deviceID, "mirel.device.canonical-phone");
             EXPECT_EQ(device(after, "laptop").deviceID, "mirel.device.canonical-phone");
         },
         std::nullopt},
        {"removeDevice", plainDocument,
         [](const SceneDocument&) { return Payload::RemoveDevice{"laptop"}; },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_FALSE(hasDevice(after, "laptop"));
         },
         std::nullopt},
        {"setDeviceTransform", plainDocument,
         [](const SceneDocument&) {
             // The payload carries a complete transform, so apart from y the laptop receives the
             // values of a default transform.
             SceneDeviceTransform transform;
             transform.position.y = 0.25;
             return Payload::SetDeviceTransform{"laptop", transform};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "laptop").transform.position.y, 0.25);
         },
         std::nullopt},
        {"setDeviceArticulation", plainDocument,
         [](const SceneDocument&) {
             return Payload::SetDeviceArticulation{"phone", phoneDeviceID(), "lid", 0.7};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone").articulationValues.at("lid"), 0.7);
             // An articulation update changes one entry of the map. Stand keeps 0.1 from the start
             // document, which would be lost if the map were replaced.
             EXPECT_EQ(device(after, "phone").articulationValues.at("stand"), 0.1);
         },
         std::nullopt},
        // 1e39 is finite as a double but not in single precision; the payload is refused before the
        // (missing) instance is looked up.
        {"setDeviceArticulation beyond single precision", plainDocument,
         [](const SceneDocument&) {
             // Single precision ends near 3.4e38, so 1e39 would become infinity when narrowed.
             return Payload::SetDeviceArticulation{"nowhere", phoneDeviceID(), "lid", 1e39};
         },
         nullptr,
         ExpectedFailure{Code::invalidDevice, "The device articulation value is invalid."}},
        {"setDeviceArticulation with an unsafe articulation", plainDocument,
         [](const SceneDocument&) {
             // The phone exists and 0.5 is an ordinary value, so the articulation name alone is
             // refused. The code and message are the same as for a bad number.
             return Payload::SetDeviceArticulation{"phone", phoneDeviceID(), "lid..x", 0.5};
         },
         nullptr,
         ExpectedFailure{Code::invalidDevice, "The device articulation value is invalid."}},
        {"setDeviceArticulation for a missing instance", plainDocument,
         [](const SceneDocument&) {
             // Here the payload itself is valid, so the lookup is reached and reports the missing
             // instance, in contrast to the nowhere row above.
             return Payload::SetDeviceArticulation{"tablet", phoneDeviceID(), "lid", 0.5};
         },
         nullptr,
         ExpectedFailure{Code::deviceNotFound, "The target device instance does not exist."}},
        {"setDeviceArticulation for a changed device", plainDocument,
         [](const SceneDocument&) {
             // The payload states which model the sender believed the instance had. If the
             // instance now has another one, the update is refused, because an articulation meant
             // for one model may mean nothing on another.
             return Payload::SetDeviceArticulation{"phone", "mirel.device.other", "lid", 0.5};
         },
         nullptr,
         ExpectedFailure{Code::invalidDevice,
                         "The target device changed before its articulation update."}},
        {"setDeviceColor", plainDocument,
         [](const SceneDocument&) {
             return Payload::SetDeviceColor{"phone", phoneDeviceID(), "mirel.color.2"};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone").colorID, "mirel.color.2");
         },
         std::nullopt},
        {"setDeviceColor without a colour clears it",
         [] {
             // The phone gets a colour first, so that clearing it is a real change. The row relies
             // on the phone being the first entry in the device list.
             SceneDocument document = plainDocument();
             std::vector<SceneDeviceInstance> instances = SceneDeviceProjection::devices(document);
             instances[0].colorID = "mirel.color.3";
             document = SceneDeviceProjection::applying(instances, document);
             return document;
         },
         [](const SceneDocument&) {
             // nullopt is a request to remove the colour and not a request to leave it alone.
             return Payload::SetDeviceColor{"phone", phoneDeviceID(), std::nullopt};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone").colorID, std::nullopt);
         },
         std::nullopt},
        {"setDeviceColor for a changed device", plainDocument,
         [](const SceneDocument&) {
             // The same guard on the expected model as for articulations, but with wording of its
             // own, so the two messages cannot be swapped or shared.
             return Payload::SetDeviceColor{"phone", "mirel.device.other", "mirel.color.2"};
         },
         nullptr,
         ExpectedFailure{Code::invalidDevice,
                         "The target device identity changed before its color update."}},
        {"setDeviceColor for a missing instance", plainDocument,
         [](const SceneDocument&) {
             // The expected model is right for the start document's devices, so only the unknown
             // instance id can cause this refusal.
             return Payload::SetDeviceColor{"tablet", phoneDeviceID(), "mirel.color.2"};
         },
         nullptr,
         ExpectedFailure{Code::deviceNotFound, "The target device instance does not exist."}},
        {"setDeviceScreenPresentation", plainDocument,
         [](const SceneDocument&) {
             // The presentation is stored under the screen slot named in the payload, primary, and
             // read back from the instance's map by the same key.
             SceneDeviceScreenPresentation presentation;
             presentation.orientation = SceneDeviceScreenOrientation::landscape;
             presentation.orientationPolicy = SceneDeviceScreenOrientationPolicy::landscape;
             return Payload::SetDeviceScreenPresentation{"phone", phoneDeviceID(), "primary",
                                                         presentation};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone").screenPresentations.at("primary").orientation,
                       SceneDeviceScreenOrientation::landscape);
         },
         std::nullopt},
        {"setDeviceTransforms", plainDocument,
         [](const SceneDocument&) {
             SceneDeviceTransform left;
             left.position.x = -1;
             SceneDeviceTransform right;
             right.position.x = 1;
             // Both moves travel in one operation. The revision check in run therefore demands
             // that the pair counts as a single step and not as two.
             return Payload::SetDeviceTransforms{{{"phone", left}, {"laptop", right}}};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(device(after, "phone").transform.position.x, -1);
             EXPECT_EQ(device(after, "laptop").transform.position.x, 1);
         },
         std::nullopt},
        {"setDeviceAppearance", plainDocument,
         [](const SceneDocument&) {
             // The payload names no instance: appearance is one setting for the whole scene and is
             // read back through its own projection.
             SceneDeviceAppearanceSettings settings;
             settings.clayEnabled = true;
             return Payload::SetDeviceAppearance{settings};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_TRUE(SceneDeviceAppearanceProjection::settings(after).clayEnabled);
         },
         std::nullopt},
    };
}

// Rows for the scene-wide sections: camera, background, environment, labels, canvas and timeline.
// Labels start from a document that already has them, and the timeline rows start from one that
// has clips.
std::vector<Case> sceneSectionCases() {
    return {
        {"setActiveCamera", plainDocument,
         [](const SceneDocument&) { return Payload::SetActiveCamera{cameraState(55)}; },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneCameraProjection::settings(after).fieldOfViewDegrees, 55);
         },
         std::nullopt},
        {"setActiveCamera for another camera", plainDocument,
         [](const SceneDocument&) {
             // The settings equal those of the accepted row above except for the camera id, so the
             // id alone decides the refusal.
             return Payload::SetActiveCamera{cameraState(55, kSideCamera)};
         },
         nullptr,
         ExpectedFailure{Code::invalidCamera, "Only the active authored camera can be updated."}},
        {"setActiveCamera when two entries carry the active camera's id",
         [] {
             // The added entry holds nothing but an id, which is enough to make the active camera
             // ambiguous. The payload is the one accepted earlier, so the refusal comes from the
             // document, and the reducer must not simply take the first match.
             SceneDocument document = plainDocument();
             document.cameras.push_back(JSONValue(JSONObject{{"id", JSONValue(kMainCamera)}}));
             return document;
         },
         [](const SceneDocument&) { return Payload::SetActiveCamera{cameraState(55)}; }, nullptr,
         ExpectedFailure{Code::invalidCamera, "Only the active authored camera can be updated."}},
        {"setCameraFocusBlurEnabled", clipDocument,
         [](const SceneDocument&) { return Payload::SetCameraFocusBlurEnabled{true}; },
         [](const SceneDocument&, const SceneDocument& after) {
             // The operation carries only a flag, and the result is read from the camera's lens
             // effects.
             EXPECT_TRUE(SceneCameraProjection::settings(after).lensEffects.focusBlur.enabled);
         },
         std::nullopt},
        {"setBackground", plainDocument,
         [](const SceneDocument&) {
             // Starting from the default keeps the other background settings valid while mode and
             // colour are changed together.
             SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
             settings.mode = SceneBackgroundMode::color;
             settings.color = {0.2, 0.4, 0.6, 1};
             return Payload::SetBackground{settings};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneBackgroundProjection::settings(after).color,
                       (SceneBackgroundColor{0.2, 0.4, 0.6, 1}));
         },
         std::nullopt},
        {"setBackground naming media the project lacks", plainDocument,
         [](const SceneDocument&) {
             // Setting a background brings no asset record with it, so an image it names must
             // already be in the project. The import operation in the media rows delivers the
             // settings and the record together.
             SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
             settings.image = mediaSettings("asset_missing");
             settings.mode = SceneBackgroundMode::image;
             return Payload::SetBackground{settings};
         },
         nullptr,
         ExpectedFailure{Code::resourceIntegrityFailed,
                         "The background refers to a missing project asset."}},
        {"setEnvironment", plainDocument,
         [](const SceneDocument&) {
             // The whole environment is sent, with one field changed from the default, and that
             // field is read back.
             SceneEnvironmentSettings settings = SceneEnvironmentSettings::workspaceDefault();
             settings.reflectionProbeIntensity = 350;
             return Payload::SetEnvironment{settings};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneEnvironmentProjection::settings(after).reflectionProbeIntensity, 350);
         },
         std::nullopt},
        {"setDirectionalLabels", plainDocument,
         [](const SceneDocument&) { return Payload::SetDirectionalLabels{labels("East", 0)}; },
         [](const SceneDocument&, const SceneDocument& after) {
             // The text is read back by slot. labels writes the top slot, so that is the slot to
             // look in.
             EXPECT_EQ(SceneDirectionalLabelProjection::settings(after).text(
                           SceneDirectionalLabelSlot::top),
                       "East");
         },
         std::nullopt},
        {"clearDirectionalLabels", labelledDocument,
         [](const SceneDocument&) {
             // The payload must name the label set. The id given here is the one labels puts on
             // the set in the start document.
             return Payload::ClearDirectionalLabels{
                 std::string(SceneDirectionalLabelSettings::kSetID)};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneDirectionalLabelProjection::settings(after).text(
                           SceneDirectionalLabelSlot::top),
                       "");
         },
         std::nullopt},
        {"resetDirectionalLabelPlacement", labelledDocument,
         [](const SceneDocument&) {
             return Payload::ResetDirectionalLabelPlacement{
                 std::string(SceneDirectionalLabelSettings::kSetID)};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             // A reset concerns placement only: billboard returns to follow and the 0.5 levitation
             // to the default, while the text North has to survive.
             const SceneDirectionalLabelSettings settings =
                 SceneDirectionalLabelProjection::settings(after);
             EXPECT_EQ(settings.anchorMode, SceneDirectionalLabelAnchorMode::follow);
             EXPECT_EQ(settings.levitation,
                       SceneDirectionalLabelSettings::workspaceDefault().levitation);
             EXPECT_EQ(settings.text(SceneDirectionalLabelSlot::top), "North");
         },
         std::nullopt},
        {"setCanvas", plainDocument,
         [](const SceneDocument& document) {
             // The operation carries a whole canvas, so the payload starts from the document's own
             // and changes only the size. A default canvas would also send a new duration.
             SceneDocument::Canvas canvas = document.canvas;
             canvas.width = 1920;
             canvas.height = 1080;
             return Payload::SetCanvas{canvas};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(after.canvas.width, 1920);
             EXPECT_EQ(after.canvas.height, 1080);
         },
         std::nullopt},
        {"setTimelineDuration", clipDocument,
         [](const SceneDocument&) { return Payload::SetTimelineDuration{20}; },
         [](const SceneDocument& before, const SceneDocument& after) {
             // The expected canvas is the old one with only the duration changed, so comparing
             // whole canvases also catches a lost size. The row after this one asks for 5, which
             // is refused because a clip in the start document ends later.
             SceneDocument::Canvas expected = before.canvas;
             expected.duration = 20;
             EXPECT_EQ(after.canvas, expected);
         },
         std::nullopt},
        {"setTimelineDuration shorter than a clip", clipDocument,
         [](const SceneDocument&) { return Payload::SetTimelineDuration{5}; }, nullptr,
         ExpectedFailure{Code::invalidAnimationClip,
                         "The timeline duration must contain every animation clip."}},
    };
}

// Rows for operations that bring in or change media and audio. An import has two effects to check:
// the section that uses the asset, and the asset record kept in the project.
std::vector<Case> mediaAndAudioCases() {
    return {
        {"importBackgroundMedia", plainDocument,
         [](const SceneDocument& document) {
             // The same settings go into the payload and into its record, and the record is made
             // for the background destination. The environment and screen rows follow the same
             // pattern with their own destinations.
             const SceneBackgroundMediaSettings media = mediaSettings("asset_image");
             return Payload::ImportBackgroundMedia{
                 media, mediaRecord(media, SceneProjectMediaDestination::background, document)};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             const SceneBackgroundSettings background = SceneBackgroundProjection::settings(after);
             // Importing also switches the background to image mode; the payload does not ask for
             // that separately.
             EXPECT_EQ(background.mode, SceneBackgroundMode::image);
             EXPECT_EQ(background.image, mediaSettings("asset_image"));
             EXPECT_TRUE(SceneBackgroundAssetProjection::record("asset_image", after).has_value());
         },
         std::nullopt},
        {"importEnvironmentImage", plainDocument,
         [](const SceneDocument& document) {
             const SceneBackgroundMediaSettings media = mediaSettings("asset_light");
             return Payload::ImportEnvironmentImage{
                 media, mediaRecord(media, SceneProjectMediaDestination::environment, document)};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             // The imported image must land in the environment and turn on image mode there, just
             // as the background import does for its own section.
             const SceneEnvironmentSettings environment =
                 SceneEnvironmentProjection::settings(after);
             EXPECT_EQ(environment.mode, SceneEnvironmentMode::image);
             EXPECT_EQ(environment.image, mediaSettings("asset_light"));
         },
         std::nullopt},
        {"importDeviceScreenMedia", plainDocument, importScreen,
         [](const SceneDocument&, const SceneDocument& after) {
             // The media is stored on the phone's primary screen, the instance and slot that
             // screenTarget names.
             EXPECT_EQ(device(after, "phone").screenPresentations.at("primary").media,
                       mediaSettings("asset_screen"));
             EXPECT_TRUE(SceneBackgroundAssetProjection::record("asset_screen", after).has_value());
         },
         std::nullopt},
        {"importBackgroundAudio", plainDocument,
         [](const SceneDocument& document) {
             // The track is derived from the record, so both refer to the same audio asset.
             const SceneAudioAssetRecord record = audioRecord(document);
             return Payload::ImportBackgroundAudio{audioTrack(record), record};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             // The expected track is built from a record made for an empty document. This works
             // only while audioTrack takes nothing from the record that depends on the document.
             EXPECT_EQ(SceneAudioProjection::track(after),
                       audioTrack(audioRecord(SceneDocument{})));
             EXPECT_TRUE(SceneAudioAssetProjection::record("asset_audio_song", after).has_value());
         },
         std::nullopt},
        {"importBackgroundAudio made by another operation", plainDocument,
         [](const SceneDocument& document) {
             SceneAudioAssetRecord record = audioRecord(document);
             // The record names the operation that produced it. This one names an operation other
             // than the one carrying it, so the import is refused even though track and record
             // match each other.
             record.operationID = "op-2";
             return Payload::ImportBackgroundAudio{audioTrack(record), record};
         },
         nullptr,
         ExpectedFailure{Code::invalidAudio, "The background audio import is inconsistent."}},
        {"updateBackgroundAudio", [] { return withAudio(plainDocument()); },
         [](const SceneDocument&) {
             // The arguments are the volume and then the muted flag.
             return Payload::UpdateBackgroundAudio{0.25, true};
         },
         [](const SceneDocument& before, const SceneDocument& after) {
             // The dereference relies on the start document having a track, which withAudio
             // provides. Changing two fields of the old track and comparing the whole shows that
             // its other fields are kept.
             SceneAudioTrack expected = *SceneAudioProjection::track(before);
             expected.volume = 0.25;
             expected.muted = true;
             EXPECT_EQ(SceneAudioProjection::track(after), expected);
         },
         std::nullopt},
        {"updateBackgroundAudio without a track", plainDocument,
         [](const SceneDocument&) {
             // The same payload as in the row above, so the absence of a track is what makes the
             // difference.
             return Payload::UpdateBackgroundAudio{0.25, true};
         },
         nullptr,
         ExpectedFailure{Code::invalidAudio, "The project does not contain background audio."}},
        {"removeBackgroundAudio", [] { return withAudio(plainDocument()); },
         [](const SceneDocument&) { return Payload::RemoveBackgroundAudio{}; },
         [](const SceneDocument&, const SceneDocument& after) {
             // Removing the track must also drop its asset record, or the project would keep an
             // audio asset that nothing plays.
             EXPECT_EQ(SceneAudioProjection::track(after), std::nullopt);
             EXPECT_FALSE(SceneAudioAssetProjection::record("asset_audio_song", after).has_value());
         },
         std::nullopt},
    };
}

// Wraps a single update in the list the payload expects. The typed parameter lets callers write
// the update as a plain braced list.
Payload cameraEndpoints(const SceneCameraAnimationEndpointUpdate& update) {
    return Payload::UpdateCameraAnimationEndpoints{{update}};
}

// Rows for the four clip families: camera, device transform, articulation and screen scroll. The
// start document has cam_1, move_1, art_1 and scroll_1, so new clips use the suffix 2 or 3 and the
// suffix 9 marks a clip that does not exist.
std::vector<Case> clipCases() {
    return {
        {"createCameraAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // The last argument is the minimum canvas duration. It must be positive, and 1 is
             // small enough not to decide the resulting length.
             return Payload::CreateCameraAnimationClip{cameraClip("cam_2", 5, 8), 1};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneCameraAnimationProjection::clips(after).size(), 2u);
         },
         std::nullopt},
        {"createCameraAnimationClips growing the canvas", clipDocument,
         [](const SceneDocument&) {
             // Both clips arrive in one operation, so they are added in one revision step, unlike
             // two single creations.
             return Payload::CreateCameraAnimationClips{
                 {cameraClip("cam_2", 4, 6), cameraClip("cam_3", 7, 12)}, 1};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneCameraAnimationProjection::clips(after).size(), 3u);
             // The canvas grows to the latest clip end, 12, because that exceeds both its old
             // duration and the requested minimum of 1.
             EXPECT_EQ(after.canvas.duration, 12);
         },
         std::nullopt},
        {"updateCameraAnimationEndpoint", clipDocument,
         [](const SceneDocument&) {
             // The endpoint picks which of the clip's two camera states is overwritten. The end
             // state had 60 degrees before, as the next row shows.
             return Payload::UpdateCameraAnimationEndpoint{
                 "cam_1", kMainCamera, SceneCameraAnimationEndpoint::end, cameraState(70)};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(
                 SceneCameraAnimationProjection::clip("cam_1", after)->endState.fieldOfViewDegrees,
                 70);
         },
         std::nullopt},
        {"updateCameraAnimationEndpoints", clipDocument,
         [](const SceneDocument&) {
             return cameraEndpoints(
                 {"cam_1", kMainCamera, SceneCameraAnimationEndpoint::start, cameraState(45)});
         },
         [](const SceneDocument&, const SceneDocument& after) {
             const auto clip = SceneCameraAnimationProjection::clip("cam_1", after);
             EXPECT_EQ(clip->startState.fieldOfViewDegrees, 45);
             // Only the start was addressed, so the end keeps the 60 degrees it has in the start
             // document.
             EXPECT_EQ(clip->endState.fieldOfViewDegrees, 60);
         },
         std::nullopt},
        {"updateCameraAnimationEndpoints of a missing clip", clipDocument,
         [](const SceneDocument&) {
             // The camera and the state are valid, so the unknown clip id is the sole reason for
             // the refusal.
             return cameraEndpoints(
                 {"cam_9", kMainCamera, SceneCameraAnimationEndpoint::start, cameraState(45)});
         },
         nullptr,
         ExpectedFailure{Code::animationClipNotFound, "The animation clip no longer exists."}},
        {"updateDirectionalLabelAnimationEndpoints", clipDocument,
         [](const SceneDocument&) {
             SceneDirectionalLabelAnimationEndpointUpdate update;
             update.clipID = "cam_1";
             update.targetCameraID = kMainCamera;
             update.endpoint = SceneCameraAnimationEndpoint::end;
             // The third component is left out on purpose: it is optional, and the check below
             // reads only x and y.
             update.labelsPosition = {0.25, -0.5, std::nullopt};
             return Payload::UpdateDirectionalLabelAnimationEndpoints{{update}};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             const auto clip = SceneCameraAnimationProjection::clip("cam_1", after);
             // ASSERT_TRUE returns from this lambda only. It prevents the dereference of an empty
             // optional, while run still performs its remaining checks on the row.
             ASSERT_TRUE(clip.has_value());
             EXPECT_EQ(clip->endLabelsPosition.x, 0.25);
             EXPECT_EQ(clip->endLabelsPosition.y, -0.5);
         },
         std::nullopt},
        {"moveCameraAnimationClip keeps the length", clipDocument,
         [](const SceneDocument&) {
             // A move gives only the new start time, so the reducer has to work out the end
             // itself.
             return Payload::MoveCameraAnimationClip{"cam_1", kMainCamera, 5};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             const auto clip = SceneCameraAnimationProjection::clip("cam_1", after);
             ASSERT_TRUE(clip.has_value());
             EXPECT_EQ(clip->startTime, 5);
             // cam_1 is 2 seconds long, so starting at 5 it ends at 5 + 2 = 7. An end left where
             // it was would lie before the new start.
             EXPECT_EQ(clip->endTime, 7);
         },
         std::nullopt},
        {"moveCameraAnimationClip of a missing clip", clipDocument,
         [](const SceneDocument&) {
             // A clip id that is not found gives the same code and message here as in the endpoint
             // update above.
             return Payload::MoveCameraAnimationClip{"cam_9", kMainCamera, 5};
         },
         nullptr,
         ExpectedFailure{Code::animationClipNotFound, "The animation clip no longer exists."}},
        {"resizeCameraAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // Unlike a move, a resize states both ends, and both are taken as given: 2 and 4.
             return Payload::ResizeCameraAnimationClip{"cam_1", kMainCamera, 2, 4};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             const auto clip = SceneCameraAnimationProjection::clip("cam_1", after);
             ASSERT_TRUE(clip.has_value());
             EXPECT_EQ(clip->startTime, 2);
             EXPECT_EQ(clip->endTime, 4);
         },
         std::nullopt},
        {"replaceCameraAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // The clip to replace is found by the id inside the new clip, as the payload has no
             // separate target field.
             SceneCameraAnimationClip clip = cameraClip("cam_1", 1, 3);
             clip.name = "Renamed";
             return Payload::ReplaceCameraAnimationClip{clip};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneCameraAnimationProjection::clip("cam_1", after)->name, "Renamed");
         },
         std::nullopt},
        {"removeCameraAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // The payload repeats the camera the clip targets, and the two must agree before
             // anything is removed.
             return Payload::RemoveCameraAnimationClip{"cam_1", kMainCamera};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_FALSE(SceneCameraAnimationProjection::clip("cam_1", after).has_value());
         },
         std::nullopt},
        {"removeCameraAnimationClip of another camera", clipDocument,
         [](const SceneDocument&) {
             // cam_1 exists but animates the main camera. The code is therefore that of an invalid
             // clip and not that of a missing one.
             return Payload::RemoveCameraAnimationClip{"cam_1", kSideCamera};
         },
         nullptr,
         ExpectedFailure{Code::invalidAnimationClip,
                         "The animation clip does not target the requested camera."}},
        {"createDeviceTransformAnimationClip growing the canvas", clipDocument,
         [](const SceneDocument&) {
             // The clip ends at 12, past the end of the canvas, while the minimum of 1 has no
             // effect.
             return Payload::CreateDeviceTransformAnimationClip{transformClip("move_2", 8, 12), 1};
         },
         [](const SceneDocument& before, const SceneDocument& after) {
             EXPECT_TRUE(
                 SceneDeviceTransformAnimationProjection::clip("move_2", after).has_value());
             // Comparing with the old canvas after changing only the duration shows that growth
             // leaves the size alone.
             SceneDocument::Canvas expected = before.canvas;
             expected.duration = 12;
             EXPECT_EQ(after.canvas, expected);
         },
         std::nullopt},
        {"createDeviceTransformAnimationClip with a zero minimum duration", clipDocument,
         [](const SceneDocument&) {
             // The clip itself is sound, running from 7 to 8. The minimum duration of 0 is what
             // gets refused, so a zero is not read as having no minimum.
             return Payload::CreateDeviceTransformAnimationClip{transformClip("move_2", 7, 8), 0};
         },
         nullptr,
         ExpectedFailure{Code::invalidAnimationClip, "The device animation duration is invalid."}},
        {"updateDeviceTransformAnimationClip", clipDocument,
         [](const SceneDocument&) {
             SceneDeviceTransformAnimationClip clip = transformClip("move_1", 4, 6);
             // Updating sends the whole clip under its existing id, here with a different end
             // position.
             clip.endTransform.position.x = 3;
             return Payload::UpdateDeviceTransformAnimationClip{clip};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneDeviceTransformAnimationProjection::clip("move_1", after)
                           ->endTransform.position.x,
                       3);
         },
         std::nullopt},
        {"removeDeviceTransformAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // The clip id comes with the instance it moves, the counterpart of the camera id in
             // the camera rows.
             return Payload::RemoveDeviceTransformAnimationClip{"move_1", "phone"};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_FALSE(
                 SceneDeviceTransformAnimationProjection::clip("move_1", after).has_value());
         },
         std::nullopt},
        {"createDeviceArticulationAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // A clip is created under an id not yet in use, on the articulation that
             // articulationClip chooses.
             return Payload::CreateDeviceArticulationAnimationClip{articulationClip("art_2", 3, 4),
                                                                   1};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_TRUE(
                 SceneDeviceArticulationAnimationProjection::clip("art_2", after).has_value());
         },
         std::nullopt},
        {"createDeviceArticulationAnimationClip with an infinite end", clipDocument,
         [](const SceneDocument&) {
             // An infinite end would make the canvas infinitely long if it were allowed to grow to
             // fit. The minimum of 1 is valid, so the message is about the clip's own times.
             return Payload::CreateDeviceArticulationAnimationClip{
                 articulationClip("art_2", 3, std::numeric_limits<double>::infinity()), 1};
         },
         nullptr,
         ExpectedFailure{Code::invalidAnimationClip,
                         "The articulation animation duration is invalid."}},
        {"updateDeviceArticulationAnimationClip", clipDocument,
         [](const SceneDocument&) {
             SceneDeviceArticulationAnimationClip clip = articulationClip("art_1", 1, 2);
             // Only the name is set apart from what the helper builds, and the clip is found again
             // by its unchanged id.
             clip.name = "Close";
             return Payload::UpdateDeviceArticulationAnimationClip{clip};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneDeviceArticulationAnimationProjection::clip("art_1", after)->name,
                       "Close");
         },
         std::nullopt},
        {"updateDeviceArticulationAnimationEndpoints", clipDocument,
         [](const SceneDocument&) {
             SceneDeviceArticulationAnimationEndpointUpdate update;
             update.clipID = "art_1";
             update.targetInstanceID = "phone";
             update.articulationID = "lid";
             update.endpoint = SceneDeviceArticulationAnimationEndpoint::end;
             update.value = 0.5;
             // The expected model stands once, outside the list, and so applies to all the updates
             // in the operation.
             return Payload::UpdateDeviceArticulationAnimationEndpoints{phoneDeviceID(), {update}};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             // The update addressed the end, so 0.5 must appear as the clip's end value.
             EXPECT_EQ(SceneDeviceArticulationAnimationProjection::clip("art_1", after)->endValue,
                       0.5);
         },
         std::nullopt},
        {"removeDeviceArticulationAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // Three values identify the clip: its id, its instance and its articulation. The rows
             // below change one of them at a time.
             return Payload::RemoveDeviceArticulationAnimationClip{"art_1", "phone", "lid"};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_FALSE(
                 SceneDeviceArticulationAnimationProjection::clip("art_1", after).has_value());
         },
         std::nullopt},
        {"removeDeviceArticulationAnimationClip of another articulation", clipDocument,
         [](const SceneDocument&) {
             // The clip and the instance are right, and stand is a real articulation of the phone,
             // yet art_1 animates the lid. Removing it on a mismatch would delete a clip the
             // sender did not mean.
             return Payload::RemoveDeviceArticulationAnimationClip{"art_1", "phone", "stand"};
         },
         nullptr,
         ExpectedFailure{Code::invalidAnimationClip,
                         "The clip does not target that articulation."}},
        {"removeDeviceArticulationAnimationClip of a missing clip", clipDocument,
         [](const SceneDocument&) {
             // The instance and articulation match existing ones, so only the clip id is wrong.
             // The message names the articulation family, unlike the general wording used for
             // camera clips.
             return Payload::RemoveDeviceArticulationAnimationClip{"art_9", "phone", "lid"};
         },
         nullptr,
         ExpectedFailure{Code::animationClipNotFound,
                         "The articulation animation clip no longer exists."}},
        {"createDeviceScreenScrollAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // Scroll clips are created in the same way as the other families: the clip first,
             // then a positive minimum canvas duration.
             return Payload::CreateDeviceScreenScrollAnimationClip{scrollClip("scroll_2", 3, 4), 1};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_TRUE(
                 SceneDeviceScreenScrollAnimationProjection::clip("scroll_2", after).has_value());
         },
         std::nullopt},
        {"createDeviceScreenScrollAnimationClip with a negative minimum duration", clipDocument,
         [](const SceneDocument&) {
             // The clip is the one accepted in the row above, so the negative minimum alone causes
             // the refusal.
             return Payload::CreateDeviceScreenScrollAnimationClip{scrollClip("scroll_2", 3, 4),
                                                                   -1};
         },
         nullptr,
         ExpectedFailure{Code::invalidAnimationClip,
                         "The screen-scroll animation duration is invalid."}},
        {"updateDeviceScreenScrollAnimationClip", clipDocument,
         [](const SceneDocument&) {
             SceneDeviceScreenScrollAnimationClip clip = scrollClip("scroll_1", 1, 2);
             // Progress is the value being animated, and it is read back from the end of the clip
             // with the same id.
             clip.endVerticalProgress = 0.5;
             return Payload::UpdateDeviceScreenScrollAnimationClip{clip};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_EQ(SceneDeviceScreenScrollAnimationProjection::clip("scroll_1", after)
                           ->endVerticalProgress,
                       0.5);
         },
         std::nullopt},
        {"removeDeviceScreenScrollAnimationClip", clipDocument,
         [](const SceneDocument&) {
             // The screen slot is part of the identification, because a device may have more than
             // one screen.
             return Payload::RemoveDeviceScreenScrollAnimationClip{"scroll_1", "phone", "primary"};
         },
         [](const SceneDocument&, const SceneDocument& after) {
             EXPECT_FALSE(
                 SceneDeviceScreenScrollAnimationProjection::clip("scroll_1", after).has_value());
         },
         std::nullopt},
        {"removeDeviceScreenScrollAnimationClip of another screen", clipDocument,
         [](const SceneDocument&) {
             // scroll_1 belongs to the primary screen, so naming another slot is an invalid
             // request and not a missing clip.
             return Payload::RemoveDeviceScreenScrollAnimationClip{"scroll_1", "phone",
                                                                   "secondary"};
         },
         nullptr,
         ExpectedFailure{Code::invalidAnimationClip,
                         "The clip does not target that device screen."}},
        {"removeDeviceScreenScrollAnimationClip of a missing clip", clipDocument,
         [](const SceneDocument&) {
             // The counterpart of the row above: the screen is right and the clip is unknown,
             // which gives the not-found code with this family's wording.
             return Payload::RemoveDeviceScreenScrollAnimationClip{"scroll_9", "phone", "primary"};
         },
         nullptr,
         ExpectedFailure{Code::animationClipNotFound,
                         "The screen-scroll animation clip no longer exists."}},
    };
}

// Runs the rows in order and adds each payload's kind to covered. The set belongs to the caller,
// which passes the same one for several tables and inspects it at the end.
void run(const std::vector<Case>& cases, std::set<SceneOperationPayloadKind>& covered) {
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SceneDocument document = testCase.start();
        // The copy is taken before the first call, as it is the only record of what the input
        // looked like.
        const SceneDocument untouched = document;
        const SceneOperation op = operation(testCase.payload(document), document);
        // The kind is recorded before the outcome is known, so a refusal row counts as coverage
        // just as a successful one does.
        covered.insert(op.payload.kind());
        if (testCase.failure) {
            // The reducer reports a refusal by throwing. domainFailure runs the call and hands
            // back the failure, so its parts can be compared like ordinary values.
            const SceneDomainFailure failure =
                domainFailure([&] { SceneReducer::applying(op, document); });
            EXPECT_EQ(failure.code, testCase.failure->code) << failure.message;
            if (!testCase.failure->message.empty()) {
                EXPECT_EQ(failure.message, testCase.failure->message);
            }
            // A refusal must also say that the project was left as it was, since that flag is what
            // a caller can go by without comparing documents.
            EXPECT_TRUE(failure.projectUnchanged);
        } else {
            SceneOperationResult result;
            // Catching the refusal here turns it into a failure of this row alone. Uncaught, it
            // would end the test and the later rows would not run.
            try {
                result = SceneReducer::applying(op, document);
            } catch (const SceneDomainFailure& failure) {
                ADD_FAILURE() << "unexpected failure " << ::testing::PrintToString(failure);
                // There is no result to examine, so the remaining checks of this row are skipped;
                // result still holds its default value.
                continue;
            }
            EXPECT_TRUE(result.changed);
            // An applied operation advances the revision by exactly one, however many devices or
            // clips it touches.
            EXPECT_EQ(result.document.revision, document.revision + 1);
            testCase.expect(document, result.document);
            // The operation is applied to the same start document again and not to the result, so
            // its expected revision still fits. Comparing whole results covers the document as
            // well as the changed flag.
            EXPECT_EQ(SceneReducer::applying(op, document), result) << "not deterministic";
        }
        EXPECT_EQ(document, untouched) << "input changed";
    }
}

// The tables share one set, so a kind may be covered by any of them. They have to run before the
// final loop, which reads what they collected.
TEST(SceneReducerDispatchTest, AppliesEveryPayloadKindThroughItsArea) {
    std::set<SceneOperationPayloadKind> covered;
    run(deviceCases(), covered);
    run(sceneSectionCases(), covered);
    run(mediaAndAudioCases(), covered);
    run(clipCases(), covered);
    // Walking the full list of kinds makes a newly added kind fail here, by name, until some table
    // has a row for it.
    for (SceneOperationPayloadKind kind : allSceneOperationPayloadKinds()) {
        EXPECT_TRUE(covered.contains(kind)) << "no case for " << toString(kind);
    }
}

}  // namespace
}  // namespace mirel::scene::reducertest
