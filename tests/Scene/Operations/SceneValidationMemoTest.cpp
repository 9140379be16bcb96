#include "Mirel/Scene/Document/SceneValidationMemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "SceneReducerTestSupport.h"

namespace mirel::scene::reducertest {
namespace {

using Memo = SceneValidationMemo;

struct DocumentOutcome {
    std::optional<SceneDocument> document;
    std::optional<std::string> failure;  // code, message and suggested action
    friend bool operator==(const DocumentOutcome&, const DocumentOutcome&) = default;
};

// Applies every payload the way a transaction does (the start revision put back after each
// step), recording each step's document or failure.
std::vector<DocumentOutcome> transactionOutcomes(const std::vector<Payload>& payloads,
                                                 const SceneDocument& loaded) {
    std::vector<DocumentOutcome> outcomes;
    SceneDocument working = loaded;
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        const SceneOperation operation{"request." + std::to_string(index), loaded.revision,
                                       SceneOperationAuthor::human, at(60), payloads[index]};
        try {
            working = SceneReducer::applying(operation, working).document;
            working.revision = loaded.revision;
            outcomes.push_back({working, std::nullopt});
        } catch (const SceneDomainFailure& failure) {
            outcomes.push_back({std::nullopt, std::string(toString(failure.code)) + " " +
                                                  failure.message + " " +
                                                  failure.suggestedAction.value_or("")});
        }
    }
    return outcomes;
}

TEST(SceneValidationMemoTest, TransactionGivesTheSameResultsAndFailuresWithTheMemo) {
    SceneDeviceTransform moved;
    moved.position.x = 1.5;
    const std::string phoneDevice = SceneDeviceInstance::workspaceDefault().deviceID;
    // Passing steps interleaved with steps that fail in the clip checks the memo may skip.
    const std::vector<Payload> payloads = {
        Payload::SetDeviceTransform{"phone", moved},
        Payload::MoveCameraAnimationClip{"cam_1", kMainCamera, 2},
        Payload::ResizeCameraAnimationClip{"cam_1", kMainCamera, 0, 20},  // past the timeline
        Payload::SetTimelineDuration{2},                                  // shorter than clips
        Payload::SetDeviceArticulation{"phone", phoneDevice, "lid", 0.6},
        Payload::SetActiveCamera{cameraState(55)},
        Payload::UpdateBackgroundAudio{0.5, false},  // no track
        Payload::RemoveDevice{"phone"},              // clips still target it
        Payload::SetTimelineDuration{12},
        Payload::MoveCameraAnimationClip{"cam_1", kMainCamera, 9},
        Payload::ResizeCameraAnimationClip{"cam_1", kMainCamera, 1, 4},
        Payload::RemoveDevice{"laptop"},
        Payload::SetDeviceColor{"phone", phoneDevice, "mirel.color.2"},
        Payload::SetTimelineDuration{12},
    };
    const SceneDocument loaded = clipDocument();
    const std::vector<DocumentOutcome> withoutMemo = transactionOutcomes(payloads, loaded);
    const Memo::Scope transaction;
    const std::vector<DocumentOutcome> withMemo = transactionOutcomes(payloads, loaded);
    EXPECT_EQ(withMemo, withoutMemo);
    // The sequence exercises both outcomes.
    EXPECT_TRUE(std::any_of(withMemo.begin(), withMemo.end(), [](const DocumentOutcome& outcome) {
        return outcome.failure.has_value();
    }));
    EXPECT_TRUE(std::any_of(withMemo.begin(), withMemo.end(), [](const DocumentOutcome& outcome) {
        return outcome.document.has_value();
    }));
}

// After a pass is remembered, a change to any input of a step must run that step again.
TEST(SceneValidationMemoTest, EveryInputOfARememberedStepIsCheckedAgainWhenItChanges) {
    const SceneDocument valid = clipDocument();
    SceneDocument withoutCamera = valid;
    withoutCamera.cameras.eraseIf(
        [](const JSONValue& camera) { return *camera.object()->at("id").string() == kMainCamera; });
    SceneDocument withoutPhone = valid;
    withoutPhone.devices.eraseIf(
        [](const JSONValue& device) { return *device.object()->at("id").string() == "phone"; });
    SceneDocument shortCanvas = valid;
    shortCanvas.canvas.duration = 2;
    SceneDocument withOverlap = valid;
    SceneCameraAnimationClip overlapping = cameraClip("cam_2", 2, 4);
    withOverlap.animationClips.push_back(
        SceneCameraAnimationProjection::upserting(overlapping, valid).animationClips.back());

    SceneDocument withTransformOverlap = valid;
    withTransformOverlap.animationClips.push_back(
        SceneDeviceTransformAnimationProjection::upserting(transformClip("move_2", 5, 7), valid)
            .animationClips.back());

    SceneDocument withDuplicateClip = valid;
    withDuplicateClip.animationClips.push_back(valid.animationClips.back());

    const struct {
        const char* name;
        const SceneDocument& document;
        Code code;
    } cases[] = {
        {"clip identifier repeated", withDuplicateClip, Code::invalidAnimationClip},
        {"camera removed", withoutCamera, Code::invalidAnimationClip},
        {"device removed", withoutPhone, Code::deviceNotFound},
        {"canvas shortened", shortCanvas, Code::invalidAnimationClip},
        {"overlapping clip added", withOverlap, Code::animationClipOverlap},
        {"overlapping transform clip added", withTransformOverlap, Code::animationClipOverlap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failureCode = [&]() -> std::optional<Code> {
            try {
                SceneAnimationClipValidator::validateDocumentAnimations(c.document);
                SceneDeviceProjection::devices(c.document);
            } catch (const SceneDomainFailure& failure) {
                return failure.code;
            }
            return std::nullopt;
        };
        const std::optional<Code> unremembered = failureCode();
        EXPECT_EQ(unremembered, c.code);
        const Memo::Scope scope;
        SceneAnimationClipValidator::validateDocumentAnimations(valid);
        SceneDeviceProjection::devices(valid);
        EXPECT_EQ(failureCode(), unremembered);
    }
}

// Remembered passes hold the very storage of the sections they read: a section changed in place on
// the document that passed (not on a copy) must be checked again.
TEST(SceneValidationMemoTest, ASectionChangedInPlaceAfterItsPassIsCheckedAgain) {
    const auto withEntry = [](JSONValue& entry, const char* key, JSONValue value) {
        JSONObject object = *entry.object();
        object.set(key, std::move(value));
        entry = JSONValue(std::move(object));
    };
    const Memo::Scope scope;
    SceneDocument document = clipDocument();
    const SceneDocument untouched = document;
    ASSERT_EQ(committedCheckFailure(document), std::nullopt);

    withEntry(document.devices[1], "transform", "sideways");  // the laptop, no clip targets it
    EXPECT_EQ(committedCheckFailure(document), "A stored device transform is malformed.");
    document = untouched;
    ASSERT_EQ(committedCheckFailure(document), std::nullopt);
    document.devices.eraseIf(
        [](const JSONValue& device) { return *device.object()->at("id").string() == "phone"; });
    EXPECT_EQ(committedCheckFailure(document), "The animation target device no longer exists.");
    document = untouched;
    ASSERT_EQ(committedCheckFailure(document), std::nullopt);
    for (JSONValue& camera : document.cameras) {
        if (*camera.object()->at("id").string() == kMainCamera) {
            withEntry(camera, "id", "cam_x");
        }
    }
    EXPECT_EQ(committedCheckFailure(document), "The target camera does not exist.");
    // The copy taken before still shares nothing that changed and still passes.
    EXPECT_EQ(committedCheckFailure(untouched), std::nullopt);
}

// A copy of `document` whose entry with the identifier in `section` is replaced in place by a
// changed copy.
template <typename Change>
SceneDocument withEntryChanged(const SceneDocument& document,
                               SceneSharedList<JSONValue> SceneDocument::*section,
                               const std::string& id, Change change) {
    SceneDocument changed = document;
    for (JSONValue& entry : changed.*section) {
        if (*entry.object()->at("id").string() == id) {
            JSONObject object = *entry.object();
            change(object);
            entry = JSONValue(std::move(object));
        }
    }
    return changed;
}

// Once a document's clip checks passed, a later document is checked again only where its clips,
// canvas, cameras or device entries differ; every edit of an entry a clip reads (or of the list
// the device clips read whole), and every canvas that reads a clip differently, fails as it does
// without the memo, also when the last pass itself came from such a partial check.
TEST(SceneValidationMemoTest, ClipChecksRunAgainForEveryEntryAnEditChanges) {
    const SceneDocument valid = clipDocument();  // every clip on "phone"; "laptop" has none
    const auto renamed = [](std::string id) {
        return [id = std::move(id)](JSONObject& entry) { entry.set("id", id); };
    };
    const auto devices = &SceneDocument::devices;
    SceneDeviceInstance movedLaptop = SceneDeviceProjection::devices(valid).at(1);
    movedLaptop.transform.position.x = 3;
    const SceneDocument laptopMoved = SceneDeviceProjection::applying(
        {SceneDeviceProjection::devices(valid).at(0), movedLaptop}, valid);
    const auto onCanvas = [](SceneDocument document, double duration, double frameRate) {
        document.canvas.duration = duration;
        document.canvas.frameRate = frameRate;
        return document;
    };
    SceneDocument withoutTransformClip = laptopMoved;
    withoutTransformClip.animationClips.eraseIf([](const SceneAnimationClipRecord& record) {
        return record.cachedDeviceTransformClip != nullptr;
    });
    const struct {
        const char* name;
        SceneDocument document;
        std::optional<std::string> expected;  // the failure's message, or a pass
    } steps[] = {
        {"valid", valid, std::nullopt},
        {"untargeted device moved", laptopMoved, std::nullopt},
        {"canvas lengthened", onCanvas(laptopMoved, 20, 30), std::nullopt},
        {"canvas cut inside a clip", onCanvas(laptopMoved, 5, 30),
         "The animation identity or time range is invalid."},
        {"frame rate changed", onCanvas(laptopMoved, 20, 7), std::nullopt},
        {"canvas lengthened again", onCanvas(laptopMoved, 30, 30), std::nullopt},
        {"targeted device renamed", withEntryChanged(laptopMoved, devices, "phone", renamed("tab")),
         "The animation target device no longer exists."},
        {"untargeted device takes the targeted identifier",
         withEntryChanged(laptopMoved, devices, "laptop", renamed("phone")),
         "Every device instance must have a unique identifier."},
        {"untargeted device malformed",
         withEntryChanged(laptopMoved, devices, "laptop",
                          [](JSONObject& entry) { entry.set("transform", "sideways"); }),
         "A stored device transform is malformed."},
        {"camera renamed",
         withEntryChanged(laptopMoved, &SceneDocument::cameras, kMainCamera, renamed("cam_x")),
         "The target camera does not exist."},
        {"transform clip removed", withoutTransformClip, std::nullopt},
        {"targeted device renamed without transform clips",
         withEntryChanged(withoutTransformClip, devices, "phone", renamed("tab")),
         "The articulation animation target no longer exists."},
        {"valid again", valid, std::nullopt},
    };
    const auto outcome = [](const SceneDocument& document) -> std::optional<std::string> {
        try {
            SceneAnimationClipValidator::validateDocumentAnimations(document);
        } catch (const SceneDomainFailure& failure) {
            return std::string(toString(failure.code)) + " " + failure.message;
        }
        return std::nullopt;
    };
    std::vector<std::optional<std::string>> unremembered;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        unremembered.push_back(outcome(step.document));
        if (step.expected) {
            ASSERT_TRUE(unremembered.back().has_value());
            EXPECT_NE(unremembered.back()->find(*step.expected), std::string::npos);
        }
    }
    const Memo::Scope scope;
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE(steps[index].name);
        EXPECT_EQ(outcome(steps[index].document), unremembered[index]);
    }
}

// The committed-document checks read the assets for the background, the screens, the audio and
// the environment image alike: changing only the assets runs each of them again.
TEST(SceneValidationMemoTest, CommittedDocumentChecksRunAgainWhenOnlyTheAssetsChange) {
    const SceneDocument plain = plainDocument();
    const SceneDocument withImage = withEnvironmentImage(plain);
    SceneDocument withoutAsset = withImage;
    withoutAsset.assets.clear();
    const std::optional<std::string> unremembered = committedCheckFailure(withoutAsset);
    EXPECT_EQ(unremembered, "The environment refers to a missing project asset.");
    const Memo::Scope scope;
    SceneReducer::validateCommittedDocument(withImage);
    EXPECT_EQ(committedCheckFailure(withoutAsset), unremembered);
}

// A committed-document step that passed runs again when one of its own sections changes while
// every other section stays the same tree.
TEST(SceneValidationMemoTest, CommittedDocumentChecksRunAgainWhenTheirOwnSectionChanges) {
    const SceneDocument valid = withAudio(plainDocument());
    JSONObject missing = *valid.audioTracks.front().object();
    missing.set("assetID", "asset_audio_missing");
    SceneDocument withMissingAudio = valid;
    withMissingAudio.audioTracks = {JSONValue(std::move(missing))};
    const std::optional<std::string> unremembered = committedCheckFailure(withMissingAudio);
    ASSERT_TRUE(unremembered.has_value());
    const Memo::Scope scope;
    SceneReducer::validateCommittedDocument(valid);
    EXPECT_EQ(committedCheckFailure(withMissingAudio), unremembered);
}

TEST(SceneValidationMemoTest, ComparesTreesByTheirSharedContainers) {
    const JSONValue tree = JSONObject{{"id", "phone"}, {"list", JSONArray{1, 2}}};
    const JSONValue copy = tree;
    const JSONValue rebuilt = JSONObject{{"id", "phone"}, {"list", JSONArray{1, 2}}};
    EXPECT_TRUE(Memo::isSameTree(tree, copy));
    EXPECT_FALSE(Memo::isSameTree(tree, rebuilt));  // equal, but not known to be the same
    EXPECT_TRUE(Memo::isSameTree("text", "text"));
    EXPECT_FALSE(Memo::isSameTree(1, "1"));
}

TEST(SceneValidationMemoTest, ComparesTreesByContentDownToTheBitsOfNumbers) {
    const JSONValue tree = JSONObject{{"id", "phone"}, {"list", JSONArray{1, 0.5}}};
    const JSONValue rebuilt = JSONObject{{"id", "phone"}, {"list", JSONArray{1, 0.5}}};
    EXPECT_TRUE(Memo::isIdenticalTree(tree, rebuilt));
    EXPECT_FALSE(Memo::isIdenticalTree(JSONValue(0.0), JSONValue(-0.0)));  // equal, written apart
    EXPECT_FALSE(Memo::isIdenticalTree(JSONValue(1.0), JSONValue::rawNumber("1.0")));
    EXPECT_FALSE(Memo::isIdenticalTree(tree, JSONObject{{"id", "phone"}}));
}

// A clip remembered on one canvas is checked again wherever another canvas could read its times
// differently: durations at or beyond its end read alike, shorter ones and other frame rates not.
TEST(SceneValidationMemoTest, ARememberedClipIsCheckedAgainOnACanvasThatReadsItDifferently) {
    const SceneDocument valid = clipDocument();  // clips end at 2, 3 and 6 s on a 10 s canvas
    const struct {
        double duration;
        double frameRate;
    } canvases[] = {{6, 30},  {5.9999995, 30}, {5.5, 30}, {2.9999995, 30},
                    {20, 30}, {10, 240},       {10, 0.5}, {10, 7}};
    for (const auto& canvas : canvases) {
        SCOPED_TRACE(std::to_string(canvas.duration) + " s at " + std::to_string(canvas.frameRate));
        SceneDocument changed = valid;
        changed.canvas.duration = canvas.duration;
        changed.canvas.frameRate = canvas.frameRate;
        const auto outcome = [&]() -> std::optional<std::string> {
            try {
                SceneAnimationClipValidator::validateDocumentAnimations(changed);
            } catch (const SceneDomainFailure& failure) {
                return failure.message;
            }
            return std::nullopt;
        };
        const std::optional<std::string> unremembered = outcome();
        const Memo::Scope scope;
        SceneAnimationClipValidator::validateDocumentAnimations(valid);
        EXPECT_EQ(outcome(), unremembered);
    }
}

TEST(SceneValidationMemoTest, DeviceWritesKeepTheStoredEntriesTheyLeaveUnchanged) {
    const SceneDocument loaded = plainDocument();  // "phone", then "laptop"
    SceneDeviceTransform moved;
    moved.position.x = 2;
    const SceneOperation operation{"move", loaded.revision, SceneOperationAuthor::human, at(60),
                                   Payload::SetDeviceTransform{"phone", moved}};
    const SceneDocument unremembered = SceneReducer::applying(operation, loaded).document;
    const Memo::Scope scope;
    const SceneDocument remembered = SceneReducer::applying(operation, loaded).document;
    const SceneDocument again = SceneReducer::applying(operation, loaded).document;
    EXPECT_EQ(remembered, unremembered);
    EXPECT_EQ(SceneDocumentCodec().encode(remembered), SceneDocumentCodec().encode(unremembered));
    EXPECT_EQ(SceneDocumentCodec().encode(again), SceneDocumentCodec().encode(unremembered));
    EXPECT_FALSE(Memo::isSameTree(remembered.devices.at(0), loaded.devices.at(0)));
    EXPECT_TRUE(Memo::isSameTree(remembered.devices.at(1), loaded.devices.at(1)));
    EXPECT_TRUE(Memo::isSameTree(again.devices.at(0), remembered.devices.at(0)));
}

TEST(SceneValidationMemoTest, RewritingAClipWithTheSameValuesGivesTheSameEntry) {
    const SceneDocument loaded = clipDocument();
    const SceneOperation operation{"move", loaded.revision, SceneOperationAuthor::human, at(60),
                                   Payload::MoveCameraAnimationClip{"cam_1", kMainCamera, 4.5}};
    const SceneDocument unremembered = SceneReducer::applying(operation, loaded).document;
    const Memo::Scope scope;
    const SceneDocument first = SceneReducer::applying(operation, loaded).document;
    const SceneDocument second = SceneReducer::applying(operation, loaded).document;
    EXPECT_EQ(first, unremembered);
    EXPECT_EQ(SceneDocumentCodec().encode(second), SceneDocumentCodec().encode(unremembered));
    EXPECT_EQ(first.animationClips.at(0).cachedCameraClip,
              second.animationClips.at(0).cachedCameraClip);
}

// An edit of one device writes the others over the entries they were last written to: those
// entries, members the instance does not know included, are kept as they are.
TEST(SceneValidationMemoTest, ADeviceWrittenOverItsOwnEntryKeepsThatEntry) {
    SceneDocument loaded =
        withEntryChanged(plainDocument(), &SceneDocument::devices, "phone", [](JSONObject& entry) {
            entry.set("custom", "kept");
            JSONObject transform = *entry.at("transform").object();
            transform.set("note", 1.25);
            entry.set("transform", std::move(transform));
        });
    SceneDeviceTransform moved;
    moved.position.x = 2;
    const auto move = [](const std::string& id, const SceneDeviceTransform& transform,
                         const SceneDocument& document) {
        const SceneOperation operation{"move-" + id, document.revision, SceneOperationAuthor::human,
                                       at(60), Payload::SetDeviceTransform{id, transform}};
        return SceneReducer::applying(operation, document).document;
    };
    const auto twoMoves = [&] { return move("laptop", moved, move("phone", moved, loaded)); };
    const SceneDocument unremembered = twoMoves();
    const Memo::Scope scope;
    const SceneDocument phoneMoved = move("phone", moved, loaded);
    const SceneDocument bothMoved = move("laptop", moved, phoneMoved);
    EXPECT_EQ(bothMoved, unremembered);
    EXPECT_EQ(SceneDocumentCodec().encode(bothMoved), SceneDocumentCodec().encode(unremembered));
    EXPECT_TRUE(Memo::isSameTree(bothMoved.devices.at(0), phoneMoved.devices.at(0)));
    EXPECT_EQ(*bothMoved.devices.at(0).object()->at("custom").string(), "kept");
    // Moving the phone back writes a new entry that keeps the unknown members too.
    const SceneDocument movedBack =
        move("phone", SceneDeviceProjection::devices(loaded).at(0).transform, bothMoved);
    EXPECT_FALSE(Memo::isSameTree(movedBack.devices.at(0), bothMoved.devices.at(0)));
    EXPECT_EQ(SceneDeviceProjection::devices(movedBack).at(0).transform,
              SceneDeviceProjection::devices(loaded).at(0).transform);
    EXPECT_EQ(movedBack.devices.at(0).object()->at("transform").object()->at("note"),
              JSONValue(1.25));
}

// A device edit remembers the reading of the entry it wrote; that reading serves only that exact
// entry: a document whose entry is changed afterwards is read (and fails) as without the memo,
// and the document it was changed from keeps its own devices.
TEST(SceneValidationMemoTest, AWrittenDeviceEntryIsReadAgainOnceItChanges) {
    const SceneDocument loaded = plainDocument();
    SceneDeviceTransform moved;
    moved.position.x = 2;
    const SceneOperation operation{"move", loaded.revision, SceneOperationAuthor::human, at(60),
                                   Payload::SetDeviceTransform{"phone", moved}};
    const SceneDocument unremembered = SceneReducer::applying(operation, loaded).document;
    const std::vector<SceneDeviceInstance> expected = SceneDeviceProjection::devices(unremembered);

    const Memo::Scope scope;
    const SceneDocument written = SceneReducer::applying(operation, loaded).document;
    EXPECT_EQ(SceneDeviceProjection::devices(written), expected);
    SceneDocument tampered = written;
    JSONObject entry = *written.devices.at(0).object();
    entry.set("transform", "sideways");
    tampered.devices.at(0) = JSONValue(std::move(entry));
    const SceneDomainFailure failure =
        domainFailure([&] { SceneDeviceProjection::devices(tampered); });
    EXPECT_EQ(failure.message, "A stored device transform is malformed.");
    EXPECT_EQ(SceneDeviceProjection::devices(written), expected);
    EXPECT_EQ(SceneDeviceProjection::devices(written).at(0).transform.position.x, 2);
}

// The asset records and the active camera's settings are read once per exact input: a changed
// input is read again and gives what reading it without the memo gives.
TEST(SceneValidationMemoTest, RememberedReadingsFollowTheirInputs) {
    const SceneDocument valid = withAudio(plainDocument());
    SceneDocument withoutAudioAsset = valid;
    withoutAudioAsset.assets.clear();
    const auto audioFailure = [](const SceneDocument& document) -> std::optional<std::string> {
        try {
            SceneAudioAssetProjection::validateReferences(document);
        } catch (const SceneDomainFailure& failure) {
            return failure.message;
        }
        return std::nullopt;
    };
    SceneDocument zoomed = SceneCameraProjection::applying(cameraState(55), valid);
    SceneDocument sideActive = valid;
    sideActive.activeCameraID = kSideCamera;
    SceneDocument withoutEffects = valid;
    withoutEffects.renderEffects = JSONObject{};
    const std::vector<const SceneDocument*> cameraDocuments = {&valid, &zoomed, &sideActive,
                                                               &withoutEffects};
    std::vector<SceneCameraSettings> unremembered;
    for (const SceneDocument* document : cameraDocuments) {
        unremembered.push_back(SceneCameraProjection::settings(*document));
    }
    const std::optional<std::string> missingAsset = audioFailure(withoutAudioAsset);
    ASSERT_TRUE(missingAsset.has_value());

    const Memo::Scope scope;
    EXPECT_EQ(audioFailure(valid), std::nullopt);
    EXPECT_EQ(audioFailure(withoutAudioAsset), missingAsset);
    EXPECT_EQ(audioFailure(valid), std::nullopt);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t index = 0; index < cameraDocuments.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(SceneCameraProjection::settings(*cameraDocuments[index]),
                      unremembered[index]);
        }
    }
    EXPECT_EQ(unremembered[1].fieldOfViewDegrees, 55);
    EXPECT_EQ(unremembered[2].id, kSideCamera);
}

TEST(SceneValidationMemoTest, AScopeServesOnlyItsOwnThreadAndEnds) {
    EXPECT_FALSE(Memo::isActive());
    {
        const Memo::Scope outer;
        EXPECT_TRUE(Memo::isActive());
        {
            const Memo::Scope inner;  // served by the outer memo
        }
        EXPECT_TRUE(Memo::isActive());
        bool activeElsewhere = true;
        std::thread([&] { activeElsewhere = Memo::isActive(); }).join();
        EXPECT_FALSE(activeElsewhere);
    }
    EXPECT_FALSE(Memo::isActive());
}

}  // namespace
}  // namespace mirel::scene::reducertest
