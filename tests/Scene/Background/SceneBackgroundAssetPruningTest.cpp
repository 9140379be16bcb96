/*
 * Pruning drops stored media records that their own destination no longer refers to and leaves
 * entries of other kinds where they are. The fixture builds its document in steps, first the
 * device, then the background settings, then the asset list, and each projection returns a
 * document that replaces the one before. The tests prune that document, or a copy in which the
 * device shows the screen asset, and compare the ids that remain in order. Records or environments
 * that cannot be read must make the operation throw instead of guessing what is unused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneBackgroundAssetPruning.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {
namespace {

using Destination = SceneProjectMediaDestination;

SceneBackgroundMediaSettings imageSettings(const std::string& assetID) {
    SceneBackgroundMediaSettings settings;
    settings.reference = {assetID, SceneBackgroundMediaKind::image,
                          SceneBackgroundMediaOrigin::importedFile};
    settings.presentation = {SceneBackgroundMediaContentMode::fill, 0, 1, 1};
    return settings;
}

SceneDeviceScreenPresentation screenShowing(const std::string& assetID) {
    SceneDeviceScreenPresentation presentation;
    presentation.media = imageSettings(assetID);
    return presentation;
}

// Goes through SceneBackgroundAssetRecord::storageValue() so that the entry has the shape pruning
// reads back. A screen target is written only when a device is given, and it names the "primary"
// screen, the same key the tests use in screenContent and screenPresentations.
JSONValue record(const std::string& id, Destination destination,
                 const SceneDeviceInstance* device = nullptr) {
    SceneBackgroundAssetRecord record;
    record.id = id;
    record.relativePath = "Assets/Backgrounds/" + id + ".png";
    record.contentTypeIdentifier = "public.png";
    record.byteCount = 10;
    // The prefix is followed by 64 hexadecimal digits, the length of a SHA-256 digest (256 bits at
    // 4 bits per digit).
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "request-1";
    record.destination = destination;
    record.importedSettings = imageSettings(id);
    if (device != nullptr) {
        record.screenTarget =
            SceneDeviceScreenTarget{device->id, device->deviceID, "primary", screenShowing(id)};
    }
    return record.storageValue();
}

// Yields one id per entry, in document order. An entry that is no object or has no text id becomes
// "?", so the opaque entry still shows up in the expected lists and its loss would be noticed.
std::vector<std::string> assetIDs(const SceneDocument& document) {
    std::vector<std::string> ids;
    for (const JSONValue& entry : document.assets) {
        const JSONValue* id = entry.isObject() ? entry.object()->find("id") : nullptr;
        ids.push_back(id != nullptr && id->isString() ? *id->string() : "?");
    }
    return ids;
}

class SceneBackgroundAssetPruningTest : public ::testing::Test {
protected:
    SceneBackgroundAssetPruningTest() {
        device_ = SceneDeviceInstance::newProjectDefault();
        document_.revision = 5;
        document_ = SceneDeviceProjection::applying({device_}, document_);
        SceneBackgroundSettings background = SceneBackgroundSettings::workspaceDefault();
        background.image = imageSettings("asset_background");
        // Names the environment record: a background reference does not keep it alive.
        background.desktopImage = imageSettings("asset_environment");
        background.desktopImage->reference.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
        document_ = SceneBackgroundProjection::applying(background, document_);
        // The device shows nothing at this point, so asset_screen is unused here although its
        // record carries a screen target.
        document_.assets = {
            JSONObject{{"role", "audio_media"}, {"id", "audio_one"}},
            record("asset_background", Destination::background),
            record("asset_unused", Destination::background),
            record("asset_environment", Destination::environment),
            record("asset_screen", Destination::screen, &device_),
            JSONValue("opaque entry"),
        };
    }

    SceneDeviceInstance device_;
    SceneDocument document_;
};

TEST_F(SceneBackgroundAssetPruningTest, KeepsOnlyRecordsTheirOwnDestinationUses) {
    const SceneDocument withoutScreen =
        SceneBackgroundAssetPruning::pruningUnreferencedRecords(document_);
    EXPECT_EQ(assetIDs(withoutScreen),
              (std::vector<std::string>{"audio_one", "asset_background", "?"}));

    SceneDeviceInstance showing = device_;
    showing.screenPresentations["primary"] = screenShowing("asset_screen");
    showing.screenContent["primary"] = "asset_screen";
    const SceneDocument shown = SceneBackgroundAssetPruning::pruningUnreferencedRecords(
        SceneDeviceProjection::applying({showing}, document_));
    EXPECT_EQ(assetIDs(shown),
              (std::vector<std::string>{"audio_one", "asset_background", "asset_screen", "?"}));

    // Content without a presentation is enough to keep the screen record, so the result must equal
    // the one where both were set.
    SceneDeviceInstance content = device_;
    content.screenContent["primary"] = "asset_screen";
    const SceneDocument viaContent = SceneBackgroundAssetPruning::pruningUnreferencedRecords(
        SceneDeviceProjection::applying({content}, document_));
    EXPECT_EQ(assetIDs(viaContent), assetIDs(shown));
}

TEST_F(SceneBackgroundAssetPruningTest, UnreadableRecordsEndTheOperation) {
    // This entry has a role and an id but none of the other fields that record() fills in. It must
    // end the operation, unlike the plain text entry, which is passed through.
    document_.assets.push_back(JSONObject{{"role", "background_media"}, {"id", "asset_broken"}});
    EXPECT_ANY_THROW(SceneBackgroundAssetPruning::pruningUnreferencedRecords(document_));
    // The broken entry goes first, so that the next throw can come only from the environment.
    document_.assets.pop_back();
    document_.environment = JSONObject{{"background", 5}};
    EXPECT_THROW(SceneBackgroundAssetPruning::pruningUnreferencedRecords(document_),
                 SceneDomainFailure);
}

}  // namespace
}  // namespace mirel::scene
