#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Timeline/UseCases/WorkspacePlaybackControlling.h"

namespace mirel::timeline {

enum class WorkspacePlaybackDesiredState { playing, paused };

std::string_view toString(WorkspacePlaybackDesiredState state);
std::string_view toString(WorkspaceTimelineNavigationAction action);

struct SetWorkspacePlaybackRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    WorkspacePlaybackDesiredState desiredState = WorkspacePlaybackDesiredState::paused;

    friend bool operator==(const SetWorkspacePlaybackRequest&,
                           const SetWorkspacePlaybackRequest&) = default;
    // Every key required; an unknown state is a decoding error. Throws JSONDecodingFailure.
    static SetWorkspacePlaybackRequest fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct SetWorkspacePlaybackResult {
    std::string projectID;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    WorkspacePlaybackDesiredState state = WorkspacePlaybackDesiredState::paused;
    double currentTimeSeconds = 0;
    double durationSeconds = 0;

    friend bool operator==(const SetWorkspacePlaybackResult&,
                           const SetWorkspacePlaybackResult&) = default;
    static SetWorkspacePlaybackResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct NavigateWorkspaceTimelineRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    WorkspaceTimelineNavigationAction action = WorkspaceTimelineNavigationAction::jumpToStart;

    friend bool operator==(const NavigateWorkspaceTimelineRequest&,
                           const NavigateWorkspaceTimelineRequest&) = default;
    static NavigateWorkspaceTimelineRequest fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct NavigateWorkspaceTimelineResult {
    std::string projectID;
    std::int64_t revision = 0;
    std::string requestID;
    WorkspaceTimelineNavigationAction action = WorkspaceTimelineNavigationAction::jumpToStart;
    bool changed = false;
    double currentTimeSeconds = 0;

    friend bool operator==(const NavigateWorkspaceTimelineResult&,
                           const NavigateWorkspaceTimelineResult&) = default;
    static NavigateWorkspaceTimelineResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// The newest 128 receipts of a use case, by request identifier; oldest stored goes first.
template <typename Request, typename Result>
class WorkspaceRequestReceipts {
public:
    static constexpr std::size_t kCapacity = 128;
    const std::pair<Request, Result>* find(const std::string& requestID) const {
        auto it = receipts_.find(requestID);
        return it == receipts_.end() ? nullptr : &it->second;
    }
    void store(const Request& request, const Result& result) {
        receipts_.insert_or_assign(request.requestID, std::make_pair(request, result));
        order_.push_back(request.requestID);
        while (order_.size() > kCapacity) {
            receipts_.erase(order_.front());
            order_.pop_front();
        }
    }
    std::size_t size() const { return receipts_.size(); }

private:
    std::map<std::string, std::pair<Request, Result>> receipts_;
    std::deque<std::string> order_;
};

// Starts or pauses playback of an open workspace: validated, revision-checked and idempotent
// (a repeated request returns its stored result without touching the timeline). Commits nothing
// to the project. Main thread only; throws ProjectOperationFailure, or OperationCancelled when
// `stop` was requested (after the receipt lookup, so a replay still succeeds).
class SetWorkspacePlaybackUseCase {
public:
    explicit SetWorkspacePlaybackUseCase(WorkspacePlaybackControlling& controller)
        : controller_(controller) {}
    SetWorkspacePlaybackResult execute(const SetWorkspacePlaybackRequest& request,
                                       std::stop_token stop = {});

private:
    WorkspacePlaybackControlling& controller_;
    WorkspaceRequestReceipts<SetWorkspacePlaybackRequest, SetWorkspacePlaybackResult> receipts_;
};

// Moves the playhead of an open workspace by one navigation action, with the same request
// discipline. A move that is not possible now is not a failure: it answers `changed` false.
class NavigateWorkspaceTimelineUseCase {
public:
    explicit NavigateWorkspaceTimelineUseCase(WorkspaceTimelineNavigating& controller)
        : controller_(controller) {}
    NavigateWorkspaceTimelineResult execute(const NavigateWorkspaceTimelineRequest& request,
                                            std::stop_token stop = {});

private:
    WorkspaceTimelineNavigating& controller_;
    WorkspaceRequestReceipts<NavigateWorkspaceTimelineRequest, NavigateWorkspaceTimelineResult>
        receipts_;
};

}  // namespace mirel::timeline
