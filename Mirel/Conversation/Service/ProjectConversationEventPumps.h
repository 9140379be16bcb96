#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Agent/Runtime/ConversationEventStream.h"
#include "Mirel/Conversation/Service/RetiredThreads.h"

namespace mirel::conversation {

// One thread per project reading the runtime's event stream of one session generation and
// handing each event on.
//
// Called from caller threads (start, stop), the watchdog thread (stop) and a pump's own thread
// (retire, when its stream ended). Its lock guards the pump table alone: handlers run on the pump
// thread with no lock held, and streams are cancelled and threads joined after the lock is let
// go. No other part's lock is taken while it is held.
class ProjectConversationEventPumps {
public:
    // Every event the stream holds when the pump reads, in order: a backlog is taken at once.
    using EventHandler = std::function<void(const std::vector<agent::ProjectConversationEvent>&)>;
    // The stream ended on its own (not stopped), or, with `fellBehind`, the pump fell a whole
    // buffer behind and events were discarded (the stream is cancelled then and nothing after the
    // gap was handed on).
    using EndHandler = std::function<void(bool fellBehind)>;

    ProjectConversationEventPumps() = default;
    ProjectConversationEventPumps(const ProjectConversationEventPumps&) = delete;
    ProjectConversationEventPumps& operator=(const ProjectConversationEventPumps&) = delete;
    // Cancels every stream and joins every pump thread.
    ~ProjectConversationEventPumps();

    // Whether the project has a pump of `generation` or a later one.
    bool runs(const std::string& projectID, std::uint64_t generation) const;
    // Starts a pump reading `stream` unless the project has one of this generation or a later
    // one (the stream is cancelled then and false returned); a pump of an earlier generation is
    // stopped. The handlers run on the pump thread and must hold what they use.
    bool start(const std::string& projectID, std::uint64_t generation,
               std::shared_ptr<agent::ConversationEventStream> stream, EventHandler onEvent,
               EndHandler onEnd);
    // Stops the project's pump (of `generation` only, when given): its thread is joined and its
    // stream cancelled.
    void stop(const std::string& projectID, std::optional<std::uint64_t> generation = std::nullopt);
    // Forgets the project's pump of `generation` whose stream ended; its thread is joined later.
    void retire(const std::string& projectID, std::uint64_t generation);
    // Joins the threads of pumps that ended.
    void joinRetired();
    bool has(const std::string& projectID) const;

private:
    struct Pump {
        std::uint64_t generation = 0;
        std::shared_ptr<agent::ConversationEventStream> stream;
        std::shared_ptr<std::jthread> thread;
    };

    static void halt(const Pump& pump);

    mutable std::mutex mutex_;
    std::map<std::string, Pump> pumps_;
    RetiredThreads retired_;
};

}  // namespace mirel::conversation
