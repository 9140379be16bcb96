/*
 * Keeps a mutex-guarded table of turn states by session and answers JSON questions from it.
 * Publishing or removing a session wakes the waiting questions, and each then looks its session up
 * afresh and either decides or sleeps again until its deadline. A positive verdict is recorded
 * under the same lock, and answeredLive reads that record later.
 */
#include "Mirel/RuntimeHost/CodexTurnLiveness.h"

#include <algorithm>
#include <chrono>

#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::runtimehost {

namespace {

// Null when the question is no object or lacks the key, so the caller needs just one check per
// field.
const std::string* questionText(const scene::JSONValue& question, std::string_view key) {
    const scene::JSONObject* object = question.object();
    const scene::JSONValue* value = object ? object->find(key) : nullptr;
    return value ? value->string() : nullptr;
}

}  // namespace

CodexTurnLiveness& CodexTurnLiveness::shared() {
    static auto* table = new CodexTurnLiveness;  // never destroyed: detached answers may read it
    return *table;
}

// Replaces the session's whole state, so `state` must carry the full list of ended turns.
// answeredLive_ stays as it is: an earlier "live" answer remains on record after its turn has
// ended.
void CodexTurnLiveness::publish(const std::string& session, State state) {
    {
        std::lock_guard lock(mutex_);
        states_.insert_or_assign(session, std::move(state));
    }
    // Sessions share one condition variable, so waking a single waiter could pick one that waits
    // for another session.
    changed_.notify_all();
}

void CodexTurnLiveness::remove(const std::string& session) {
    {
        std::lock_guard lock(mutex_);
        states_.erase(session);
        answeredLive_.erase(session);
    }
    changed_.notify_all();
}

bool CodexTurnLiveness::isLive(const std::string& session, const std::string& projectID,
                               const std::string& turnID) const {
    std::unique_lock lock(mutex_);
    if (turnID.empty()) {
        return false;
    }
    // While a turn/start waits its turn is not known yet: a call naming a turn that is not among
    // the ended ones waits for the answer (no longer than the helper waits for this one), so a
    // turn no one started never passes for the new one.
    const auto giveUp = std::chrono::steady_clock::now() + agenttool::kTurnQueryTimeout;
    for (;;) {
        // Looked up again each round: the wait releases the mutex, and the entry may have been
        // replaced or erased meanwhile.
        const auto found = states_.find(session);
        if (found == states_.end()) {
            return false;
        }
        const State& state = found->second;
        if (!state.live || state.projectID != projectID) {
            return false;
        }
        if (state.turnID) {
            if (*state.turnID == turnID) {
                answeredLive_.insert_or_assign(session, turnID);
                return true;
            }
            return false;
        }
        // Example: with t1 ended and no current turn, a question for t1 fails at once while one
        // for t2 waits. Publishing t2 as the live turn then makes it true; publishing t3 makes it
        // false.
        if (std::find(state.endedTurnIDs.begin(), state.endedTurnIDs.end(), turnID) !=
            state.endedTurnIDs.end()) {
            return false;
        }
        if (changed_.wait_until(lock, giveUp) == std::cv_status::timeout) {
            return false;
        }
    }
}

bool CodexTurnLiveness::answeredLive(const std::string& session, const std::string& turnID) const {
    std::lock_guard lock(mutex_);
    const auto found = answeredLive_.find(session);
    return found != answeredLive_.end() && found->second == turnID;
}

std::string CodexTurnLiveness::answer(std::string_view bytes) const {
    using scene::JSONObject;
    using scene::JSONValue;
    JSONObject reply;
    bool live = false;
    try {
        const JSONValue decoded = scene::LosslessJSONValueCodec::decode(std::string(bytes));
        const JSONObject* object = decoded.object();
        const JSONValue* question = object ? object->find(agenttool::kTurnQueryKey) : nullptr;
        const std::string* session =
            question ? questionText(*question, agenttool::kTurnQuerySessionKey) : nullptr;
        const std::string* project =
            question ? questionText(*question, agenttool::kTurnQueryProjectKey) : nullptr;
        const std::string* turn =
            question ? questionText(*question, agenttool::kTurnQueryTurnKey) : nullptr;
        if (session && project && turn) {
            reply.set(agenttool::kTurnQuerySessionKey, JSONValue(*session));
            reply.set(agenttool::kTurnQueryProjectKey, JSONValue(*project));
            reply.set(agenttool::kTurnQueryTurnKey, JSONValue(*turn));
            live = isLive(*session, *project, *turn);
        }
    } catch (const std::exception&) {
        // Drops names already copied into the reply; `live` is still false, as isLive's result is
        // assigned last.
        reply = JSONObject{};
    }
    reply.set(agenttool::kTurnQueryLiveKey, JSONValue(live));
    return scene::LosslessJSONValueCodec::encode(JSONValue(std::move(reply)));
}

}  // namespace mirel::runtimehost
