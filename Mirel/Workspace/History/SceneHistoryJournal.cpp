/*
 * Holds one project's history as an ordered list of document snapshots with a cursor on the
 * current one. Recording drops what lies after the cursor and appends; navigating takes a plan
 * first and moves the cursor on completion, once the plan has been checked again. Where writes
 * from outside or earlier merged steps are in the way, undo and redo use a merged plan instead,
 * whose completion appends a node. Each such change raises a generation counter that makes older
 * plans fail. Private helpers that read or change the list expect the caller to hold the mutex.
 */
#include "Mirel/Workspace/History/SceneHistoryJournal.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"

namespace mirel::workspace {

namespace {

using repository::SceneHistoryEntry;
using repository::SceneHistoryState;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using Code = ProjectOperationFailure::Code;

// Entry identifiers are derived from request identifiers, which is how a repeated request is
// recognised: it maps to an entry that is already in the list.
std::string entryIDFor(const std::string& requestID) {
    return std::string(SceneHistoryJournal::kEntryIDPrefix) + requestID;
}

// Stops at the largest value instead of wrapping, so a huge total still compares as over the limit
// and a maximum entry limit plus one does not turn negative.
std::int64_t saturatingAdd(std::int64_t lhs, std::int64_t rhs) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(lhs, rhs, &sum)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return sum;
}

}  // namespace

const ProjectOperationFailure& SceneHistoryJournal::unknownEntryFailure() {
    static const ProjectOperationFailure failure(
        Code::revisionConflict, "The requested history entry is no longer available.", true, true,
        std::nullopt, "Choose an available history entry.");
    return failure;
}

const ProjectOperationFailure& SceneHistoryJournal::unrelatedProjectFailure() {
    static const ProjectOperationFailure failure(
        Code::projectNotFound, "The history snapshot belongs to another project.", false, true,
        std::nullopt, "Reopen the intended project.");
    return failure;
}

const ProjectOperationFailure& SceneHistoryJournal::reusedRequestFailure() {
    static const ProjectOperationFailure failure(
        Code::requestIDReused, "The history request identifier was already used.", false, true,
        std::nullopt, "Create a new request identifier and retry.");
    return failure;
}

const ProjectOperationFailure& SceneHistoryJournal::historyEncodingFailure() {
    static const ProjectOperationFailure failure(
        Code::internalError, "The scene snapshot could not be retained in history.", false, true,
        std::nullopt, "Close and reopen the project.");
    return failure;
}

const ProjectOperationFailure& SceneHistoryJournal::changedDuringNavigationFailure() {
    // Raised after the restore has been committed, so the project did change.
    static const ProjectOperationFailure failure(
        Code::revisionConflict, "Project history changed before navigation completed.", true, false,
        std::nullopt, "Try the history action again.");
    return failure;
}

// The size is that of the encoded JSON text, and the text itself is discarded. Whatever goes wrong
// while encoding, callers see the one history failure.
std::int64_t SceneHistoryJournal::encodedByteCount(const SceneDocument& document) {
    try {
        const std::string encoded = scene::LosslessJSONValueCodec::encode(document.toJSON());
        return static_cast<std::int64_t>(encoded.size());
    } catch (...) {
        throw historyEncodingFailure();
    }
}

SceneHistoryJournal::Node SceneHistoryJournal::baselineNode(SceneDocument document,
                                                            std::int64_t encodedByteCount) {
    Node node;
    // A fresh random identifier, since no request stands behind a baseline. After a reset, the
    // identifier of the previous baseline therefore no longer finds an entry.
    node.entry.id = entryIDFor(support::makeLowercaseUUIDString());
    node.entry.action = sceneHistoryAction(SceneHistoryActionKind::openedProject);
    node.entry.revision = document.revision;
    node.entry.timestamp = document.metadata.updatedAt;
    node.entry.isBaseline = true;
    // Moved last, because the revision and the timestamp above are read from the document.
    node.document = std::move(document);
    node.encodedByteCount = encodedByteCount;
    return node;
}

SceneHistoryJournal::SceneHistoryJournal(SceneDocument baseline, int maximumSemanticEntries,
                                         std::int64_t maximumEncodedBytes)
    : maximumSemanticEntries_(maximumSemanticEntries), maximumEncodedBytes_(maximumEncodedBytes) {
    // Measured before the next line moves the document away. From here on the list holds at least
    // one node, which the reads of nodes_.front() and nodes_[cursor_] rely on.
    const std::int64_t size = encodedByteCount(baseline);
    nodes_.push_back(baselineNode(std::move(baseline), size));
}

SceneHistoryState SceneHistoryJournal::stateLocked() const {
    SceneHistoryState state;
    state.entries.reserve(nodes_.size());
    for (const Node& node : nodes_) {
        state.entries.push_back(node.entry);
    }
    state.currentEntryID = nodes_[cursor_].entry.id;
    // Undo is possible either by moving the cursor back from an ordinary change or through a
    // merged plan. The merged lookup runs only if the first test fails.
    state.canUndo = (cursor_ > 0 && nodes_[cursor_].step == Node::Step::change) ||
                    mergedPlanLocked(false).has_value();
    state.canRedo = cursor_ + 1 < nodes_.size() || mergedPlanLocked(true).has_value();
    return state;
}

// An entry counts as outside when the request identifier behind it begins with the coordinator's
// prefix for external revisions.
bool SceneHistoryJournal::isOutsideEntryID(std::string_view entryID) {
    return entryID.starts_with(
        std::string(kEntryIDPrefix) +
        repository::WorkspaceMutationCoordinator::kExternalRevisionRequestPrefix);
}

// Finds the step to take back by walking from the cursor towards the start. Take a baseline B, the
// person's change A and an outside write X, with the cursor on X: undo passes over X and returns
// A, with B's document as the state before and A's as the state after. Index 0 is not visited,
// because a node needs a predecessor to supply the earlier document. The caller must hold the
// mutex.
std::optional<SceneHistoryJournal::MergedStepPlan> SceneHistoryJournal::mergedPlanLocked(
    bool redo) const {
    using Step = Node::Step;
    const Node& current = nodes_[cursor_];
    // An ordinary change of the person's own at the cursor needs no merging: undo simply moves the
    // cursor to the node before it.
    if (!redo && !isOutsideEntryID(current.entry.id) && current.step == Step::change) {
        return std::nullopt;
    }
    // Another writer's entries are passed over; so are steps already taken back.
    for (std::size_t index = cursor_; index > 0; --index) {
        const Node& node = nodes_[index];
        if (isOutsideEntryID(node.entry.id) || node.takenBack) {
            continue;
        }
        if (redo) {
            // A new change of the person's ends what redo reaches; a redo is passed over.
            if (node.step == Step::change) {
                return std::nullopt;
            }
            // Redo looks for a merged undo not yet taken back. A merged redo on the way has
            // already consumed its own undo, so the walk goes on past it.
            if (node.step == Step::mergedRedo) {
                continue;
            }
        } else if (node.step == Step::mergedUndo) {
            continue;  // an undo is not undone by undo: that is redo
        }
        // Redo is expressed as taking back an undo: the step named here is the merged undo itself,
        // and its two documents are those before and after that undo. For undo, a merged redo can
        // be the step, so a redo can be undone again.
        return MergedStepPlan{generation_,       node.entry.id,
                              node.entry.action, nodes_[index - 1].document,
                              node.document,     redo};
    }
    // Nothing of the person's is left after a merged step: undo takes back the newest write from
    // outside, per field as well. Moving the cursor from a merged step would put back what it
    // took back.
    if (!redo && current.step != Step::change) {
        // Continuing the example, once A has been taken back by a merged step, the first walk
        // finds nothing and this one returns X.
        for (std::size_t index = cursor_; index > 0; --index) {
            const Node& node = nodes_[index];
            if (isOutsideEntryID(node.entry.id) && !node.takenBack) {
                return MergedStepPlan{generation_,       node.entry.id,
                                      node.entry.action, nodes_[index - 1].document,
                                      node.document,     false};
            }
        }
    }
    return std::nullopt;
}

std::optional<SceneHistoryJournal::MergedStepPlan> SceneHistoryJournal::mergedUndoPlan() const {
    std::lock_guard lock(mutex_);
    return mergedPlanLocked(false);
}

std::optional<SceneHistoryJournal::MergedStepPlan> SceneHistoryJournal::mergedRedoPlan() const {
    std::lock_guard lock(mutex_);
    if (cursor_ + 1 < nodes_.size()) {
        return std::nullopt;  // the cursor's own redo comes first
    }
    return mergedPlanLocked(true);
}

// Second half of a merged step, called with the document that was committed for the plan. It
// appends that document as a new node and leaves the step in place, marked as taken back.
SceneHistoryState SceneHistoryJournal::completeMergedStep(const MergedStepPlan& plan,
                                                          const std::string& requestID,
                                                          const SceneDocument& committed) {
    scene::ProjectRequestValidator::validateRequestID(requestID);
    // Encoded before locking, so other callers are not held up, and a failure here leaves the
    // journal untouched.
    const std::int64_t size = encodedByteCount(committed);
    std::lock_guard lock(mutex_);
    auto step = std::find_if(nodes_.begin(), nodes_.end(),
                             [&](const Node& node) { return node.entry.id == plan.stepEntryID; });
    // The step is found again by identifier and must still be open. A different generation means
    // the list or the cursor changed after the plan was made, so its documents may no longer be
    // the right ones.
    if (plan.generation != generation_ || step == nodes_.end() || step->takenBack ||
        committed.projectID != nodes_.front().document.projectID) {
        throw changedDuringNavigationFailure();
    }
    // Marked before the list is altered, because push_back may invalidate the iterator. The mark
    // makes later walks pass over this step, so the next undo reaches an older one.
    step->takenBack = true;
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(cursor_) + 1, nodes_.end());
    Node node;
    node.entry.id = entryIDFor(requestID);
    node.entry.action = plan.action;
    node.entry.revision = committed.revision;
    node.entry.timestamp = committed.metadata.updatedAt;
    node.entry.isBaseline = false;
    node.document = committed;
    node.encodedByteCount = size;
    // The kind decides what can follow: a merged undo is what redo looks for, and a merged redo
    // can itself be undone.
    node.step = plan.isRedo ? Node::Step::mergedRedo : Node::Step::mergedUndo;
    nodes_.push_back(std::move(node));
    cursor_ = nodes_.size() - 1;
    ++generation_;
    enforceLimits();
    return stateLocked();
}

SceneHistoryState SceneHistoryJournal::state() const {
    std::lock_guard lock(mutex_);
    return stateLocked();
}

// Returns copies, oldest first, one for each node, including nodes after the cursor and steps
// already taken back.
std::vector<SceneDocument> SceneHistoryJournal::retainedDocuments() const {
    std::lock_guard lock(mutex_);
    std::vector<SceneDocument> documents;
    documents.reserve(nodes_.size());
    for (const Node& node : nodes_) {
        documents.push_back(node.document);
    }
    return documents;
}

std::optional<std::string> SceneHistoryJournal::undoTargetEntryID() const {
    std::lock_guard lock(mutex_);
    // From a merged step only a merged plan undoes (see mergedUndoPlan).
    if (cursor_ == 0 || nodes_[cursor_].step != Node::Step::change) {
        return std::nullopt;
    }
    return nodes_[cursor_ - 1].entry.id;
}

// Only the cursor's own redo is reported here; one that needs merging comes from mergedRedoPlan.
std::optional<std::string> SceneHistoryJournal::redoTargetEntryID() const {
    std::lock_guard lock(mutex_);
    if (cursor_ + 1 >= nodes_.size()) {
        return std::nullopt;
    }
    return nodes_[cursor_ + 1].entry.id;
}

// Tests the identifier without reserving it, so record still makes its own comparison when the
// entry arrives.
void SceneHistoryJournal::validateNewRequestID(const std::string& requestID) {
    scene::ProjectRequestValidator::validateRequestID(requestID);
    const std::string entryID = entryIDFor(requestID);
    std::lock_guard lock(mutex_);
    for (const Node& node : nodes_) {
        if (node.entry.id == entryID) {
            throw reusedRequestFailure();
        }
    }
}

// Tells a new request from a repeat; the caller must hold the mutex. The first node stands for the
// project of the whole list, since nodes of another project are refused.
SceneHistoryJournal::RecordCheck SceneHistoryJournal::checkRecord(
    const repository::RecordSceneHistoryRequest& request, const std::string& entryID) const {
    if (request.document.projectID != nodes_.front().document.projectID) {
        throw unrelatedProjectFailure();
    }
    for (const Node& node : nodes_) {
        if (node.entry.id != entryID) {
            continue;
        }
        // Same identifier, same action and same document is a harmless repeat that leaves the list
        // as it is. A difference in either means the identifier was used for something else.
        if (node.entry.action == request.action && node.document == request.document) {
            return RecordCheck::repeat;
        }
        throw reusedRequestFailure();
    }
    return RecordCheck::append;
}

// Rewrites undone steps so that an outside write does not discard them. With B, A1, A2 and the
// cursor back on B, the list becomes B, A1, A2, undo of A2 (document A1), undo of A1 (document B).
// Once the outside write follows, redo passes over it and first finds the undo of A1. For entries
// of the person's own nothing is kept, and record drops the undone steps.
void SceneHistoryJournal::keepUndoneStepsForRedoLocked(const std::string& entryID,
                                                       const SceneDocument& document) {
    if (!isOutsideEntryID(entryID) || cursor_ + 1 >= nodes_.size()) {
        return;
    }
    for (std::size_t index = cursor_ + 1; index < nodes_.size(); ++index) {
        const Node& node = nodes_[index];
        if (node.step != Node::Step::change || node.takenBack || isOutsideEntryID(node.entry.id)) {
            return;  // a jump left more than the person's own undone steps: they end as before
        }
    }
    // A write from outside after the person undid steps does not end their redo: the undone steps
    // stay, taken back, each followed by its taking-back, newest undo last, which redo puts back
    // per field as it does after a merged undo.
    const std::size_t branchEnd = nodes_.size();
    // Runs from the newest undone step down to the one after the cursor, the order in which they
    // were undone. The end is fixed beforehand because the loop appends to the same list, and
    // nodes are reached by index because push_back may move them.
    for (std::size_t index = branchEnd - 1; index > cursor_; --index) {
        nodes_[index].takenBack = true;
        Node undone;
        // The old prefix is cut off so that it appears once: at generation 5 an entry made from
        // request "abc" yields the prefix followed by "undone_5_abc".
        undone.entry.id = std::string(kEntryIDPrefix) + "undone_" + std::to_string(generation_) +
                          "_" + nodes_[index].entry.id.substr(kEntryIDPrefix.size());
        undone.entry.action = nodes_[index].entry.action;
        undone.entry.revision = nodes_[index - 1].document.revision;
        undone.entry.timestamp = document.metadata.updatedAt;
        undone.entry.isBaseline = false;
        undone.document = nodes_[index - 1].document;
        // The document equals the earlier node's, so its measured size is reused without encoding
        // again.
        undone.encodedByteCount = nodes_[index - 1].encodedByteCount;
        undone.step = Node::Step::mergedUndo;
        nodes_.push_back(std::move(undone));
    }
    // With the cursor on the last node, the erase that follows in record finds nothing to remove.
    cursor_ = nodes_.size() - 1;
}

SceneHistoryState SceneHistoryJournal::record(
    const repository::RecordSceneHistoryRequest& request) {
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    const std::string entryID = entryIDFor(request.requestID);
    {
        std::lock_guard lock(mutex_);
        // A repeat is answered here, before the cost of encoding the document.
        if (checkRecord(request, entryID) == RecordCheck::repeat) {
            return stateLocked();
        }
    }
    // Measured without the lock; the checks run again below, since the journal may have changed.
    const std::int64_t size = encodedByteCount(request.document);

    std::lock_guard lock(mutex_);
    if (checkRecord(request, entryID) == RecordCheck::repeat) {
        return stateLocked();
    }
    // Must come before the erase, which would otherwise remove the undone steps this call is meant
    // to keep.
    keepUndoneStepsForRedoLocked(entryID, request.document);
    // With five nodes and the cursor on index 2, nodes 3 and 4 go. With the cursor on the last
    // node the range is empty.
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(cursor_) + 1, nodes_.end());
    Node node;
    node.entry.id = entryID;
    node.entry.action = request.action;
    node.entry.revision = request.document.revision;
    node.entry.timestamp = request.document.metadata.updatedAt;
    node.entry.isBaseline = false;
    node.document = request.document;
    node.encodedByteCount = size;
    nodes_.push_back(std::move(node));
    cursor_ = nodes_.size() - 1;
    ++generation_;
    // Runs once the new node is in and the cursor is on it, because eviction shifts the cursor
    // along with the list.
    enforceLimits();
    return stateLocked();
}

// Replaces the whole history with one baseline of the same project. The first check avoids
// encoding a foreign document; the second is needed because the lock was released while encoding.
SceneHistoryState SceneHistoryJournal::resetBaseline(const SceneDocument& document) {
    {
        std::lock_guard lock(mutex_);
        if (document.projectID != nodes_.front().document.projectID) {
            throw unrelatedProjectFailure();
        }
    }
    Node baseline = baselineNode(document, encodedByteCount(document));

    std::lock_guard lock(mutex_);
    if (document.projectID != nodes_.front().document.projectID) {
        throw unrelatedProjectFailure();
    }
    nodes_.clear();
    nodes_.push_back(std::move(baseline));
    cursor_ = 0;
    // Counted onward rather than restarted, so a plan from before the reset cannot match the new
    // list.
    ++generation_;
    return stateLocked();
}

// First half of a navigation: it changes nothing, and records where the target stands and at which
// generation. An entry evicted or dropped in the meantime is reported as no longer available.
SceneHistoryJournal::NavigationPlan SceneHistoryJournal::navigationPlan(
    const std::string& targetEntryID) const {
    std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
        if (nodes_[index].entry.id == targetEntryID) {
            return NavigationPlan{generation_, index, targetEntryID, nodes_[index].document};
        }
    }
    throw unknownEntryFailure();
}

SceneHistoryState SceneHistoryJournal::completeNavigation(const NavigationPlan& plan) {
    std::lock_guard lock(mutex_);
    // The index is tested against the size before it is used. Identifier and document are compared
    // as well, so the cursor lands only on the very snapshot that was planned.
    const bool stillValid = plan.generation == generation_ && plan.targetIndex < nodes_.size() &&
                            nodes_[plan.targetIndex].entry.id == plan.targetEntryID &&
                            nodes_[plan.targetIndex].document == plan.targetDocument;
    if (!stillValid) {
        throw changedDuringNavigationFailure();
    }
    // Only the cursor moves and no node is added or removed, so the entries after it remain
    // available for redo.
    cursor_ = plan.targetIndex;
    ++generation_;
    return stateLocked();
}

// Drops the oldest nodes until both the entry limit and the byte limit hold. The baseline is not
// counted as an entry, hence the one added: a maximum of 50 allows 51 nodes.
void SceneHistoryJournal::enforceLimits() {
    const std::int64_t nodeLimit = saturatingAdd(maximumSemanticEntries_, 1);
    for (;;) {
        if (static_cast<std::int64_t>(nodes_.size()) > nodeLimit) {
            // Guards against a limit below one, which a negative maximum would give: the last node
            // stays and the loop ends.
            if (nodes_.size() < 2) {
                return;
            }
            evictOldest();
            continue;
        }
        // A single node is kept even if it alone exceeds the byte limit, since the journal needs a
        // current document.
        if (nodes_.size() <= 1) {
            return;
        }
        // Summed afresh after each eviction. With sizes 40, 30 and 50 and a limit of 100, the
        // total of 120 drops the first node, and the remaining 80 fit.
        std::int64_t total = 0;
        for (const Node& node : nodes_) {
            total = saturatingAdd(total, node.encodedByteCount);
        }
        if (total <= maximumEncodedBytes_) {
            return;
        }
        evictOldest();
    }
}

// Needs at least two nodes, as a new first node must remain; enforceLimits sees to that.
void SceneHistoryJournal::evictOldest() {
    nodes_.erase(nodes_.begin());
    if (cursor_ > 0) {
        // Positions shift down by one, so a cursor at 3 becomes 2 and still points at the same
        // node.
        --cursor_;
    }
    // The next node takes over as baseline. It keeps its identifier, revision and document, so it
    // can still be navigated to; only its action and its baseline flag change.
    repository::SceneHistoryEntry& baseline = nodes_.front().entry;
    baseline.action = sceneHistoryAction(SceneHistoryActionKind::openedProject);
    baseline.isBaseline = true;
}

}  // namespace mirel::workspace
