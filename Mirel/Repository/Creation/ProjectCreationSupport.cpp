/*
 * Holds the steps shared by project creations: making an identifier, shaping the reply from a
 * finished document and listing staged files for a fingerprint. The functions keep no state and
 * call none of each other, so they may be used in any order. The reply is read wholly from the
 * document, so its identifier, name, dates and canvas must be final before it is built.
 */
#include "Mirel/Repository/Creation/ProjectCreationSupport.h"

#include <algorithm>

#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository::ProjectCreationSupport {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

std::string newLibraryProjectID() {
    return std::string(scene::SceneProjectIdentity::kLibraryProjectPrefix) +
           support::makeLowercaseUUIDString();
}

scene::ProjectCreationResult createdProjectResult(const scene::SceneDocument& document,
                                                  std::string_view requestID) {
    scene::ProjectCreationResult result;
    result.summary.id = document.projectID;
    result.summary.name = document.metadata.name;
    result.summary.revision = document.revision;
    result.summary.createdAt = document.metadata.createdAt;
    result.summary.updatedAt = document.metadata.updatedAt;
    result.summary.canvasWidth = document.canvas.width;
    result.summary.canvasHeight = document.canvas.height;
    result.canvas = document.canvas;
    result.requestID = std::string(requestID);
    result.previousRevision = std::nullopt;
    result.changed = true;
    result.createdNewCopy = true;
    return result;
}

// Sorting pointers leaves the caller's list untouched and copies no paths. The same files give the
// same array in whatever order they were gathered: "Assets/b" then "Assets/a" comes out as a, b.
// The comparison is by bytes, so "Assets/B" precedes "Assets/a". An empty list gives an empty
// array.
JSONValue assetSnapshots(const std::vector<StagedFile>& files) {
    std::vector<const StagedFile*> sorted;
    for (const StagedFile& file : files) {
        sorted.push_back(&file);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StagedFile* lhs, const StagedFile* rhs) {
                         return lhs->relativeDestination < rhs->relativeDestination;
                     });
    JSONArray snapshots;
    for (const StagedFile* file : sorted) {
        snapshots.push_back(JSONValue(JSONObject{{"destination", file->relativeDestination},
                                                 {"sha256", file->expectedSHA256}}));
    }
    return JSONValue(std::move(snapshots));
}

}  // namespace mirel::repository::ProjectCreationSupport
