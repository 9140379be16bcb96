#pragma once

#include <functional>
#include <vector>

#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::workspace {

// The editors of one open workspace, kept in the session's fixed orders. Editor models register
// when the session builds them; the registry does not own them. Main thread only.
class WorkspaceEditorRegistry {
public:
    // Adds an editor; at most one per kind (a second editor of a kind replaces the first).
    void add(WorkspaceEditor& editor);
    // Forgets an editor before it is destroyed.
    void remove(WorkspaceEditor& editor);

    WorkspaceEditor* editor(WorkspaceEditorKind kind) const;

    // Camera, background, audio, environment, labels, device appearance, device, timeline: the
    // order in which editors adopt a restored or adopted document (the timeline last).
    std::vector<WorkspaceEditor*> inReloadOrder() const;
    // Camera, timeline, background, audio, environment, labels, device appearance, device: the
    // order in which pending edits are flushed when the workspace closes.
    std::vector<WorkspaceEditor*> inFlushOrder() const;

    // Throws the first failure of an editor that cannot read `document`, in reload order.
    void validateCanonical(const scene::SceneDocument& document) const;
    // Every editor adopts the store's document, in reload order.
    void reloadAll() const;
    // Flushes every editor, strictly one after the other in flush order, then runs `done`.
    void flushAll(std::function<void()> done) const;

    bool anyBlocksProjectRemoval() const;
    bool anySaving() const;
    bool anyBusy() const;
    bool empty() const { return editors_.empty(); }

private:
    std::vector<WorkspaceEditor*> inOrder(std::initializer_list<WorkspaceEditorKind> kinds) const;

    std::vector<WorkspaceEditor*> editors_;
};

}  // namespace mirel::workspace
