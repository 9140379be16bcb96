#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::runtimehost {

// The host's word on which turn of each Codex session is live, kept in memory only and read by
// the `mirel` helper through the host's socket (see AgentTurnQuery.h). Its mutex guards nothing
// else and is never held while another lock is taken, so an answer never waits for the project
// lock; it waits (bounded) only for a turn/start to be answered when a question names a turn it
// cannot place yet.
class CodexTurnLiveness {
public:
    struct State {
        std::string projectID;
        bool live = false;
        // The live turn; none while live means a turn/start waits: a call of a turn that is not
        // among the ended ones waits for its answer, and passes only when it names that turn.
        std::optional<std::string> turnID;
        std::vector<std::string> endedTurnIDs;
    };

    // The one table of this host process (it outlives every thread that answers from it).
    static CodexTurnLiveness& shared();

    void publish(const std::string& session, State state);
    void remove(const std::string& session);
    bool isLive(const std::string& session, const std::string& projectID,
                const std::string& turnID) const;
    // Whether a question of `session` was answered "live" for `turnID`: its helper may be
    // committing a change of that turn under the project lock.
    bool answeredLive(const std::string& session, const std::string& turnID) const;
    // The answer to one question's bytes; a question that cannot be read is answered not live,
    // naming nothing.
    std::string answer(std::string_view question) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, State, std::less<>> states_;
    // The last turn each session's helper heard "live" for.
    mutable std::map<std::string, std::string, std::less<>> answeredLive_;
};

}  // namespace mirel::runtimehost
