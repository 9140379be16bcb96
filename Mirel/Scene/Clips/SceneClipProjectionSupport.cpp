#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneClipProjectionSupport {

namespace {

using Records = std::vector<SceneAnimationClipRecord>;

// Whether two clip lists hold the same records: the same stored trees and the same caches.
bool isSameRecords(const Records& lhs, const Records& rhs) {
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                      [](const SceneAnimationClipRecord& a, const SceneAnimationClipRecord& b) {
                          // Stored clips are objects: a shared object is the same tree at once.
                          const JSONObject* object = a.rawValue.object();
                          const bool sameTree =
                              (object != nullptr && object == b.rawValue.object()) ||
                              SceneValidationMemo::isSameTree(a.rawValue, b.rawValue);
                          return sameTree && a.cachedCameraClip == b.cachedCameraClip &&
                                 a.cachedDeviceTransformClip == b.cachedDeviceTransformClip &&
                                 a.cachedDeviceArticulationClip == b.cachedDeviceArticulationClip &&
                                 a.cachedDeviceScreenScrollClip == b.cachedDeviceScreenScrollClip;
                      });
}

}  // namespace

std::shared_ptr<const Records> heldClipRecords(const SceneDocument& document) {
    std::shared_ptr<void>* slot = SceneValidationMemo::slot(SceneValidationMemo::Slot::clipRecords);
    if (slot != nullptr && *slot != nullptr) {
        auto held = std::static_pointer_cast<const Records>(*slot);
        if (isSameRecords(*held, document.animationClips)) {
            return held;
        }
    }
    auto held = std::make_shared<const Records>(document.animationClips);
    if (slot != nullptr) {
        *slot = std::const_pointer_cast<Records>(held);
    }
    return held;
}

void rememberClipSetPass(SceneValidationMemo::Step step,
                         SceneValidationMemo::Fingerprint fingerprint,
                         const SceneDocument& document) {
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
    const JSONObject* object = written.object();
    const JSONValue* id = object == nullptr ? nullptr : object->find("id");
    const std::string* text = id == nullptr ? nullptr : id->string();
    return text == nullptr ? std::string_view() : std::string_view(*text);
}

}  // namespace

const SceneAnimationClipRecord* stored(const JSONValue& written) {
    const StoredClips* store = installedStore();
    if (store == nullptr) {
        return nullptr;
    }
    const std::string_view id = identifierOf(written);
    for (const StoredClip& entry : store->entries) {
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
