/*
 * Checks that writing a camera over a stored document gives the same bytes as rewriting each
 * managed member, while leaving untouched parts in shared storage. The fullWrite helper is the
 * reference: it runs on its own thread, away from what a validation scope on the test's thread
 * remembers. Writes inside a scope are chained, each starting from the document the last one
 * produced. Further tests check that a reading remembered in a scope equals a fresh one, and that
 * it is not used once the entry has been edited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CameraReducerTestDocuments.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Scene/SceneTestJSON.h"

namespace mirel::scene {
namespace {

using jsontest::encoded;
using jsontest::parse;
using Settings = SceneCameraSettings;

// The sections a camera write touches, encoded.
std::string cameraSections(const SceneDocument& document) {
    // Comparing encoded text is stricter than comparing values: 0 and -0.0 are equal numbers but
    // are written differently. An absent active camera shows as "-".
    return encoded(JSONArray(document.cameras.items())) + " " + encoded(document.renderEffects) +
           " " + document.activeCameraID.value_or("-");
}

// The cameras text must hold a JSON array, as its result is dereferenced unchecked. The render
// effects may be any JSON value, and one stored form passes an array there.
SceneDocument heroDocumentWith(const std::string& cameras, const std::string& renderEffects,
                               std::optional<std::string> activeCameraID = "camera_hero") {
    SceneDocument document;
    document.cameras = *parse(cameras).array();
    document.renderEffects = parse(renderEffects);
    document.activeCameraID = std::move(activeCameraID);
    return document;
}

using camerareducertest::domainFailure;
using camerareducertest::expectedFailure;
using camerareducertest::heroSettings;

// Stored forms the writer meets: its own form, older and partial forms, unknown keys, numbers kept
// as their source text, members of the wrong kind, and a second camera that must stay shared.
const std::vector<std::pair<std::string, std::string>>& storedForms() {
    // Tests pick entries by position: the first form must hold the hero camera alone, and the
    // second must hold it first with another camera after it. New forms belong at the end.
    static const std::vector<std::pair<std::string, std::string>> forms = {
        {R"([{"id": "camera_hero", "name": "Old"}])", "{}"},
        {R"([{"id": "camera_hero", "name": "Old", "studioNote": 1, "fieldOfViewDegrees": 48.0,
              "zNear": 5e-2, "focalBlurSampleCount": 32.0, "apertureBladeCount": "9",
              "transform": {"position": {"x": 0, "y": 0, "z": 9, "w": "kept"}, "extra": true,
                            "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "scale": 2}},
             {"id": "camera_side", "name": "Side"}])",
         R"({"vignette": {"intensity": 0.4, "radius": 0.7, "feather": 2},
             "depthOfField": {"enabled": false, "focusPoint": [0, 0], "maximumBlurRadius": 4,
                              "quality": "high"},
             "fringe": {"colorFringeStrength": 0.3}, "bloom": {"enabled": true},
             "hdr": {"wantsHDR": true, "averageGray": 3}, "colorAdjustments": {"contrast": 1.2},
             "chromaticAberration": 4})"},
        {R"([{"id": "camera_side"}, {"id": "camera_hero", "transform": [], "aperture": "wide"}])",
         "[]"},
        {R"([{"id": "camera_hero", "name": "Hero", "transform": {"space": "world",
              "position": {"x": 1, "y": 2, "z": 3}}}])",
         R"({"motionBlur": 1, "hdr": {"enabled": true, "valueRangeConvention": "mirelCompatibleV1",
             "whitePoint": 0.75, "note": "x"}})"},
    };
    return forms;
}

// Changes touching each group of members the writer manages.
const std::vector<std::function<void(Settings&)>>& edits() {
    // The order matters, because the edits are applied one after another to the same settings. The
    // edits that set -0.0 follow one that sets the same member to 0, so at that point old and new
    // value are equal numbers with different bits.
    static const std::vector<std::function<void(Settings&)>> changes = {
        [](Settings& s) { s.fieldOfViewDegrees = 35; },
        [](Settings& s) { s.rig.pivot.y = 0.25; },
        [](Settings& s) { s.rig.cameraLocalPosition.x = -0.0; },
        [](Settings& s) {
            s.rig.orbitRotationDegrees = {10, 20, 30};
        },
        [](Settings& s) { s.name = "Renamed"; },
        [](Settings& s) {
            s.clipping = {0.5, 90, false, {}};
        },
        [](Settings& s) { s.imageAdjustments.contrast = 0.75; },
        [](Settings& s) { s.imageAdjustments.vignetteIntensity = 0.125; },
        [](Settings& s) { s.lensEffects.focusBlur.target = SceneCameraFocusTarget::center; },
        [](Settings& s) { s.lensEffects.focusBlur.apertureBladeCount = 5; },
        [](Settings& s) { s.lensEffects.motionBlur.intensity = 0.9; },
        [](Settings& s) { s.lensEffects.hdr.whitePoint = 0.5; },
        [](Settings& s) { s.lensEffects.colorFringe.strength = 0; },
        // Equal numbers with other bits are written differently (alone they are no change).
        [](Settings& s) { s.lensEffects.colorFringe.strength = -0.0; },
        [](Settings& s) {
            // The edit before this one left the document at 0, since -0.0 alone was no change. The
            // new field of view now forces a write, and the writer must also store the -0.0 it
            // passed over before, as a full rewrite does.
            s.lensEffects.colorFringe.strength = -0.0;
            s.fieldOfViewDegrees = 36;
        },
        [](Settings& s) { s.rig.pivot.y = 0; },
        [](Settings& s) {
            // The same trap within a nested member: the pivot differs in its sign bit alone, and
            // zFar is what makes this a change.
            s.rig.pivot.y = -0.0;
            s.clipping.zFar = 95;
        },
    };
    return changes;
}

// The write that skips nothing: the stored document when the settings are those read from it, else
// every managed member visited and written. Run where no validation scope remembers anything.
SceneDocument fullWrite(const Settings& settings, const SceneDocument& document) {
    SceneDocument result;
    // The caller may hold a scope on its own thread, which the new thread does not share. Joining
    // before the return keeps the captured references valid and makes the result visible here. An
    // exception leaving the lambda would end the whole test program.
    std::thread([&] {
        const JSONValue* active = SceneCameraProjection::activeCamera(document);
        // A document without an active camera, or with one that is not an object, is always
        // rewritten. Extension fields are removed before comparing because they have no place in
        // the document and would make equal cameras look changed.
        const bool unchanged =
            active != nullptr && active->isObject() &&
            settings.withoutExtensionFields() == SceneCameraProjection::settings(document);
        result = unchanged ? document : SceneCameraProjection::rewriting(settings, document);
    }).join();
    return result;
}

// The first half writes once with no scope open. The second half opens a scope and repeats the
// write, then applies the edits in turn.
TEST(SceneCameraPatchedWrite, WritingOverAStoredEntryGivesTheBytesOfARewrite) {
    for (const auto& [cameras, renderEffects] : storedForms()) {
        SCOPED_TRACE(cameras + " " + renderEffects);
        const SceneDocument stored = heroDocumentWith(cameras, renderEffects);
        const SceneDocument patched = SceneCameraProjection::applying(heroSettings(), stored);
        EXPECT_EQ(cameraSections(patched), cameraSections(fullWrite(heroSettings(), stored)));

        // Later edits within one transaction start from what this projection wrote itself.
        const SceneValidationMemo::Scope scope;
        // The scope may save work but must not alter the result, so this write has to match the
        // one made without it.
        SceneDocument current =
            SceneCameraProjection::validatingAndApplying(heroSettings(), stored);
        EXPECT_EQ(cameraSections(current), cameraSections(patched));
        Settings settings = heroSettings();
        for (std::size_t index = 0; index < edits().size(); ++index) {
            SCOPED_TRACE(index);
            edits()[index](settings);
            const SceneDocument next =
                SceneCameraProjection::validatingAndApplying(settings, current);
            // The reference starts from the same document as the patched write, and not from the
            // first stored one. Both sides then share the history of earlier edits, and a
            // difference points to this step.
            EXPECT_EQ(cameraSections(next), cameraSections(fullWrite(settings, current)));
            current = next;
        }
    }
}

// The object pointers are compared by address, so an equal copy would not pass. This guards the
// sharing that keeps small edits cheap.
TEST(SceneCameraPatchedWrite, UnchangedPartsKeepTheirStorage) {
    const SceneDocument stored = heroDocumentWith(std::get<0>(storedForms()[1]), "{}");
    const SceneValidationMemo::Scope scope;
    const SceneDocument first =
        SceneCameraProjection::validatingAndApplying(heroSettings(), stored);
    Settings settings = heroSettings();
    settings.fieldOfViewDegrees = 30;
    const SceneDocument second = SceneCameraProjection::validatingAndApplying(settings, first);

    // The other camera and the render effects are the very trees stored before.
    EXPECT_EQ(second.cameras[1].object(), stored.cameras[1].object());
    // Compared with the first write and not with the stored document, because that write filled
    // the empty render effects with the managed members.
    EXPECT_EQ(second.renderEffects.object(), first.renderEffects.object());
    const JSONObject& entry = *second.cameras[0].object();
    // The field of view lies outside the transform, so this nested tree must be carried over and
    // not rebuilt.
    EXPECT_EQ(entry.at("transform").object(), first.cameras[0].object()->at("transform").object());
    EXPECT_EQ(entry.at("fieldOfViewDegrees"), JSONValue(30));
    // Saving the same camera again changes nothing at all.
    EXPECT_EQ(
        SceneCameraProjection::validatingAndApplying(settings, second).cameras.storageIdentity(),
        second.cameras.storageIdentity());
}

// What a fresh reading of the document gives, encoded so that every bit counts.
std::string freshReading(const SceneDocument& document) {
    // The result is fresh only if no scope is active on the calling thread, so the test below
    // calls it from a new one.
    return encoded(SceneCameraProjection::settings(document).toJSON());
}

// A write may remember the settings it was given, but a reading can differ from them. Each case
// holds something that reading changes or that a comparison by value would miss.
TEST(SceneCameraPatchedWrite, RememberedReadingOfAWrittenCameraIsWhatReadingGives) {
    std::vector<Settings> cases;
    cases.push_back(heroSettings());
    Settings negativeZeros = heroSettings();
    // Reading clamps image adjustments, which turns a negative zero into zero.
    negativeZeros.imageAdjustments = {-0.0, -0.0, -0.0, -0.0, {}};
    negativeZeros.lensEffects.motionBlur.intensity = -0.0;
    negativeZeros.rig.pivot.x = -0.0;
    cases.push_back(negativeZeros);
    // Reading trims the name to "Hero" and finds no extension fields, since these are not written.
    // Remembering the settings as passed in would return both unchanged.
    Settings untrimmed = heroSettings();
    untrimmed.name = "  Hero \n";
    untrimmed.extensionFields.set("clientHint", true);
    untrimmed.rig.extensionFields.set("note", "kept out");
    cases.push_back(untrimmed);

    for (const auto& [cameras, renderEffects] : storedForms()) {
        const SceneDocument stored = heroDocumentWith(cameras, renderEffects);
        for (const Settings& settings : cases) {
            SCOPED_TRACE(cameras + " " + settings.name);
            // Each pair gets a new scope, so nothing remembered from an earlier case can answer
            // for this one.
            const SceneValidationMemo::Scope scope;
            const SceneDocument written =
                SceneCameraProjection::validatingAndApplying(settings, stored);
            const std::string remembered =
                encoded(SceneCameraProjection::settings(written).toJSON());
            // Outside the scope nothing is remembered.
            std::string read;
            std::thread([&] { read = freshReading(written); }).join();
            EXPECT_EQ(remembered, read);
        }
    }
}

TEST(SceneCameraPatchedWrite, EditedEntryIsReadAgainWithinAScope) {
    const SceneValidationMemo::Scope scope;
    const SceneDocument written = SceneCameraProjection::validatingAndApplying(
        heroSettings(), heroDocumentWith(std::get<0>(storedForms()[0]), "{}"));
    // This stored form has no field of view, so 48 can only come from the settings just written.
    EXPECT_EQ(SceneCameraProjection::settings(written).fieldOfViewDegrees, 48);

    // A stored value out of range reads as the default camera with the stored identity.
    SceneDocument edited = written;
    // The entry is copied, changed and put back, which leaves the written document as it was. A
    // reading remembered for the old entry must not answer for the new one, or 48 would come back
    // in place of the fallback.
    JSONObject entry = *edited.cameras[0].object();
    entry.set("fieldOfViewDegrees", 400);
    edited.cameras[0] = entry;
    Settings fallback = Settings::workspaceDefault();
    fallback.id = "camera_hero";
    fallback.name = "Hero";
    EXPECT_EQ(SceneCameraProjection::settings(edited), fallback);

    // Renaming the camera in the stored entry: the active camera is another one now.
    entry.set("id", "camera_other");
    // The active ID still says "camera_hero", but no entry has that ID now. The first entry,
    // "camera_other", becomes the active one, so an update meant for the hero camera must be
    // refused.
    edited.cameras[0] = entry;
    const SceneOperation operation{"request",
                                   0,
                                   SceneOperationAuthor::human,
                                   {},
                                   SceneOperationPayload::SetActiveCamera{heroSettings()}};
    EXPECT_EQ(domainFailure([&] { SceneReducer::applying(operation, edited); }),
              expectedFailure(SceneDomainFailure::Code::invalidCamera,
                              "Only the active authored camera can be updated.", false,
                              "Reload the project camera."));
}

}  // namespace
}  // namespace mirel::scene
