/*
 * Carries JSON-RPC over a child process's pipes, one message per line, and turns its asynchronous
 * answers into blocking calls. sendRequest registers a Pending under a fresh number, writes the
 * line and sleeps. The reader thread cuts output into lines in receive, and handleLine either
 * wakes the matching Pending or calls the handler. Whoever removes an entry from pending_ settles
 * that request, so response, cancellation, time-out and shutdown cannot settle it twice. ended_ is
 * set once, by endTransport or close, and refuses new requests from then on. mutex_ and a
 * Pending's mutex are never held together.
 */
#include "Mirel/RuntimeHost/CodexRPCProcess.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <thread>
#include <variant>

#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::runtimehost {

using agent::ChildProcess;
using namespace std::chrono_literals;

// The meeting point between one sendRequest call and whichever thread settles it. Both sides hold
// it by shared_ptr, so it stays valid after it has left pending_. The outcome is either the result
// or an exception to rethrow in the waiting thread.
struct CodexRPCProcess::Pending {
    std::string method;
    std::mutex mutex;
    std::condition_variable condition;
    std::optional<std::variant<JSONValue, std::exception_ptr>> outcome;

    bool finish(std::variant<JSONValue, std::exception_ptr> value) {
        {
            std::lock_guard lock(mutex);
            // The first outcome stands; a later one is discarded and reported as false.
            if (outcome) {
                return false;
            }
            outcome = std::move(value);
        }
        condition.notify_all();
        return true;
    }
};

// The handler is held weakly, so an owner that keeps the transport alive does not form a reference
// cycle with it.
CodexRPCProcess::CodexRPCProcess(std::size_t maximumLineBytes, CodexRPCTransportTexts texts,
                                 std::weak_ptr<CodexRPCInboundHandling> handler)
    : maximumLineBytes_(maximumLineBytes), texts_(std::move(texts)), handler_(std::move(handler)) {}

// Only fills in the launch description; no process exists until start is given it.
agent::ChildProcess::Launch CodexRPCProcess::appServerLaunch(
    const std::filesystem::path& codexExecutable, const std::filesystem::path& workingDirectory,
    const std::optional<agent::CodexProcessProxyEnvironment>& proxy) {
    agent::ChildProcess::Launch launch;
    launch.executable = codexExecutable;
    launch.arguments = {"app-server", "--listen", "stdio://", "--strict-config"};
    launch.workingDirectory = workingDirectory;
    launch.environment = agent::CodexProcessLaunchEnvironment::prepare(
        agent::CodexProcessProxyEnvironmentResolver::currentProcessEnvironment(), codexExecutable,
        proxy);
    return launch;
}

std::shared_ptr<CodexRPCProcess> CodexRPCProcess::start(
    const ChildProcess::Launch& launch, std::size_t maximumLineBytes, CodexRPCTransportTexts texts,
    std::weak_ptr<CodexRPCInboundHandling> handler) {
    std::shared_ptr<CodexRPCProcess> transport(
        new CodexRPCProcess(maximumLineBytes, std::move(texts), std::move(handler)));
    // Launching comes before any thread is created, so when it throws there is nothing to stop.
    // The half-built transport is then destroyed with wake_ still null.
    transport->process_ = ChildProcess::launch(launch);
    transport->wake_ = std::make_shared<agent::WakeSignal>();
    const std::weak_ptr<CodexRPCProcess> weak = transport;
    const auto process = transport->process_;
    const auto wake = transport->wake_;

    // The thread owns the process and the wake signal but only a weak reference to the transport.
    // Blocking in readChunk therefore does not keep the transport alive, while the descriptors it
    // reads stay valid. The strong reference is taken anew for each chunk and held while that
    // chunk is handled.
    std::thread reader([weak, process, wake] {
        std::string chunk;
        for (;;) {
            const auto result =
                ChildProcess::readChunk(process->standardOutput(), wake->fd(), chunk);
            const auto owner = weak.lock();
            if (!owner || result == ChildProcess::ReadResult::woken) {
                return;
            }
            if (result != ChildProcess::ReadResult::data) {
                owner->standardOutputEnded(result == ChildProcess::ReadResult::error);
                return;
            }
            owner->receive(chunk);
        }
    });
    // Known before the owner holds the transport, so before it can ask.
    transport->readerThread_ = reader.get_id();
    // Detached because the destructor can run on this very thread, when `owner` turns out to be
    // the last reference, and a thread cannot join itself.
    reader.detach();

    // Standard error must be read even though its text is discarded: a full pipe would block the
    // child in its next write.
    std::thread([process, wake] {
        std::string chunk;
        while (ChildProcess::readChunk(process->standardError(), wake->fd(), chunk) ==
               ChildProcess::ReadResult::data) {
        }
    }).detach();

    // Watches the process itself, so its end is noticed even when a grandchild keeps a pipe open.
    std::thread([weak, process, wake] {
        for (;;) {
            if (const auto status = process->waitForExit(200ms)) {
                if (const auto owner = weak.lock()) {
                    owner->endTransport(owner->texts_.exited(*status), true);
                }
                return;
            }
            // A zero-timeout look at the wake signal between waits, without reading it. After a
            // wake-up this thread may need about 200 ms to notice, since waitForExit itself does
            // not watch the signal.
            pollfd woken{wake->fd(), POLLIN, 0};
            if (::poll(&woken, 1, 0) > 0) {
                return;
            }
        }
    }).detach();
    return transport;
}

CodexRPCProcess::~CodexRPCProcess() {
    // Null when start failed to launch the process.
    if (wake_) {
        wake_->signal();
    }
    if (process_ && process_->isRunning()) {
        const auto process = process_;
        // The thread's own copy of the pointer keeps the process object alive for the termination,
        // so the destructor does not wait out the 2 s.
        std::thread([process] { process->terminate(2s); }).detach();
    }
}

bool CodexRPCProcess::isRunning() {
    std::lock_guard lock(mutex_);
    return !ended_ && process_ && process_->isRunning();
}

// Can be called from several threads. mutex_ is released before the write, so a child that is slow
// to read its input does not stop the reader from pairing responses.
void CodexRPCProcess::writeLine(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || !process_ || !process_->isRunning()) {
            throw texts_.notRunning();
        }
    }
    // The limit for inbound lines applies to outbound ones too, counted without the line feed.
    if (line.size() > maximumLineBytes_) {
        throw texts_.requestTooLarge();
    }
    // Keeps a line and its line feed together when several threads write.
    std::lock_guard writeLock(writeMutex_);
    if (!ChildProcess::writeAll(process_->standardInput(), line + "\n")) {
        throw texts_.notRunning();
    }
}

JSONValue CodexRPCProcess::sendRequest(const std::string& method, const JSONValue& params,
                                       std::chrono::milliseconds timeout, std::stop_token stop) {
    support::throwIfCancelled(stop);
    auto pending = std::make_shared<Pending>();
    pending->method = method;
    std::int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            throw texts_.notRunning();
        }
        id = nextRequestID_++;
        // Registered before the line is written, since the response may arrive before writeLine
        // returns and would otherwise find no entry.
        pending_[id] = pending;
    }
    auto removeEntry = [&] {
        std::lock_guard lock(mutex_);
        return pending_.erase(id) > 0;
    };
    try {
        writeLine(encodeCodexRequest(method, CodexRPCID(id), params));
    } catch (...) {
        // The entry may already be gone if the transport ended meanwhile; the write's own
        // exception is thrown either way.
        removeEntry();
        throw;
    }
    bool timedOut = false;
    {
        // Runs at once on this thread if stop was already requested, otherwise on the thread
        // requesting it. It must be declared before `lock`: its destructor waits for a running
        // callback, and that callback needs pending->mutex, which `lock` has released by then.
        // Codex is not told of the cancellation; its late response finds no entry and is dropped.
        std::stop_callback onCancel(stop, [&] {
            if (removeEntry()) {
                pending->finish(std::make_exception_ptr(support::OperationCancelled()));
            }
        });
        std::unique_lock lock(pending->mutex);
        if (!pending->condition.wait_for(lock, timeout,
                                         [&] { return pending->outcome.has_value(); })) {
            // Released because removeEntry takes mutex_. If the entry is still there, the time-out
            // wins. If not, another thread has taken it and is about to call finish, so the wait
            // below is short and that outcome is used instead of a time-out.
            lock.unlock();
            if (removeEntry()) {
                timedOut = true;
            } else {
                lock.lock();
                pending->condition.wait(lock, [&] { return pending->outcome.has_value(); });
            }
        }
    }
    if (timedOut) {
        throw CodexRequestTimedOut{method};
    }
    std::lock_guard lock(pending->mutex);
    if (auto* failure = std::get_if<std::exception_ptr>(&*pending->outcome)) {
        std::rethrow_exception(*failure);
    }
    return std::get<JSONValue>(*pending->outcome);
}

namespace {
// What is kept of an oversized line to tell which request it answered.
constexpr std::size_t kSkippedHeadBytes = 16384;
// Head and tail overlap for a line shorter than 16384 + 256 = 16640 bytes.
constexpr std::size_t kSkippedTailBytes = 256;
}  // namespace

// Called once for each piece of the line. The head stops growing when full, while the tail slides
// along: with 200 bytes held and 100 arriving, 300 are joined and the first 44 erased.
void CodexRPCProcess::skipOversized(std::string_view bytes) {
    if (skippedHead_.size() < kSkippedHeadBytes) {
        const std::size_t taken = std::min(bytes.size(), kSkippedHeadBytes - skippedHead_.size());
        skippedHead_.append(bytes.substr(0, taken));
    }
    if (bytes.size() >= kSkippedTailBytes) {
        skippedTail_.assign(bytes.substr(bytes.size() - kSkippedTailBytes));
    } else {
        skippedTail_.append(bytes);
        if (skippedTail_.size() > kSkippedTailBytes) {
            skippedTail_.erase(0, skippedTail_.size() - kSkippedTailBytes);
        }
    }
}

// An oversized response fails its request (a late one is dropped); an oversized server request
// is refused; anything else is dropped and reported to the handler.
void CodexRPCProcess::dropOversizedLine() {
    // The sketch is taken before the skipping state is reset, so the next line starts with an
    // empty head and tail.
    const CodexRPCLineSketch sketch = sketchCodexLine(skippedHead_, skippedTail_);
    skippedHead_.clear();
    skippedTail_.clear();
    skipping_ = false;
    // An identifier without a method marks a response. Only integers can match, because
    // sendRequest numbers its requests.
    if (sketch.id && !sketch.method) {
        if (const auto* integer = std::get_if<std::int64_t>(&*sketch.id)) {
            std::shared_ptr<Pending> pending;
            {
                std::lock_guard lock(mutex_);
                const auto found = pending_.find(*integer);
                if (found != pending_.end()) {
                    pending = found->second;
                    pending_.erase(found);
                }
            }
            if (pending) {
                pending->finish(std::make_exception_ptr(texts_.oversized()));
                return;
            }
        }
    }
    if (sketch.id && !sketch.method) {
        return;  // a late answer to a request no longer waiting
    }
    if (sketch.id && sketch.method) {
        try {
            writeLine(encodeCodexError(*sketch.id, {-32600, "The request is too large.", {}}));
        } catch (const ProjectConversationFailure&) {
            // The transport is ending; its end is reported on its own.
        }
        return;
    }
    if (const auto handler = handler_.lock()) {
        handler->oversizedMessageDropped(sketch);
    }
}

// Chunks follow no line boundaries: one may hold several lines or a fragment. An unfinished line
// waits in buffer_, or, once too long, passes through skipOversized until its line feed arrives.
void CodexRPCProcess::receive(const std::string& chunk) {
    std::string_view rest = chunk;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        if (skipping_) {
            skipOversized(rest.substr(0, newline));
            if (newline == std::string_view::npos) {
                return;
            }
            rest.remove_prefix(newline + 1);
            // The carriage return may have come in an earlier chunk, so it is removed from the
            // collected tail, not from the current piece.
            if (!skippedTail_.empty() && skippedTail_.back() == '\r') {
                skippedTail_.pop_back();
            }
            dropOversizedLine();
            continue;
        }
        if (newline == std::string_view::npos) {
            buffer_.append(rest);
            // One byte over the limit may still be the carriage return before the line feed.
            if (buffer_.size() > maximumLineBytes_ + 1) {
                // With a limit of 10, 11 buffered bytes are still kept and the 12th switches to
                // skipping. What was buffered seeds the head and tail, and its memory is then
                // given up.
                skipping_ = true;
                skipOversized(buffer_);
                buffer_.clear();
                buffer_.shrink_to_fit();
            }
            return;
        }
        std::string line = std::move(buffer_);
        buffer_.clear();
        line.append(rest.substr(0, newline));
        rest.remove_prefix(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        // Reached when the line feed arrived before skipping began, for example when the whole
        // line came in one chunk.
        if (line.size() > maximumLineBytes_) {
            skipOversized(line);
            dropOversizedLine();
            continue;
        }
        // Decoding errors and exceptions from the handler both end the transport here; only a
        // ProjectConversationFailure is passed on to the text builder.
        try {
            handleLine(line);
        } catch (const ProjectConversationFailure& failure) {
            endTransport(texts_.invalidLine(&failure), false);
            return;
        } catch (...) {
            endTransport(texts_.invalidLine(nullptr), false);
            return;
        }
        // Handling the line may have closed the transport, as may another thread; the remaining
        // lines of the chunk are then not delivered.
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
    }
}

void CodexRPCInboundHandling::handleMessageWithoutIdentifierOrMethod() {
    throw ProjectConversationFailure(ProjectConversationFailure::Code::runtimeProtocolError,
                                     "Codex produced a message without an identifier or method.",
                                     false, true, "Restart the Codex connection.");
}

// Sorts a message by its members: identifier only is a response, both is a request from Codex,
// method only is a notification.
void CodexRPCProcess::handleLine(const std::string& line) {
    CodexRPCInboundMessage message = decodeCodexInbound(line);
    if (!message.method && !message.id) {
        if (const auto handler = handler_.lock()) {
            handler->handleMessageWithoutIdentifierOrMethod();
        }
        return;
    }
    if (!message.method) {
        const auto* integer = std::get_if<std::int64_t>(&*message.id);
        if (integer == nullptr) {
            return;  // this side only sends integer identifiers
        }
        // The entry is taken out under mutex_ but finished after its release, which keeps the two
        // locks apart.
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard lock(mutex_);
            const auto found = pending_.find(*integer);
            if (found == pending_.end()) {
                return;
            }
            pending = found->second;
            pending_.erase(found);
        }
        if (message.error) {
            pending->finish(std::make_exception_ptr(
                CodexErrorAnswer(texts_.errorResponse(*message.error), *message.error)));
        } else {
            pending->finish(message.result.value_or(JSONValue(JSONObject{})));
        }
        return;
    }
    const auto handler = handler_.lock();
    if (!handler) {
        return;
    }
    const JSONValue params = message.params.value_or(JSONValue(JSONObject{}));
    if (message.id) {
        handler->handleServerRequest(*message.id, *message.method, params);
    } else {
        handler->handleNotification(*message.method, params);
    }
}

// The watcher thread may see the same exit at the same moment. Both report it with the same text
// builder, and ended_ lets only the first through.
void CodexRPCProcess::standardOutputEnded(bool readError) {
    // The process usually ends with its output: report its exit when it comes right away.
    if (!readError && process_) {
        if (const auto status = process_->waitForExit(250ms)) {
            endTransport(texts_.exited(*status), true);
            return;
        }
    }
    endTransport(readError ? texts_.readError() : texts_.endOfFile(), false);
}

// Callers set ended_ first, so no request can register after the swap and be left waiting. Each
// request gets an exception object of its own.
void CodexRPCProcess::failPending(const ProjectConversationFailure& failure) {
    std::map<std::int64_t, std::shared_ptr<Pending>> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(pending_);
    }
    for (auto& [id, entry] : pending) {
        entry->finish(std::make_exception_ptr(failure));
    }
}

void CodexRPCProcess::endTransport(const ProjectConversationFailure& failure, bool processExited) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
    }
    failPending(failure);
    wake_->signal();
    process_->closeStandardInput();
    // Termination can take 2 s and this may be the reader or watcher thread, so it is handed to
    // another. When the process has already exited, the group is killed for the sake of children
    // it left behind.
    if (process_->isRunning()) {
        const auto process = process_;
        std::thread([process] { process->terminate(2s); }).detach();
    } else {
        process_->signalGroup(SIGKILL);
    }
    if (const auto handler = handler_.lock()) {
        handler->transportEnded(failure, processExited);
    }
}

// Unlike endTransport, this does not call transportEnded. With ended_ set, an exit or end of
// output that the threads notice afterwards is not reported either.
void CodexRPCProcess::close(const ProjectConversationFailure& failure, bool wait) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            if (wait && process_) {
                process_->terminate(2s);
            }
            return;
        }
        ended_ = true;
    }
    failPending(failure);
    wake_->signal();
    process_->closeStandardInput();
    if (wait) {
        process_->terminate(2s);
    } else {
        const auto process = process_;
        std::thread([process] { process->terminate(2s); }).detach();
    }
}

}  // namespace mirel::runtimehost
