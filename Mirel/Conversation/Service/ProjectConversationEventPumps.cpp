/*
 * Reads each project's event stream on a thread of its own and passes batches to a handler until
 * the stream ends, overruns or is stopped. Caller threads and pump threads share the table, so a
 * pump is taken out under the lock and its thread and stream are dealt with afterwards. The
 * generation decides whether a start, stop or retire still concerns the pump in place.
 */
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"

namespace mirel::conversation {

ProjectConversationEventPumps::~ProjectConversationEventPumps() {
    // Emptying the table first means a pump thread that calls retire during teardown finds no
    // entry and returns, and the lock is free while threads are joined.
    std::map<std::string, Pump> pumps;
    {
        std::lock_guard lock(mutex_);
        pumps.swap(pumps_);
    }
    for (const auto& [project, pump] : pumps) {
        pump.stream->cancel();
    }
    for (const auto& [project, pump] : pumps) {
        retireThread(pump.thread);
    }
    retired_.joinAll();
}

bool ProjectConversationEventPumps::runs(const std::string& projectID,
                                         std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    const auto found = pumps_.find(projectID);
    return found != pumps_.end() && found->second.generation >= generation;
}

bool ProjectConversationEventPumps::has(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    return pumps_.count(projectID) != 0;
}

bool ProjectConversationEventPumps::start(const std::string& projectID, std::uint64_t generation,
                                          std::shared_ptr<agent::ConversationEventStream> stream,
                                          EventHandler onEvent, EndHandler onEnd) {
    std::optional<Pump> replaced;
    {
        std::lock_guard lock(mutex_);
        const auto found = pumps_.find(projectID);
        // With a pump of generation 3 in place, a start for 4 replaces it, while one for 3 or 2
        // leaves it running.
        if (found == pumps_.end() || found->second.generation < generation) {
            if (found != pumps_.end()) {
                // The copy keeps the old thread object alive past the overwrite below. Otherwise
                // the last reference could go there, and a jthread's destructor joins, blocking
                // under a lock the old pump may be waiting for.
                replaced = found->second;
            }
            Pump pump;
            pump.generation = generation;
            pump.stream = stream;
            // The thread starts with the lock held, so a stream that ends at once cannot get
            // through retire before its entry is in the table.
            pump.thread =
                std::make_shared<std::jthread>([stream, onEvent = std::move(onEvent),
                                                onEnd = std::move(onEnd)](std::stop_token stop) {
                    bool fellBehind = false;
                    while (auto batch = stream->nextBatch(stop)) {
                        if (stop.stop_requested()) {
                            return;
                        }
                        if (batch->overran) {
                            // Events were discarded while this pump was busy: what follows the
                            // gap is not applied, and the end handler is told why it ends.
                            fellBehind = true;
                            break;
                        }
                        onEvent(batch->events);
                    }
                    if (fellBehind) {
                        stream->cancel();
                    }
                    if (!stop.stop_requested()) {
                        onEnd(fellBehind);
                    }
                });
            pumps_[projectID] = std::move(pump);
            // Null now marks the stream as taken over; one still set after the lock means the
            // start was refused.
            stream.reset();
        }
    }
    if (replaced) {
        halt(*replaced);
    }
    // A concurrent start (a connect and a turn start) installed its pump meanwhile: that one stays.
    if (stream) {
        stream->cancel();
        return false;
    }
    return true;
}

// Requests the stop before cancelling the stream, so the reader sees it and skips the end handler;
// the other order could report a deliberate stop as the stream's own end.
void ProjectConversationEventPumps::halt(const Pump& pump) {
    if (pump.thread) {
        pump.thread->request_stop();
    }
    retireThread(pump.thread);
    if (pump.stream) {
        pump.stream->cancel();
    }
}

void ProjectConversationEventPumps::stop(const std::string& projectID,
                                         std::optional<std::uint64_t> generation) {
    Pump pump;
    {
        std::lock_guard lock(mutex_);
        const auto found = pumps_.find(projectID);
        if (found == pumps_.end() || (generation && found->second.generation != *generation)) {
            return;
        }
        pump = found->second;
        pumps_.erase(found);
    }
    halt(pump);
}

void ProjectConversationEventPumps::retire(const std::string& projectID, std::uint64_t generation) {
    std::shared_ptr<std::jthread> thread;
    {
        std::lock_guard lock(mutex_);
        const auto found = pumps_.find(projectID);
        if (found == pumps_.end() || found->second.generation != generation) {
            return;
        }
        // A pump's own thread calls this and cannot join itself, so the reference outlives the
        // erase and is handed over for a later join.
        thread = found->second.thread;
        pumps_.erase(found);
    }
    retired_.add(std::move(thread));
}

void ProjectConversationEventPumps::joinRetired() {
    retired_.joinAll();
}

}  // namespace mirel::conversation
