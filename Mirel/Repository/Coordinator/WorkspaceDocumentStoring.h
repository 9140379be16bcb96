#pragma once

#include <functional>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

// The open workspace's current document, as the workspace's mutation coordinator sees it. The
// store belongs to the main thread: `document`, `setDocument` and `synchronizeCanonical` are called
// only from work handed to `performOnMainThread`.
class WorkspaceDocumentStoring {
public:
    virtual ~WorkspaceDocumentStoring() = default;

    // Runs `work` on the main thread and waits for it; what `work` throws is rethrown here. Never
    // called from the main thread itself.
    virtual void performOnMainThread(const std::function<void()>& work) = 0;

    virtual const scene::SceneDocument& document() const = 0;
    // One assignment, so observers of the store see one change.
    virtual void setDocument(const scene::SceneDocument& document) = 0;
    // Installs a committed document of the store's project whose revision is above the held one,
    // or equal to it with an equal document; otherwise throws ProjectOperationFailure
    // "internal_error" and keeps the held document.
    virtual void synchronizeCanonical(const scene::SceneDocument& document) = 0;
};

}  // namespace mirel::repository
