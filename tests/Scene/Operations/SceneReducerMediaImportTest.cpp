// The media import steps: the provenance rule that ties a record to its operation and revision
// step, where each kind of media lands, the pruning of replaced records and the screen orientation
// check.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Operations/SceneMediaImportReducer.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "SceneReducerTestSupport.h"

namespace mirel::scene::reducertest {
namespace {

using Media = SceneBackgroundMediaSettings;
using Record = SceneBackgroundAssetRecord;
using Destination = SceneProjectMediaDestination;

// Goes through the whole reducer rather than the import step alone, so the result carries the
// advanced revision. The operation is built from the document it is applied to, so a caller
// chaining imports must pass the latest document and a record made from that same one.
SceneOperationResult importBackground(const Media& media, const Record& record,
                                      const SceneDocument& document) {
    return SceneReducer::applying(
        operation(Payload::ImportBackgroundMedia{media, record}, document), document);
}

// One way of breaking the provenance rule, applied to a record that fits.
struct Miss {
    std::string name;
    // Changes its arguments in place. It has to run before the operation is built, so that the
    // operation is made from the changed document and the only mismatch left is the intended one.
    std::function<void(Record&, Media&, SceneDocument&)> apply;
};

// The caller passes a destination that is wrong for its own import: the background test passes
// environment and the environment test passes background. The other entries serve both tests
// unchanged.
std::vector<Miss> provenanceMisses(Destination otherDestination) {
    return {
        // Each record keeps a well-formed revision pair; only its place in history is wrong.
        {"revision two ahead",
         [](Record& record, Media&, SceneDocument&) {
             // Both numbers move together. For a document at revision 5 the fitting pair is 5 and
             // 6; this makes it 6 and 7, still one apart but starting after the document.
             record.previousRevision += 1;
             record.revision += 1;
         }},
        {"previous revision one behind",
         [](Record& record, Media&, SceneDocument&) {
             // With the document at revision 5 the pair becomes 4 and 5, a step that already lies
             // in the past.
             record.previousRevision -= 1;
             record.revision -= 1;
         }},
        {"not replayable",
         [](Record& record, Media&, SceneDocument&) { record.replayableImport = false; }},
        {"another operation",
         [](Record& record, Media&, SceneDocument&) { record.operationID = "op-2"; }},
        {"another destination",
         [otherDestination](Record& record, Media&, SceneDocument&) {
             // The destination is captured by value because the lambda outlives this call inside
             // the returned vector; a reference to the parameter would dangle.
             record.destination = otherDestination;
         }},
        {"settings show another asset",
         [](Record&, Media& media, SceneDocument&) { media.reference.assetID = "asset_other"; }},
        {"identifier already stored, identical entry",
         [](Record& record, Media&, SceneDocument& document) {
             // An equal entry is refused as well, so importing the same record twice is an error
             // and not a silent no-op.
             document.assets.push_back(record.storageValue());
         }},
        {"identifier already stored by an entry of any role",
         [](Record& record, Media&, SceneDocument& document) {
             // The entry holds nothing but an id, so the clash has to be found on the raw stored
             // entries and not only among those that read back as full media records.
             document.assets.push_back(JSONValue(JSONObject{{"id", JSONValue(record.id)}}));
         }},
        {"largest revision",
         [](Record& record, Media&, SceneDocument& document) {
             // A document at the largest 64-bit value has no next revision, since adding one would
             // overflow. The record's pair, the maximum less one and the maximum, is still one
             // apart, so the refusal has to come from comparing it with the document.
             document.revision = std::numeric_limits<std::int64_t>::max();
             record.previousRevision = document.revision - 1;
             record.revision = document.revision;
         }},
    };
}

TEST(SceneReducerMediaImportTest, BackgroundImportRefusesRecordsOfAnotherStep) {
    for (const Miss& miss : provenanceMisses(Destination::environment)) {
        SCOPED_TRACE(miss.name);
        SceneDocument document = plainDocument();
        Media media = mediaSettings("asset_image");
        // The record is built to fit the untouched document first; each miss then breaks one thing
        // about it.
        Record record = mediaRecord(media, Destination::background, document);
        miss.apply(record, media, document);
        const SceneDomainFailure failure = domainFailure([&] {
            // The import step is called directly with an operation of an unrelated payload. The
            // refusal must therefore rest on the media and record arguments and not on what the
            // payload holds.
            SceneMediaImportReducer::importBackgroundMedia(
                media, record, operation(Payload::SetTimelineDuration{1}, document), document);
        });
        // The whole failure is compared, so a change to the wording, the flags or the recovery
        // text also breaks this test.
        EXPECT_EQ(failure,
                  SceneDomainFailure(Code::invalidBackground,
                                     "The background media import is inconsistent.", false, true,
                                     std::nullopt, "Choose the background media again."));
    }
}

// Runs the same misses through the full reducer. The largest revision must give the import failure
// here too, so the import check has to speak before any failure about advancing the revision.
TEST(SceneReducerMediaImportTest, EnvironmentImportRefusesRecordsOfAnotherStep) {
    for (const Miss& miss : provenanceMisses(Destination::background)) {
        SCOPED_TRACE(miss.name);
        SceneDocument document = plainDocument();
        Media media = mediaSettings("asset_light");
        Record record = mediaRecord(media, Destination::environment, document);
        miss.apply(record, media, document);
        const SceneDomainFailure failure = domainFailure([&] {
            SceneReducer::applying(
                operation(Payload::ImportEnvironmentImage{media, record}, document), document);
        });
        EXPECT_EQ(failure.code, Code::invalidEnvironment);
        EXPECT_EQ(failure.message, "The environment image import is inconsistent.");
    }
}

TEST(SceneReducerMediaImportTest, BackgroundMediaLandsInTheSlotOfItsKindAndOrigin) {
    struct Case {
        Media media;
        SceneBackgroundMode mode;
        // A pointer to member lets one loop read a different slot for each case.
        std::optional<Media> SceneBackgroundSettings::*slot;
    };
    // The first two cases are both images and differ in origin: a desktop snapshot gets its own
    // mode and slot, so kind alone does not decide where media lands.
    const std::vector<Case> cases = {
        {mediaSettings("asset_image"), SceneBackgroundMode::image, &SceneBackgroundSettings::image},
        {mediaSettings("asset_snapshot", SceneBackgroundMediaKind::image,
                       SceneBackgroundMediaOrigin::desktopSnapshot),
         SceneBackgroundMode::desktopImage, &SceneBackgroundSettings::desktopImage},
        {mediaSettings("asset_video", SceneBackgroundMediaKind::video), SceneBackgroundMode::video,
         &SceneBackgroundSettings::video},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.media.reference.assetID);
        const SceneDocument document = plainDocument();
        const Record record = mediaRecord(testCase.media, Destination::background, document);

        const SceneDocument imported = SceneMediaImportReducer::importBackgroundMedia(
            testCase.media, record,
            operation(Payload::ImportBackgroundMedia{testCase.media, record}, document), document);
        // The import step leaves the revision alone; advancing it belongs to the surrounding
        // reducer, as the next call shows. Advancing it in both places would count one import
        // twice.
        EXPECT_EQ(imported.revision, document.revision);

        const SceneOperationResult result = importBackground(testCase.media, record, document);
        EXPECT_EQ(result.document.revision, record.revision);
        const SceneBackgroundSettings background =
            SceneBackgroundProjection::settings(result.document);
        EXPECT_EQ(background.mode, testCase.mode);
        // An empty slot compares unequal to the media, so this also proves that the slot was
        // filled.
        EXPECT_EQ(background.*testCase.slot, testCase.media);
        EXPECT_EQ(SceneBackgroundAssetProjection::record(record.id, result.document), record);
    }
}

TEST(SceneReducerMediaImportTest, ReplacedBackgroundRecordIsPrunedUnlessStillReferenced) {
    const SceneDocument start = plainDocument();
    const Media image = mediaSettings("asset_image");
    const SceneDocument withImage =
        importBackground(image, mediaRecord(image, Destination::background, start), start).document;

    // A second imported image replaces the first in its slot: the first record goes.
    const Media second = mediaSettings("asset_image_2");
    // The second record is made from withImage, not from start. If start is at revision 5, the
    // first import leads to 6 and this record must run from 6 to 7; one made from start would be
    // refused as belonging to another step.
    const SceneDocument replaced =
        importBackground(second, mediaRecord(second, Destination::background, withImage), withImage)
            .document;
    EXPECT_FALSE(SceneBackgroundAssetProjection::record("asset_image", replaced).has_value());
    EXPECT_TRUE(SceneBackgroundAssetProjection::record("asset_image_2", replaced).has_value());

    // A desktop snapshot takes another slot: the image stays referenced and stored.
    const Media snapshot = mediaSettings("asset_snapshot", SceneBackgroundMediaKind::image,
                                         SceneBackgroundMediaOrigin::desktopSnapshot);
    // Branches from withImage again, so the replacement above has no influence here.
    const SceneDocument both =
        importBackground(snapshot, mediaRecord(snapshot, Destination::background, withImage),
                         withImage)
            .document;
    EXPECT_EQ(SceneBackgroundProjection::settings(both).mode, SceneBackgroundMode::desktopImage);
    // The mode now shows the snapshot, yet the image record survives: pruning goes by what the
    // slots reference, not by which mode is active.
    EXPECT_TRUE(SceneBackgroundAssetProjection::record("asset_image", both).has_value());
}

TEST(SceneReducerMediaImportTest, EnvironmentImageReplacesOnlyImageAndMode) {
    const SceneDocument document = plainDocument();
    const Media media = mediaSettings("asset_light");
    const Record record = mediaRecord(media, Destination::environment, document);
    const SceneOperationResult result = SceneReducer::applying(
        operation(Payload::ImportEnvironmentImage{media, record}, document), document);

    // Starts from the settings before the import and changes two fields, so comparing the whole
    // value catches any other field the import might touch.
    SceneEnvironmentSettings expected = SceneEnvironmentProjection::settings(document);
    expected.image = media;
    expected.mode = SceneEnvironmentMode::image;
    EXPECT_EQ(SceneEnvironmentProjection::settings(result.document), expected);
    EXPECT_EQ(result.document.revision, record.revision);
}

// Overwrites the presentation's media, so callers set only the orientation fields. The default
// instance exists in the plain document; another identifier gives a target whose device is absent.
SceneDeviceScreenTarget target(SceneDeviceScreenPresentation presentation,
                               const std::string& instanceID = "phone") {
    presentation.media = mediaSettings("asset_screen");
    return SceneDeviceScreenTarget{instanceID, phoneDeviceID(), "primary", presentation};
}

Record screenRecord(const SceneDeviceScreenTarget& screen, const SceneDocument& document) {
    // Needs a target whose presentation has media, because dereferencing an empty optional is
    // undefined. Targets from the helper above meet this.
    Record record = mediaRecord(*screen.presentation.media, Destination::screen, document);
    record.screenTarget = screen;
    return record;
}

SceneOperationResult importScreen(const SceneDeviceScreenTarget& screen, const Record& record,
                                  const SceneDocument& document) {
    return SceneReducer::applying(
        operation(Payload::ImportDeviceScreenMedia{screen, record}, document), document);
}

TEST(SceneReducerMediaImportTest, ScreenImportRequiresTheRecordToNameTheSameTarget) {
    const SceneDocument document = plainDocument();
    const SceneDeviceScreenTarget screen = target({});

    struct Case {
        std::string name;
        std::function<void(SceneDeviceScreenTarget&, Record&)> apply;
    };
    const std::vector<Case> cases = {
        // The record stays valid on its own (its target shows exactly its imported settings);
        // only its agreement with the operation's target is broken.
        {"record target with another content mode",
         [](SceneDeviceScreenTarget&, Record& record) {
             // The imported settings and the target's media change together; changing one alone
             // would make the record contradict itself and test a different rule.
             record.importedSettings.presentation.contentMode =
                 SceneBackgroundMediaContentMode::fit;
             record.screenTarget->presentation.media = record.importedSettings;
         }},
        {"record target with a settled orientation",
         [](SceneDeviceScreenTarget&, Record& record) {
             record.screenTarget->presentation.automaticOrientation =
                 SceneDeviceScreenOrientation::portrait;
         }},
        {"record target on another slot",
         [](SceneDeviceScreenTarget&, Record& record) {
             record.screenTarget->screenSlotID = "secondary";
         }},
        {"presentation without media",
         [](SceneDeviceScreenTarget& screen, Record&) { screen.presentation.media.reset(); }},
        {"another operation",
         [](SceneDeviceScreenTarget&, Record& record) { record.operationID = "op-9"; }},
        {"background record",
         [](SceneDeviceScreenTarget&, Record& record) {
             // The target is dropped along with the destination, which keeps the record valid as a
             // background record and leaves the disagreement with the operation as the fault.
             record.destination = Destination::background;
             record.screenTarget.reset();
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SceneDeviceScreenTarget changedTarget = screen;
        // Built from the untouched screen, not from changedTarget, so the case that removes the
        // media can do so after the record has read it.
        Record record = screenRecord(screen, document);
        testCase.apply(changedTarget, record);
        EXPECT_EQ(domainFailure([&] { importScreen(changedTarget, record, document); }),
                  SceneDomainFailure(Code::invalidDevice,
                                     "The device screen media import is inconsistent.", false, true,
                                     std::nullopt, "Choose the screen media again."));
    }

    // A screen record without a target does not pass the record validator, which runs first.
    Record untargeted = screenRecord(screen, document);
    untargeted.screenTarget.reset();
    EXPECT_EQ(domainFailure([&] { importScreen(screen, untargeted, document); }).message,
              "The stored background asset metadata is invalid.");

    // The same target and record without any change are accepted, which shows that each refusal
    // above came from its one alteration.
    const SceneOperationResult result =
        importScreen(screen, screenRecord(screen, document), document);
    // Lookup with at() throws if the slot was never written, so a missing presentation cannot pass
    // as a default one.
    EXPECT_EQ(SceneDeviceProjection::devices(result.document)[0].screenPresentations.at("primary"),
              screen.presentation);
    EXPECT_EQ(result.document.revision, document.revision + 1);
}

TEST(SceneReducerMediaImportTest, ScreenImportChecksTheOrientationItWasPreparedFor) {
    const SceneDocument document = plainDocument();
    // Shares its code with the inconsistent import failure but differs in message, first flag and
    // recovery text, so the checks below compare the whole value.
    const SceneDomainFailure changed(
        Code::invalidDevice, "The device screen orientation changed before its media import.", true,
        true, std::nullopt, "Reload the device and choose the media again.");
    auto presentation = [](SceneDeviceScreenOrientationPolicy policy,
                           SceneDeviceScreenOrientation orientation,
                           std::optional<SceneDeviceScreenOrientation> settled) {
        SceneDeviceScreenPresentation value;
        value.orientationPolicy = policy;
        value.orientation = orientation;
        value.automaticOrientation = settled;
        return value;
    };
    using Policy = SceneDeviceScreenOrientationPolicy;
    using Orientation = SceneDeviceScreenOrientation;

    // The slot has no stored presentation: it is compared with the portrait default.
    const std::vector<SceneDeviceScreenTarget> refused = {
        target(presentation(Policy::landscape, Orientation::landscape, std::nullopt)),
        target(presentation(Policy::automatic, Orientation::landscape, std::nullopt)),
    };
    // Each target is tried against the check alone and then through the full import with a
    // matching record, so the same failure must come out of both and nothing earlier may hide it.
    for (const SceneDeviceScreenTarget& screen : refused) {
        EXPECT_EQ(domainFailure([&] {
                      SceneMediaImportReducer::validateScreenImportOrientation(screen, document);
                  }),
                  changed);
        EXPECT_EQ(
            domainFailure([&] { importScreen(screen, screenRecord(screen, document), document); }),
            changed);
    }

    // A settled automatic orientation may differ from the stored one.
    const SceneDeviceScreenTarget settled =
        target(presentation(Policy::automatic, Orientation::landscape, Orientation::landscape));
    // The member read here is the result's own flag, unrelated to the local failure of the same
    // name.
    EXPECT_TRUE(importScreen(settled, screenRecord(settled, document), document).changed);

    // A missing instance passes the check; the presentation update reports it.
    const SceneDeviceScreenTarget elsewhere = target({}, "tablet");
    // The check must stay silent here; if it threw its own failure, the caller would be told of a
    // changed orientation instead of a missing device.
    EXPECT_NO_THROW(SceneMediaImportReducer::validateScreenImportOrientation(elsewhere, document));
    EXPECT_EQ(domainFailure([&] {
                  importScreen(elsewhere, screenRecord(elsewhere, document), document);
              }).code,
              Code::deviceNotFound);
}

TEST(SceneReducerMediaImportTest, InstallingAScreenRecordChecksEveryScreenReference) {
    const SceneDocument document = plainDocument();
    const SceneDeviceScreenTarget screen = target({});
    // Without the presentation update no screen names the record, so pruning drops it again.
    const SceneDocument installed =
        SceneMediaImportReducer::installingScreenRecord(screenRecord(screen, document), document);
    EXPECT_FALSE(SceneBackgroundAssetProjection::record("asset_screen", installed).has_value());
    EXPECT_EQ(installed.revision, document.revision);
}

}  // namespace
}  // namespace mirel::scene::reducertest
