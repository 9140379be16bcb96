/*
 * Copies a scene document while dropping the media asset records that their owners no longer use.
 * It first gathers the ids in use into three sets, for the background, the environment and the
 * device screens, then walks the assets and tests each media record against the set for its own
 * destination. The validation and the projection reads come before the copy, so a failure there
 * leaves no partial result.
 */
#include "Mirel/Scene/Background/SceneBackgroundAssetPruning.h"

#include <string>
#include <unordered_set>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

constexpr std::string_view kBackgroundMediaRole = "background_media";

using IdentifierSet = std::unordered_set<std::string>;

void insertMedia(IdentifierSet& set, const std::optional<SceneBackgroundMediaSettings>& media) {
    if (media) {
        set.insert(media->reference.assetID);
    }
}

// An entry that is not an object, or has no role or a different one, gives false, and the pruning
// loop then keeps it.
bool isBackgroundMediaEntry(const JSONValue& entry) {
    if (!entry.isObject()) {
        return false;
    }
    const JSONValue* role = entry.object()->find(kRoleKey);
    return role != nullptr && role->isString() && *role->string() == kBackgroundMediaRole;
}

}  // namespace

SceneDocument SceneBackgroundAssetPruning::pruningUnreferencedRecords(
    const SceneDocument& document) {
    // The return value is not needed; the call is made for its failures, so a document with
    // invalid records is refused before anything is pruned.
    SceneBackgroundAssetProjection::validatedRecords(document);
    const SceneBackgroundSettings background = SceneBackgroundProjection::settings(document);
    const SceneEnvironmentSettings environment = SceneEnvironmentProjection::settings(document);
    const std::vector<SceneDeviceInstance> devices = SceneDeviceProjection::devices(document);

    IdentifierSet backgroundIDs;
    insertMedia(backgroundIDs, background.image);
    insertMedia(backgroundIDs, background.desktopImage);
    insertMedia(backgroundIDs, background.video);
    IdentifierSet environmentIDs;
    insertMedia(environmentIDs, environment.image);
    IdentifierSet screenIDs;
    // A screen can name its asset in either of two maps, and both feed the same set. Leaving one
    // out would drop records that a screen still uses.
    for (const SceneDeviceInstance& device : devices) {
        for (const auto& [slot, presentation] : device.screenPresentations) {
            insertMedia(screenIDs, presentation.media);
        }
        for (const auto& [slot, assetID] : device.screenContent) {
            screenIDs.insert(assetID);
        }
    }

    // The explicit return type makes the lambda hand back a reference; with a deduced type it
    // would copy a whole set for each record.
    const auto referencedIDs =
        [&](SceneProjectMediaDestination destination) -> const IdentifierSet& {
        switch (destination) {
            case SceneProjectMediaDestination::environment:
                return environmentIDs;
            case SceneProjectMediaDestination::screen:
                return screenIDs;
            case SceneProjectMediaDestination::background:
                break;
        }
        return backgroundIDs;
    };

    // Copying the whole document carries its other members over unchanged; only the asset list is
    // rebuilt.
    SceneDocument result = document;
    result.assets.clear();
    for (const JSONValue& entry : document.assets) {
        if (isBackgroundMediaEntry(entry)) {
            const auto record = SceneBackgroundAssetProjection::record(entry);
            // A media entry that gives no readable record is kept. An id counts only for its own
            // destination: an environment record whose id is used by a screen alone is dropped.
            if (record && !referencedIDs(record->destination).contains(record->id)) {
                continue;
            }
        }
        result.assets.push_back(entry);
    }
    return result;
}

}  // namespace mirel::scene
