/*
 * Keeps non-owning pointers to the workspace's editors, at most one per kind, and drives them in
 * fixed orders. Reloads run in a plain loop; flushes run as a chain of callbacks, where an editor
 * starts once the one before it reports that it is done. A map records, per kind, the older
 * revision an editor still shows after a failed reload. A zero-delay timer gathers the editors'
 * change signals into one refresh of the history offer.
 */
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace mirel::workspace {

WorkspaceEditorRegistry::WorkspaceEditorRegistry() : offerRefresh_(std::make_unique<QTimer>()) {
    // Starting a pending timer restarts it, so a burst of signals within one pass of the event
    // loop ends in a single call.
    offerRefresh_->setSingleShot(true);
    offerRefresh_->setInterval(0);
    QObject::connect(offerRefresh_.get(), &QTimer::timeout, offerRefresh_.get(),
                     [this] { historyOfferMayHaveChanged(); });
}

WorkspaceEditorRegistry::~WorkspaceEditorRegistry() = default;

void WorkspaceEditorRegistry::add(WorkspaceEditor& editor) {
    std::erase_if(editors_, [&](WorkspaceEditor* held) {
        if (held->editorKind() != editor.editorKind())
            return false;
        // This also covers an editor added twice: its old connection goes before the new one is
        // made, so one signal starts the timer once.
        if (auto* object = dynamic_cast<QObject*>(held))
            QObject::disconnect(object, nullptr, offerRefresh_.get(), nullptr);
        return true;
    });
    editors_.push_back(&editor);
    editor.registry_ = this;
    // Every editor model tells its changes by `changed()`; one that has none notes its own.
    if (auto* object = dynamic_cast<QObject*>(&editor);
        object != nullptr && object->metaObject()->indexOfSignal("changed()") >= 0)
        QObject::connect(object, SIGNAL(changed()), offerRefresh_.get(), SLOT(start()));
}

// Call this while the derived editor still exists: both the cast and the virtual editorKind() need
// it, so the base destructor would be too late.
void WorkspaceEditorRegistry::remove(WorkspaceEditor& editor) {
    if (auto* object = dynamic_cast<QObject*>(&editor))
        QObject::disconnect(object, nullptr, offerRefresh_.get(), nullptr);
    std::erase(editors_, &editor);
    // An editor that has since joined another registry keeps that link.
    if (editor.registry_ == this)
        editor.registry_ = nullptr;
    staleRevisions_.erase(editor.editorKind());
}

WorkspaceEditor* WorkspaceEditorRegistry::editor(WorkspaceEditorKind kind) const {
    for (WorkspaceEditor* held : editors_) {
        if (held->editorKind() == kind)
            return held;
    }
    return nullptr;
}

std::vector<WorkspaceEditor*> WorkspaceEditorRegistry::inOrder(
    std::initializer_list<WorkspaceEditorKind> kinds) const {
    std::vector<WorkspaceEditor*> ordered;
    for (WorkspaceEditorKind kind : kinds) {
        // A kind without a registered editor is skipped, so the result holds no null pointers.
        if (WorkspaceEditor* held = editor(kind))
            ordered.push_back(held);
    }
    return ordered;
}

std::vector<WorkspaceEditor*> WorkspaceEditorRegistry::inReloadOrder() const {
    using enum WorkspaceEditorKind;
    // The timeline comes last here but second in the flush order, so the other editors have had
    // their reload call before it.
    return inOrder(
        {camera, background, audio, environment, labels, deviceAppearance, device, timeline});
}

std::vector<WorkspaceEditor*> WorkspaceEditorRegistry::inFlushOrder() const {
    using enum WorkspaceEditorKind;
    return inOrder(
        {camera, timeline, background, audio, environment, labels, deviceAppearance, device});
}

void WorkspaceEditorRegistry::validateCanonical(const scene::SceneDocument& document) const {
    for (WorkspaceEditor* held : inReloadOrder())
        held->validateCanonical(document);
}

// If environment throws with previousRevision 12, then camera, background and audio stay reloaded,
// while environment and the four kinds after it are recorded at 12. Had labels been recorded at 9
// by an earlier failure, it stays at 9. The failure then goes on to the caller.
void WorkspaceEditorRegistry::reloadAll(std::int64_t previousRevision, bool afterOutsideWrite) {
    const std::vector<WorkspaceEditor*> ordered = inReloadOrder();
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        try {
            if (afterOutsideWrite)
                ordered[index]->reloadAfterOutsideWrite();
            else
                ordered[index]->reloadFromCanonical();
            staleRevisions_.erase(ordered[index]->editorKind());
        } catch (...) {
            for (std::size_t rest = index; rest < ordered.size(); ++rest) {
                // An editor already stale keeps the older revision it still shows.
                staleRevisions_.try_emplace(ordered[rest]->editorKind(), previousRevision);
            }
            throw;
        }
    }
}

std::int64_t WorkspaceEditorRegistry::expectedRevision(WorkspaceEditorKind kind,
                                                       std::int64_t currentRevision) const {
    // With the document at 15, an editor recorded as stale at 12 gets 12 and one without a record
    // gets 15.
    auto stale = staleRevisions_.find(kind);
    return stale == staleRevisions_.end() ? currentRevision : stale->second;
}

bool WorkspaceEditorRegistry::isStale(WorkspaceEditorKind kind) const {
    return staleRevisions_.contains(kind);
}

namespace {

// The pending callbacks share ownership of this state, which keeps it alive while a step waits for
// its saves.
struct EditorChain {
    std::vector<WorkspaceEditor*> remaining;  // last one first
    WorkspaceEditorRegistry::EditorStep step;
    std::function<void()> done;
};

void runNext(const std::shared_ptr<EditorChain>& chain) {
    if (chain->remaining.empty()) {
        // Moved to a local so that whatever it captured is released when this call returns, not
        // when the last callback goes.
        std::function<void()> done = std::move(chain->done);
        done();
        return;
    }
    WorkspaceEditor* next = chain->remaining.back();
    // Popped before the step runs, because a step may call its callback at once and so re-enter
    // this function, which must then find the following editor.
    chain->remaining.pop_back();
    // A step must call its callback exactly once: without it the chain stops and done does not
    // run, and a second call would start a later editor early.
    chain->step(*next, [chain] { runNext(chain); });
}

}  // namespace

void WorkspaceEditorRegistry::runInFlushOrder(EditorStep step, std::function<void()> done) const {
    auto chain = std::make_shared<EditorChain>();
    chain->remaining = inFlushOrder();
    // Reversed so that pop_back takes camera first. The list is fixed at this point, so the
    // editors in it must outlive the chain.
    std::reverse(chain->remaining.begin(), chain->remaining.end());
    chain->step = std::move(step);
    chain->done = std::move(done);
    runNext(chain);
}

void WorkspaceEditorRegistry::flushAll(std::function<void()> done) const {
    runInFlushOrder([](WorkspaceEditor& editor,
                       std::function<void()> next) { editor.flushPendingChanges(std::move(next)); },
                    std::move(done));
}

bool WorkspaceEditorRegistry::anyBlocksProjectRemoval() const {
    return std::any_of(editors_.begin(), editors_.end(),
                       [](WorkspaceEditor* held) { return held->blocksProjectRemoval(); });
}

bool WorkspaceEditorRegistry::takeBackKeptChange() const {
    // Stops at the first editor that had a change to take back, so one call undoes one editor's
    // change and a second editor's waits for the next call.
    for (WorkspaceEditor* editor : inReloadOrder())
        if (editor->takeBackKeptChange())
            return true;
    return false;
}

bool WorkspaceEditorRegistry::anyShowsKeptChange() const {
    return std::any_of(editors_.begin(), editors_.end(),
                       [](WorkspaceEditor* held) { return held->showsKeptChange(); });
}

void WorkspaceEditorRegistry::saveKeptChanges(std::function<void()> done) const {
    runInFlushOrder(
        [](WorkspaceEditor& editor, std::function<void()> next) {
            // Asked when the editor's turn comes, not up front, so it sees what earlier flushes
            // changed. Editors without a kept change are passed over, which leaves their pending
            // interactions uncommitted.
            if (editor.showsKeptChange())
                editor.flushPendingChanges(std::move(next));
            else
                next();
        },
        std::move(done));
}

bool WorkspaceEditorRegistry::anyLiveInteraction() const {
    return std::any_of(editors_.begin(), editors_.end(),
                       [](WorkspaceEditor* held) { return held->hasLiveInteraction(); });
}

bool WorkspaceEditorRegistry::anySaving() const {
    return std::any_of(editors_.begin(), editors_.end(),
                       [](WorkspaceEditor* held) { return held->isSaving(); });
}

// Separate from anySaving: by default an editor whose save is running does not report itself busy,
// so a caller that cares about both must ask both.
bool WorkspaceEditorRegistry::anyBusy() const {
    return std::any_of(editors_.begin(), editors_.end(),
                       [](WorkspaceEditor* held) { return held->isBusy(); });
}

}  // namespace mirel::workspace
