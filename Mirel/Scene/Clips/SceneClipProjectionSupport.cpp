/*
 * Keeps clip records alive for remembered validation passes, and remembers the record each clip's
 * JSON was read into. Both parts rest on the validation memo: passes go in with a holder for the
 * clips they address, while the store sits in one memo slot. Without an installed store, lookups
 * find nothing and remembering does nothing, so callers must be able to decode for themselves.
 */
#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneClipProjectionSupport {

std::shared_ptr<const void> heldClipRecords(const SceneDocument& document) {
    // A copy of the list shares its storage, which then stays as it is while the copy lives.
    return std::make_shared<const SceneSharedList<SceneAnimationClipRecord>>(
        document.animationClips);
}

void rememberClipSetPass(SceneValidationMemo::Step step,
                         SceneValidationMemo::Fingerprint fingerprint,
                         const SceneDocument& document) {
    // The words are bare clip addresses; without the holder, a freed address could be reused by
    // another clip and match this pass.
    fingerprint.holder = heldClipRecords(document);
    SceneValidationMemo::recordPass(step, std::move(fingerprint));
}

}  // namespace mirel::scene::SceneClipProjectionSupport

namespace mirel::scene::SceneClipProjectionSupport::SceneAnimationClipStore {

namespace {

struct StoredClip {
    std::string id;
    JSONValue written;
    SceneAnimationClipRecord record;
};
using StoredClips = SceneValidationMemo::RecentEntries<StoredClip, 16>;

StoredClips* installedStore() {
    return SceneValidationMemo::slotState<StoredClips>(SceneValidationMemo::Slot::storedClips);
}

// The "id" member of a clip's JSON, which tells most remembered entries apart at once.
std::string_view identifierOf(const JSONValue& written) {
    // A value that is no object, or has no text "id", gives an empty view. The view borrows from
    // `written`.
    const JSONObject* object = written.object();
    const JSONValue* id = object == nullptr ? nullptr : object->find("id");
    const std::string* text = id == nullptr ? nullptr : id->string();
    return text == nullptr ? std::string_view() : std::string_view(*text);
}

}  // namespace

// The result points into the store, so copy the record before anything else is remembered.
const SceneAnimationClipRecord* stored(const JSONValue& written) {
    const StoredClips* store = installedStore();
    if (store == nullptr) {
        return nullptr;
    }
    const std::string_view id = identifierOf(written);
    for (const StoredClip& entry : store->entries) {
        // The identifier only rules entries out quickly; the whole tree decides, since an edited
        // clip keeps its id.
        if (entry.id == id && SceneValidationMemo::isIdenticalTree(entry.written, written)) {
            return &entry.record;
        }
    }
    return nullptr;
}

void remember(const JSONValue& written, const SceneAnimationClipRecord& record) {
    StoredClips* store = installedStore();
    if (store == nullptr) {
        return;
    }
    store->remember(StoredClip{std::string(identifierOf(written)), written, record});
}

}  // namespace mirel::scene::SceneClipProjectionSupport::SceneAnimationClipStore
