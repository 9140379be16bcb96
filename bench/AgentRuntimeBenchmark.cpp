// The agent runtime's round trips: one pollEvents through the runtime host socket, and 10,000
// streamed assistant deltas relayed from a fake Codex app server through the host's event buffer
// to a connector's subscriber.

#include <benchmark/benchmark.h>

#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

namespace {

using namespace mirel::agent;

// Only the loop over state is timed; starting the host, the bootstrap and the shutdown stay
// outside the measurement.
void BM_PollEventsRoundTrip(benchmark::State& state) {
    mirel::testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_bench");
    auto client = environment.makeClient();
    client->perform(environment.bootstrap("project_bench"));
    // Polls once from sequence 0 to learn where the event log stands. std::get throws if the reply
    // is not an event batch.
    const auto first = std::get<MirelRuntimeEventBatch>(
        client->perform(MirelRuntimeEventPoll{"project_bench", 0, 128}));
    // Starts at the latest known sequence and never advances, so every iteration sends the same
    // request.
    const MirelRuntimeEventPoll poll{"project_bench", first.latestSequence, 128};
    for (auto _ : state) {
        benchmark::DoNotOptimize(client->perform(poll));
    }
    client->perform(RuntimeShutdownRequest{"project_bench"});
}
BENCHMARK(BM_PollEventsRoundTrip)->Unit(benchmark::kMicrosecond);

// One iteration is one whole turn, from startTurn until its completion event has been read.
void BM_StreamedEventsRelay(benchmark::State& state) {
    mirel::testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_bench");
    auto client = environment.makeClient();
    // The bootstrap callback captures environment by reference, which works because environment is
    // declared first and so destroyed last.
    auto connector = std::make_shared<ProjectRuntimeConnector>(
        "project_bench", [&] { return environment.bootstrap("project_bench"); }, client);
    // Subscribed before connecting, so the stream is in place before any turn starts.
    auto stream = connector->eventStream({"project_bench"});
    connector->connect({"project_bench"});
    // Counts across iterations to give each turn its own id: bench-1, bench-2 and so on.
    int turn = 0;
    for (auto _ : state) {
        connector->startTurn({"project_bench",
                              "bench-" + std::to_string(++turn),
                              std::nullopt,
                              "stream 10000",
                              {},
                              std::nullopt,
                              std::nullopt});
        // Deltas of one message may arrive coalesced: their text counts.
        std::size_t deltas = 0;
        while (auto event = stream->next()) {
            if (event->kind == ProjectConversationEventKind::assistantTextDelta && event->text) {
                // Adds bytes, not events: one event carrying 250 bytes counts as much as 250
                // events of one byte.
                deltas += event->text->size();
            } else if (event->kind == ProjectConversationEventKind::turnCompleted ||
                       event->kind == ProjectConversationEventKind::runtimeDisconnected) {
                // Leaves only the inner loop. A disconnect also ends the wait, and the total below
                // then shows whether the text was complete.
                break;
            }
        }
        // Any total other than 10000 fails the run, so repeated text is caught as well as missing
        // text.
        if (deltas != 10000) {
            state.SkipWithError("events were lost");
            break;
        }
    }
    connector->shutdown();
}
// The fixed count replaces the library's own choice of iterations: five turns, 50,000 bytes of
// delta text per run.
BENCHMARK(BM_StreamedEventsRelay)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
