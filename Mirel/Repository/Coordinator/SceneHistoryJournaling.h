#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository {

// The kind of change a history entry records, by its raw text, which is the action's name
// ("deviceLayout", "timeline"). The workspace's history vocabulary owns the closed set of names.
struct SceneHistoryAction {
    std::string rawValue;

    friend bool operator==(const SceneHistoryAction&, const SceneHistoryAction&) = default;
};

// One entry of the history as callers see it.
struct SceneHistoryEntry {
    std::string id;
    SceneHistoryAction action;
    std::int64_t revision = 0;
    std::chrono::system_clock::time_point timestamp;
    bool isBaseline = false;

    friend bool operator==(const SceneHistoryEntry&, const SceneHistoryEntry&) = default;
};

// The history as shown: every entry, oldest (the baseline) first, and the current one.
struct SceneHistoryState {
    std::vector<SceneHistoryEntry> entries;
    std::string currentEntryID;
    bool canUndo = false;
    bool canRedo = false;

    friend bool operator==(const SceneHistoryState&, const SceneHistoryState&) = default;
};

// A committed change to record as a new history entry "history_" + `requestID`.
struct RecordSceneHistoryRequest {
    std::string requestID;
    SceneHistoryAction action;
    scene::SceneDocument document;

    friend bool operator==(const RecordSceneHistoryRequest&,
                           const RecordSceneHistoryRequest&) = default;
};

// The undo journal of one open workspace. Every call may throw (ProjectOperationFailure for the
// journal's own refusals).
class SceneHistoryJournaling {
public:
    virtual ~SceneHistoryJournaling() = default;

    // Checks the request identifier rule, then refuses with "request_id_reused" "The history
    // request identifier was already used." an identifier that already names an entry.
    virtual void validateNewRequestID(const std::string& requestID) = 0;
    // Adds an entry, dropping the redo entries; an identical repeat returns the current state.
    virtual SceneHistoryState record(const RecordSceneHistoryRequest& request) = 0;
    // Drops every entry and keeps `document` as the only, baseline, entry.
    virtual SceneHistoryState resetBaseline(const scene::SceneDocument& document) = 0;
    // The baseline's and every entry's document, in journal order.
    virtual std::vector<scene::SceneDocument> retainedDocuments() const = 0;
};

}  // namespace mirel::repository
