/*
 * Checks the operations that add, replace, remove, move and re-screen devices in a scene document;
 * each takes a document and returns a changed copy or throws a domain failure. The helpers build
 * input from the bottom up, from a screen presentation through an instance to baseDocument, which
 * ties two devices to clips and media records. A test runs an operation on such a document, reads
 * the result back through the device projection or as plain identifier lists, and compares it with
 * values from the same builders. Where a start document is kept next to a copy, the comparison
 * proves that the operation left its input alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceOperationReducer.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Scene/Devices/DeviceTestRecords.h"
#include "Scene/Devices/DeviceTestSupport.h"

namespace mirel::scene {
namespace {

using Reducer = SceneDeviceOperationReducer;
using Code = SceneDomainFailure::Code;
using ScreenContent = std::map<std::string, std::string>;
using testing::screenImage;

// Only the media is set, so two presentations for the same asset compare equal and a result can be
// checked against a freshly built one.
SceneDeviceScreenPresentation showing(const std::string& assetID) {
    SceneDeviceScreenPresentation presentation;
    presentation.media = screenImage(assetID);
    return presentation;
}

// Sets the identity alone and leaves the rest at defaults. It does not validate, so the failure
// cases can pass an empty deviceID through it.
SceneDeviceInstance device(const std::string& id, const std::string& deviceID) {
    SceneDeviceInstance instance;
    instance.id = id;
    instance.deviceID = deviceID;
    return instance;
}

// A screen media record of the instance's slot, as an import would have stored it.
JSONValue screenRecord(const std::string& assetID, const SceneDeviceInstance& owner,
                       const std::string& slot) {
    // The digest has the 64 hexadecimal digits of a SHA-256 value, but no file stands behind it;
    // these tests look at the record, not at the image.
    SceneBackgroundAssetRecord record;
    record.id = assetID;
    record.relativePath = "Assets/Backgrounds/" + assetID + ".png";
    record.contentTypeIdentifier = "public.png";
    record.byteCount = 10;
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "request-" + assetID;
    record.destination = SceneProjectMediaDestination::screen;
    record.importedSettings = screenImage(assetID);
    // The target ties the record to one slot of one instance. The asset identifier appears here,
    // in the record id and in the owner's screenContent, and the three must agree for the media
    // clean-up checks to mean anything.
    record.screenTarget = SceneDeviceScreenTarget{owner.id, owner.deviceID, slot, showing(assetID)};
    return record.storageValue();
}

// Returns a new document with the clip added, so calls can be chained. The order of the calls is
// the order that clipIDs reports later.
SceneDocument withTransformClip(const std::string& id, const std::string& target,
                                const SceneDocument& document) {
    SceneDeviceTransformAnimationClip clip;
    clip.id = id;
    clip.targetInstanceID = target;
    clip.name = "Move";
    clip.endTimeSeconds = 1;
    return SceneDeviceTransformAnimationProjection::upserting(clip, document);
}

SceneDocument withArticulationClip(const std::string& id, const std::string& target,
                                   const SceneDocument& document) {
    SceneDeviceArticulationAnimationClip clip;
    clip.id = id;
    clip.targetInstanceID = target;
    // Names the same articulation that deviceA gives a value, so the clip refers to something the
    // device has.
    clip.articulationID = "lid";
    clip.name = "Open";
    clip.endTimeSeconds = 1;
    clip.endValue = 1;
    return SceneDeviceArticulationAnimationProjection::upserting(clip, document);
}

SceneDocument withScrollClip(const std::string& id, const std::string& target,
                             const SceneDocument& document) {
    SceneDeviceScreenScrollAnimationClip clip;
    clip.id = id;
    clip.targetInstanceID = target;
    // The slot is fixed to the one that shows media on both base devices, so a scroll clip here
    // depends on the screen of its target.
    clip.screenSlotID = "primary";
    clip.name = "Scroll";
    clip.endTimeSeconds = 1;
    clip.endVerticalProgress = 1;
    return SceneDeviceScreenScrollAnimationProjection::upserting(clip, document);
}

SceneDocument emptyDocument() {
    SceneDocument document;
    document.projectID = "project_devices";
    // A revision other than zero lets the tests notice an operation that resets or advances it.
    document.revision = 5;
    return document;
}

// device_a shows asset_a on "primary" and keeps a content entry for "spare" (no presentation);
// device_b shows asset_b. Each device has clips of every kind but articulation (device_a only).
SceneDeviceInstance deviceA() {
    // Leaves the transform at its default. The replace test relies on this: a replacement placed
    // at x = 50 must come back at this default position.
    SceneDeviceInstance a = device("device_a", "mirel.device.phone-a");
    a.colorID = "mirel.color.1";
    a.articulationValues = {{"lid", 0.5}};
    // The "spare" entry has content without a presentation, which lets the tests tell a slot whose
    // media was cleared from one that had no media set in its presentation.
    a.screenContent = {{"primary", "asset_a"}, {"spare", "asset_spare"}};
    a.screenPresentations = {{"primary", showing("asset_a")}};
    return a;
}

SceneDeviceInstance deviceB() {
    SceneDeviceInstance b = device("device_b", "mirel.device.phone-b");
    // A position away from the origin makes it visible if an operation on device_a also resets the
    // placement of device_b. The last, empty member holds the extension fields.
    b.transform.position = {2, 0, 0, {}};
    b.screenContent = {{"primary", "asset_b"}};
    b.screenPresentations = {{"primary", showing("asset_b")}};
    return b;
}

// The clips go in as move a, move b, lid a, scroll a, scroll b, and the expected lists in the
// tests are this sequence with the dropped clips taken out. Reordering these calls breaks those
// lists.
SceneDocument baseDocument() {
    SceneDocument document =
        SceneDeviceProjection::applying({deviceA(), deviceB()}, emptyDocument());
    document = withTransformClip("clip_move_a", "device_a", document);
    document = withTransformClip("clip_move_b", "device_b", document);
    document = withArticulationClip("clip_lid_a", "device_a", document);
    document = withScrollClip("clip_scroll_a", "device_a", document);
    document = withScrollClip("clip_scroll_b", "device_b", document);
    // The records are built from fresh deviceA and deviceB values, so their targets match the
    // stored instances. Their order is the one assetIDs is expected to return.
    document.assets = {screenRecord("asset_a", deviceA(), "primary"),
                       screenRecord("asset_b", deviceB(), "primary"),
                       screenRecord("asset_spare", deviceA(), "spare")};
    return document;
}

// The smallest scene from which nothing may be removed. It serves both the refusal to delete the
// last device and the check that an unknown target is reported before that refusal.
SceneDocument singleDeviceDocument() {
    return SceneDeviceProjection::applying({device("device_a", "mirel.device.phone-a")},
                                           emptyDocument());
}

SceneDocument eightDeviceDocument() {
    std::vector<SceneDeviceInstance> devices;
    for (int index = 0; index < 8; ++index) {
        // The instances share one deviceID and differ in id only, which shows that uniqueness
        // concerns the instance and not the model. Eight of them fill the canvas exactly.
        devices.push_back(device("device_" + std::to_string(index), "mirel.device.phone"));
    }
    return SceneDeviceProjection::applying(devices, emptyDocument());
}

// device_full shows media on eight screens; device_a shows none.
SceneDocument eightBindingDocument() {
    // All eight bindings sit on one instance, so a ninth on device_a can be refused only if the
    // limit is counted over the whole canvas rather than per device.
    SceneDeviceInstance full = device("device_full", "mirel.device.tablet");
    for (int index = 0; index < 8; ++index) {
        const std::string slot = "slot_" + std::to_string(index);
        const std::string asset = "asset_" + std::to_string(index);
        full.screenContent[slot] = asset;
        full.screenPresentations[slot] = showing(asset);
    }
    return SceneDeviceProjection::applying({full, device("device_a", "mirel.device.phone-a")},
                                           emptyDocument());
}

// The stored entry is a string where an object is needed, so reading the devices throws. An
// operation that succeeds on this document, or fails for another reason, has therefore not read
// them first.
SceneDocument unreadableDocument() {
    SceneDocument document = emptyDocument();
    document.devices = {JSONValue("not a device")};
    return document;
}

// Goes through the projection, so the entries of a result must also decode before their
// identifiers are compared. The stored order is kept, which lets a test check positions as well.
std::vector<std::string> deviceIDs(const SceneDocument& document) {
    std::vector<std::string> ids;
    for (const SceneDeviceInstance& instance : SceneDeviceProjection::devices(document)) {
        ids.push_back(instance.id);
    }
    return ids;
}

std::vector<std::string> clipIDs(const SceneDocument& document) {
    std::vector<std::string> ids;
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        // A record without a typed identifier becomes "?", so it shows up as a mismatch in the
        // list instead of being skipped.
        ids.push_back(record.typedClipID().value_or("?"));
    }
    return ids;
}

std::vector<std::string> assetIDs(const SceneDocument& document) {
    std::vector<std::string> ids;
    for (const JSONValue& entry : document.assets) {
        // Assets are raw JSON here, so the shape is tested before each access. An entry that is no
        // object or has no text id also becomes "?", which keeps the list as long as the assets.
        const JSONValue* id = entry.isObject() ? entry.object()->find("id") : nullptr;
        ids.push_back(id != nullptr && id->isString() ? *id->string() : "?");
    }
    return ids;
}

// Compares bytes with ==, unlike the reducer, which matches canonically equivalent text. A test
// can thus see which spelling of an identifier is stored.
SceneDeviceInstance instanceIn(const SceneDocument& document, const std::string& id) {
    for (const SceneDeviceInstance& instance : SceneDeviceProjection::devices(document)) {
        if (instance.id == id) {
            return instance;
        }
    }
    // Records the failure without ending the test, and the empty instance returned next lets the
    // caller's comparison run and report as well.
    ADD_FAILURE() << "no instance " << id;
    return {};
}

SceneDeviceTransform movedTo(double x) {
    SceneDeviceTransform transform;
    // y and z are fixed away from zero, so the result differs from the default position even for x
    // = 0.
    transform.position = {x, 1, -1, {}};
    return transform;
}

std::vector<SceneDeviceTransformUpdate> repeatedUpdates(std::size_t count) {
    // The parentheses select the constructor that makes count copies of one update. The copies
    // name one device, so a count of two or more is a repeated target as well as a long batch.
    return std::vector<SceneDeviceTransformUpdate>(count, {"device_a", movedTo(1)});
}

// Fills in what the expected failures have in common: the project is reported as unchanged and no
// current revision is given.
SceneDomainFailure failure(Code code, const char* message, bool retryable, const char* action) {
    return SceneDomainFailure(code, message, retryable, true, std::nullopt, action);
}

const char* const kChooseSupportedValues = "Choose supported device values and try again.";

// One row of the failure table. The start document is held as a function, so it is built inside
// the loop under the trace of its own case.
struct FailureCase {
    const char* name;
    std::function<SceneDocument()> start;
    std::function<SceneDocument(const SceneDocument&)> operation;
    SceneDomainFailure expected;
};

// Compares the whole failure and not just its type, because the message, the retry flag and the
// suggested action are part of what a caller receives. Rows with two faults at once also fix which
// check comes first.
TEST(SceneDeviceOperationReducerTest, FailuresAreExactAndLeaveTheDocumentUntouched) {
    const SceneDomainFailure targetRequired =
        failure(Code::targetDeviceRequired, "A target device instance is required.", true,
                "Provide an explicit device instance identifier.");
    // Not retryable, unlike a blank target: repeating the request with the same identifier cannot
    // succeed until the caller has chosen another device.
    const SceneDomainFailure notFound =
        failure(Code::deviceNotFound, "The target device instance does not exist.", false,
                "Reload the project and choose an existing device.");
    const SceneDomainFailure repeatedTarget =
        failure(Code::invalidDeviceTransform,
                "A device transform update contains the same target more than once.", false,
                "Provide exactly one transform per device instance.");
    const SceneDomainFailure budget = failure(
        Code::invalidDeviceTransform, "A transform batch exceeds the operation resource budget.",
        true, "Provide at most 1,024 device transforms in one operation.");
    const SceneDomainFailure screenChanged =
        failure(Code::invalidDevice, "The target device changed before its screen update.", true,
                "Reload the device and try again.");
    const SceneDomainFailure unreadable =
        SceneDomainFailure(Code::invalidDevice, "A stored device identity is malformed.", false,
                           true, std::nullopt, "Reopen or re-import a valid Mirel project.");
    // One zero axis is enough to make the transform invalid. The value is captured by reference in
    // the table below, so it has to live until the loop has run.
    SceneDeviceTransform zeroScale;
    zeroScale.scale = {0, 1, 1, {}};

    // The order of checks shows in several rows. Moving 1,025 updates on an unreadable document
    // reports the budget, so the size is tested before the devices are read. With 1,024 updates
    // the budget passes and the repeated target is reported, so the limit is inclusive. Two
    // identical updates for one device are refused too, although applying both would give the same
    // result.
    const std::vector<FailureCase> cases = {
        {"add an identifier in use", baseDocument,
         [](const SceneDocument& d) { return Reducer::add(device("device_b", "other"), d); },
         failure(Code::duplicateEntityID, "Every device instance must have a unique identifier.",
                 true, "Assign a new identifier to the duplicated device.")},
        {"add a ninth device", eightDeviceDocument,
         [](const SceneDocument& d) { return Reducer::add(device("device_new", "phone"), d); },
         failure(Code::operationLimitExceeded,
                 "A Mirel canvas supports at most 8 device instances.", true,
                 "Remove a device or replace the current layout before adding another.")},
        {"add an instance without a device identifier", baseDocument,
         [](const SceneDocument& d) { return Reducer::add(device("device_new", ""), d); },
         failure(Code::invalidDevice, "The device identity or attributes are invalid.", true,
                 kChooseSupportedValues)},
        {"add to unreadable devices", unreadableDocument,
         [](const SceneDocument& d) { return Reducer::add(device("device_new", "phone"), d); },
         unreadable},
        {"replace a blank target", baseDocument,
         [](const SceneDocument& d) {
             // Spaces, a tab and a line break count as no target at all, which is a different
             // failure from a name that is not found.
             return Reducer::replace(" \t\n", device("device_x", "phone"), d);
         },
         targetRequired},
        {"replace an unknown target", baseDocument,
         [](const SceneDocument& d) {
             return Reducer::replace("device_c", device("device_x", "phone"), d);
         },
         notFound},
        {"replace with an invalid colour", baseDocument,
         [](const SceneDocument& d) {
             // The colour is optional: leaving it out is valid, while an empty string counts as a
             // given but invalid colour. The target exists, so validation is what fails here.
             SceneDeviceInstance replacement = device("device_x", "phone");
             replacement.colorID = "";
             return Reducer::replace("device_a", replacement, d);
         },
         failure(Code::invalidDevice, "The device identity or attributes are invalid.", true,
                 kChooseSupportedValues)},
        {"remove a target of spaces", baseDocument,
         [](const SceneDocument& d) { return Reducer::remove("   ", d); }, targetRequired},
        {"remove a target with a trailing space", baseDocument,
         [](const SceneDocument& d) { return Reducer::remove("device_a ", d); }, notFound},
        {"remove an unknown device from a one-device scene", singleDeviceDocument,
         [](const SceneDocument& d) { return Reducer::remove("device_b", d); }, notFound},
        {"remove the last device", singleDeviceDocument,
         [](const SceneDocument& d) { return Reducer::remove("device_a", d); },
         failure(Code::invalidDevice, "The scene must keep at least one device.", true,
                 "Replace the current device or add another device before deleting it.")},
        {"move 1,025 devices before reading", unreadableDocument,
         [](const SceneDocument& d) { return Reducer::updateTransforms(repeatedUpdates(1025), d); },
         budget},
        {"move 1,024 updates naming one device", baseDocument,
         [](const SceneDocument& d) { return Reducer::updateTransforms(repeatedUpdates(1024), d); },
         repeatedTarget},
        {"move one device twice to the same place", baseDocument,
         [](const SceneDocument& d) { return Reducer::updateTransforms(repeatedUpdates(2), d); },
         repeatedTarget},
        {"move with a blank target", baseDocument,
         [](const SceneDocument& d) {
             // The first update is valid on its own. The batch still fails as a whole, so a fault
             // in a later entry must not leave earlier entries applied.
             return Reducer::updateTransforms({{"device_a", movedTo(1)}, {"\n", movedTo(2)}}, d);
         },
         targetRequired},
        {"move an unknown second target", baseDocument,
         [](const SceneDocument& d) {
             // Again the first target exists and the second does not, which checks that the lookup
             // covers the batch beyond its first entry.
             return Reducer::updateTransforms({{"device_a", movedTo(1)}, {"device_c", movedTo(2)}},
                                              d);
         },
         notFound},
        {"move to a zero scale", baseDocument,
         [&](const SceneDocument& d) {
             return Reducer::updateTransforms({{"device_b", zeroScale}}, d);
         },
         failure(Code::invalidDeviceTransform, "The device transform is invalid.", true,
                 "Choose a finite device transform and try again.")},
        {"set a screen of a blank target", baseDocument,
         [](const SceneDocument& d) {
             return Reducer::updateScreenPresentation("", "mirel.device.phone-a", "primary", {}, d);
         },
         targetRequired},
        {"set a screen with a control character in its slot", baseDocument,
         [](const SceneDocument& d) {
             // The tab stands inside the name, where trimming the ends would not remove it. The
             // target and its deviceID are right, so the slot alone causes the failure.
             return Reducer::updateScreenPresentation("device_a", "mirel.device.phone-a",
                                                      "pri\tmary", {}, d);
         },
         failure(Code::invalidDevice, "A device screen identifier is invalid.", false,
                 "Reload the device and choose its screen again.")},
        {"set a screen of an unknown target", baseDocument,
         [](const SceneDocument& d) {
             return Reducer::updateScreenPresentation("device_c", "mirel.device.phone-a", "primary",
                                                      {}, d);
         },
         notFound},
        {"set a screen of a device that changed", baseDocument,
         [](const SceneDocument& d) {
             // The instance exists but is a phone-a, while the caller still expects a phone-b. The
             // deviceID acts as a guard against applying a screen choice to an instance whose
             // model has been replaced meanwhile.
             return Reducer::updateScreenPresentation("device_a", "mirel.device.phone-b", "primary",
                                                      {}, d);
         },
         screenChanged},
        {"set a ninth screen holding media", eightBindingDocument,
         [](const SceneDocument& d) {
             // device_a shows nothing yet, so this would raise the count from 8 to 9. Giving new
             // media to a slot that already has some leaves the count at 8, and a later test shows
             // that this passes.
             return Reducer::updateScreenPresentation("device_a", "mirel.device.phone-a", "primary",
                                                      showing("asset_new"), d);
         },
         failure(Code::operationLimitExceeded,
                 "A Mirel canvas supports at most 8 active device-screen media bindings.", true,
                 "Clear media from another device screen before adding this media.")},
    };

    for (const FailureCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SceneDocument start = testCase.start();
        // The copy must be taken before the operation runs; taken afterwards, it would share a
        // change made to the input and hide it.
        const SceneDocument untouched = start;
        auto caught = testing::domainFailure([&] { (void)testCase.operation(start); });
        // Ends the test at the first case that does not throw, because the lines below dereference
        // the caught failure.
        ASSERT_TRUE(caught.has_value());
        // Compared as text so that a mismatch prints the name of the code.
        EXPECT_EQ(toString(caught->code), toString(testCase.expected.code));
        EXPECT_EQ(caught->message, testCase.expected.message);
        EXPECT_EQ(caught->retryable, testCase.expected.retryable);
        EXPECT_EQ(caught->projectUnchanged, testCase.expected.projectUnchanged);
        EXPECT_EQ(caught->currentRevision, testCase.expected.currentRevision);
        EXPECT_EQ(caught->suggestedAction, testCase.expected.suggestedAction);
        EXPECT_EQ(start, untouched);
    }
}

TEST(SceneDeviceOperationReducerTest, RequireTargetTrimsUnicodeWhiteSpace) {
    // The no-break space and the line separator are Unicode white space outside ASCII, so a trim
    // that knows only ASCII would let this target through.
    EXPECT_DOMAIN_FAILURE(Reducer::requireTarget("\u00A0\u2028 \r\n"), "target_device_required",
                          "A target device instance is required.");
    // Trimming serves the blank test only. The name is not shortened for the lookup, which is why
    // removing "device_a " above ends in a device that is not found.
    EXPECT_NO_THROW(Reducer::requireTarget(" device_a "));
}

TEST(SceneDeviceOperationReducerTest, AddAppendsAValidatedInstanceAndTouchesNothingElse) {
    const SceneDocument start = baseDocument();
    const SceneDocument untouched = start;
    SceneDeviceInstance added = device("device_c", "mirel.device.phone-c");
    // A rotation of length 2, to show that adding stores the validated form of the instance rather
    // than the values as given.
    added.transform.rotation = {0, 0, 0, 2, {}};

    const SceneDocument result = Reducer::add(added, start);

    EXPECT_EQ(start, untouched);
    EXPECT_EQ(deviceIDs(result), (std::vector<std::string>{"device_a", "device_b", "device_c"}));
    // Dividing by the length turns w = 2 into 1. The rest of the instance must come back exactly
    // as it was passed in.
    added.transform.rotation.w = 1;
    EXPECT_EQ(instanceIn(result, "device_c"), added);
    EXPECT_EQ(result.animationClips, start.animationClips);
    EXPECT_EQ(result.assets, start.assets);
    // The operation leaves the revision at 5; advancing it is not part of adding a device.
    EXPECT_EQ(result.revision, start.revision);
}

// Splits the result by origin: the id, the transform and, with no screens given, the screens come
// from the old device, and the other fields come from the replacement.
TEST(SceneDeviceOperationReducerTest, ReplaceKeepsIdentityAndPlacementAndDropsDependentClips) {
    const SceneDocument start = baseDocument();
    const SceneDocument untouched = start;
    SceneDeviceInstance replacement = device("device_other", "mirel.device.watch");
    replacement.variantID = "steel";
    replacement.modelAssetID = "model_watch";
    // A placement that must be ignored. It differs from the default of deviceA, so the test would
    // notice if it were taken over.
    replacement.transform = movedTo(50);
    replacement.articulationValues = {{"crown", 1}};
    replacement.extensionFields = JSONObject{{"futureKey", "kept"}};

    const SceneDocument result = Reducer::replace("device_a", replacement, start);

    EXPECT_EQ(start, untouched);
    EXPECT_EQ(deviceIDs(result), (std::vector<std::string>{"device_a", "device_b"}));
    SceneDeviceInstance expected = replacement;
    // The expected value starts as the replacement and takes back the old identity, placement and
    // screens. A field of the replacement that got lost on the way would therefore show.
    expected.id = "device_a";
    expected.transform = deviceA().transform;
    expected.screenContent = deviceA().screenContent;
    expected.screenPresentations = deviceA().screenPresentations;
    EXPECT_EQ(instanceIn(result, "device_a"), expected);
    EXPECT_EQ(instanceIn(result, "device_b"), deviceB());
    // The lid and scroll clips of device_a go, since they refer to an articulation and a screen of
    // the old model. Its move clip stays along with the placement, and the clips of device_b are
    // not affected.
    EXPECT_EQ(clipIDs(result),
              (std::vector<std::string>{"clip_move_a", "clip_move_b", "clip_scroll_b"}));
    // The old screens were carried over, so their media is still in use and no record may be
    // dropped.
    EXPECT_EQ(result.assets, start.assets);
}

TEST(SceneDeviceOperationReducerTest, ReplaceDerivesScreensFromTheReplacementAndTheOldDevice) {
    using Presentations = std::map<std::string, SceneDeviceScreenPresentation>;
    struct Case {
        const char* name;
        ScreenContent content;
        Presentations presentations;
        ScreenContent expectedContent;
        Presentations expectedPresentations;
        // Lists the records that remain. asset_new is missing from it even where it is shown,
        // because the operation removes records but does not create them.
        std::vector<std::string> expectedAssets;
    };
    // With presentations alone, the old content is the base: "primary" has lost its media and
    // drops out, "secondary" gains asset_new and the unmentioned "spare" stays. With content
    // given, the old map is not merged, so "spare" disappears and asset_spare goes with asset_a.
    // With both maps empty, the old screens stay, so an empty map means not stated rather than
    // cleared.
    const std::vector<Case> cases = {
        {"empty maps keep the old screens",
         {},
         {},
         deviceA().screenContent,
         deviceA().screenPresentations,
         {"asset_a", "asset_b", "asset_spare"}},
        {"presentations alone adjust the old content",
         {},
         {{"primary", SceneDeviceScreenPresentation::portrait()},
          {"secondary", showing("asset_new")}},
         {{"secondary", "asset_new"}, {"spare", "asset_spare"}},
         {{"primary", SceneDeviceScreenPresentation::portrait()},
          {"secondary", showing("asset_new")}},
         {"asset_b", "asset_spare"}},
        {"given content replaces the old content",
         {{"primary", "asset_new"}},
         {{"primary", showing("asset_new")}},
         {{"primary", "asset_new"}},
         {{"primary", showing("asset_new")}},
         {"asset_b"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SceneDeviceInstance replacement = device("device_a", "mirel.device.phone-c");
        replacement.screenContent = testCase.content;
        replacement.screenPresentations = testCase.presentations;

        const SceneDocument result = Reducer::replace("device_a", replacement, baseDocument());

        const SceneDeviceInstance replaced = instanceIn(result, "device_a");
        EXPECT_EQ(replaced.screenContent, testCase.expectedContent);
        EXPECT_EQ(replaced.screenPresentations, testCase.expectedPresentations);
        EXPECT_EQ(assetIDs(result), testCase.expectedAssets);
    }
}

// Follows the references to the removed device. Its three clips and both of its media records go,
// including asset_spare, whose slot has content but no presentation.
TEST(SceneDeviceOperationReducerTest, RemoveDropsTheDeviceWithItsClipsAndMediaRecords) {
    const SceneDocument start = baseDocument();
    const SceneDocument untouched = start;

    const SceneDocument result = Reducer::remove("device_a", start);

    EXPECT_EQ(start, untouched);
    EXPECT_EQ(deviceIDs(result), (std::vector<std::string>{"device_b"}));
    EXPECT_EQ(clipIDs(result), (std::vector<std::string>{"clip_move_b", "clip_scroll_b"}));
    EXPECT_EQ(assetIDs(result), (std::vector<std::string>{"asset_b"}));
    EXPECT_EQ(result.revision, start.revision);
}

// Covers lookup, duplicate detection, removal and adding, since all of them must use the same
// notion of equality. If one compared bytes, two devices could exist whose names look identical.
TEST(SceneDeviceOperationReducerTest, IdentifiersMatchAsCanonicallyEquivalentText) {
    const std::string composed = "caf\xC3\xA9";     // "é" as one code point
    const std::string decomposed = "cafe\xCC\x81";  // "e" and a combining acute accent
    const SceneDocument start =
        Reducer::add(device(composed, "mirel.device.phone-c"), baseDocument());

    const SceneDocument moved = Reducer::updateTransforms({{decomposed, movedTo(-3)}}, start);
    // Looks the instance up by the composed bytes, so it also proves that the update left the
    // stored spelling as it was.
    EXPECT_EQ(instanceIn(moved, composed).transform.position, movedTo(-3).position);
    // The two targets differ in bytes but name one device, so the batch counts as a repeated
    // target.
    EXPECT_THROW(
        Reducer::updateTransforms({{decomposed, movedTo(1)}, {composed, movedTo(2)}}, start),
        SceneDomainFailure);
    EXPECT_EQ(deviceIDs(Reducer::remove(decomposed, start)), deviceIDs(baseDocument()));
    EXPECT_THROW(Reducer::add(device(decomposed, "mirel.device.phone-c"), start),
                 SceneDomainFailure);
}

// An empty batch returns before the devices are decoded; otherwise the unreadable entry would make
// the call throw.
TEST(SceneDeviceOperationReducerTest, EmptyTransformBatchReturnsTheDocumentUnread) {
    const SceneDocument start = unreadableDocument();
    EXPECT_EQ(Reducer::updateTransforms({}, start), start);
}

TEST(SceneDeviceOperationReducerTest, TransformBatchMovesOnlyTheNamedInstances) {
    const SceneDocument start = baseDocument();
    SceneDeviceTransform turned = movedTo(-3);
    // The length is the root of 9 + 16, which is 5, so the stored rotation should be close to y =
    // 0.6 and w = 0.8.
    turned.rotation = {0, 3, 0, 4, {}};

    const SceneDocument result = Reducer::updateTransforms({{"device_b", turned}}, start);

    SceneDeviceInstance expected = deviceB();
    expected.transform = turned;
    // Multiplies by the reciprocal instead of dividing by 5, because the last bit can differ: 3 *
    // 0.2 is not the same double as 0.6, and the comparison below is exact.
    const double inverseNorm = 1 / std::sqrt(25.0);
    expected.transform.rotation = {0, 3 * inverseNorm, 0, 4 * inverseNorm, {}};
    EXPECT_EQ(instanceIn(result, "device_b"), expected);
    EXPECT_EQ(instanceIn(result, "device_a"), deviceA());
    EXPECT_EQ(result.animationClips, start.animationClips);
    EXPECT_EQ(result.assets, start.assets);
}

// Writing back what is already there must not change the clips, the media records or the stored
// form of the devices. This guards against clean-up that would treat current media as replaced.
TEST(SceneDeviceOperationReducerTest, RestatingTheCurrentStateLeavesTheDocumentEqual) {
    const SceneDocument start = baseDocument();
    EXPECT_EQ(Reducer::updateTransforms(
                  {{"device_a", deviceA().transform}, {"device_b", deviceB().transform}}, start),
              start);
    EXPECT_EQ(Reducer::updateScreenPresentation("device_a", "mirel.device.phone-a", "primary",
                                                showing("asset_a"), start),
              start);
}

TEST(SceneDeviceOperationReducerTest, ScreenUpdateKeepsContentInStepWithMedia) {
    struct Case {
        const char* name;
        std::string slot;
        SceneDeviceScreenPresentation presentation;
        ScreenContent expectedContent;
        std::vector<std::string> expectedAssets;
    };
    // Content follows the media only where the old or the new presentation holds some. "spare" had
    // no presentation, so setting one without media leaves its content and its record alone.
    // Clearing or replacing the media on "primary" drops asset_a, and new media adds a content
    // entry but no record.
    const std::vector<Case> cases = {
        {"clearing media drops the content entry and its record",
         "primary",
         SceneDeviceScreenPresentation::portrait(),
         {{"spare", "asset_spare"}},
         {"asset_b", "asset_spare"}},
        {"a slot that never held media keeps its content",
         "spare",
         SceneDeviceScreenPresentation::portrait(),
         deviceA().screenContent,
         {"asset_a", "asset_b", "asset_spare"}},
        {"new media on a new slot adds content",
         "secondary",
         showing("asset_new"),
         {{"primary", "asset_a"}, {"secondary", "asset_new"}, {"spare", "asset_spare"}},
         {"asset_a", "asset_b", "asset_spare"}},
        {"replaced media drops the old record",
         "primary",
         showing("asset_new"),
         {{"primary", "asset_new"}, {"spare", "asset_spare"}},
         {"asset_b", "asset_spare"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SceneDocument start = baseDocument();
        const SceneDocument untouched = start;

        const SceneDocument result = Reducer::updateScreenPresentation(
            "device_a", "mirel.device.phone-a", testCase.slot, testCase.presentation, start);

        EXPECT_EQ(start, untouched);
        const SceneDeviceInstance updated = instanceIn(result, "device_a");
        // The presentation is stored even when it holds no media, so its other settings survive
        // the clearing.
        EXPECT_EQ(updated.screenPresentations.at(testCase.slot), testCase.presentation);
        EXPECT_EQ(updated.screenContent, testCase.expectedContent);
        EXPECT_EQ(assetIDs(result), testCase.expectedAssets);
        EXPECT_EQ(instanceIn(result, "device_b"), deviceB());
        // The scroll clip on "primary" stays even when the media of that slot is cleared or
        // replaced, in contrast to replacing the whole device.
        EXPECT_EQ(result.animationClips, start.animationClips);
    }
}

// Counterpart of the ninth-screen failure. slot_3 already holds media, so the count stays at 8; a
// check that added one without leaving out the old binding would refuse this.
TEST(SceneDeviceOperationReducerTest, ReplacingScreenMediaAtTheBindingLimitPasses) {
    const SceneDocument result =
        Reducer::updateScreenPresentation("device_full", "mirel.device.tablet", "slot_3",
                                          showing("asset_new"), eightBindingDocument());
    EXPECT_EQ(instanceIn(result, "device_full").screenContent.at("slot_3"), "asset_new");
}

TEST(SceneDeviceOperationReducerTest, TransformUpdateCodedFormRoundTrips) {
    const SceneDeviceTransformUpdate update{"device_a", movedTo(4)};
    const JSONValue coded = update.toJSON();
    EXPECT_EQ(SceneDeviceTransformUpdate::fromJSON(coded), update);
    EXPECT_EQ(update.hash(), SceneDeviceTransformUpdate::fromJSON(coded).hash());
    // A missing transform is an error here, although a stored device may leave its transform out.
    // It surfaces as a decoding failure and not as a domain failure.
    EXPECT_THROW(
        SceneDeviceTransformUpdate::fromJSON(testing::json(R"({"instanceID":"device_a"})")),
        JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
