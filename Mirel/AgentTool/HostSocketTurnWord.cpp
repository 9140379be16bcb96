/*
 * Asks the host one question over a fresh Unix socket connection and turns each outcome into an
 * AgentTurnWord. The peer's identity is checked before anything is sent, then a timer is armed,
 * the question goes out and one frame is read back. Only an answer that repeats the session,
 * project and turn and carries a true boolean yields live; failures along the way yield one of the
 * other words.
 */
#include "Mirel/AgentTool/HostSocketTurnWord.h"

#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::agenttool {

using scene::JSONObject;
using scene::JSONValue;
using Codec = scene::LosslessJSONValueCodec;

HostSocketTurnWord::HostSocketTurnWord(std::filesystem::path socket, std::string session,
                                       std::filesystem::path hostExecutable)
    : socket_(std::move(socket)),
      session_(std::move(session)),
      hostExecutable_(std::move(hostExecutable)) {}

AgentTurnWord HostSocketTurnWord::ask(const std::string& projectID,
                                      const std::string& turnID) const {
    // Not blocking: a host that does not accept at once (its backlog full) gives no word.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int deadline = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // Closes both descriptors on every return path, including the early ones where only one of
    // them was opened.
    struct Closer {
        int socket;
        int deadline;
        ~Closer() {
            if (socket >= 0) {
                ::close(socket);
            }
            if (deadline >= 0) {
                ::close(deadline);
            }
        }
    } closer{socket, deadline};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_.string();
    // The path must be shorter than sun_path so that its terminating zero fits as well.
    if (socket < 0 || deadline < 0 || path.size() >= sizeof address.sun_path) {
        return AgentTurnWord::hostUnreachable;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return AgentTurnWord::hostUnreachable;
    }
    // The peer must be the host executable beside this helper, of this user, and the very host
    // that started the Codex that started this helper: nothing else can speak for the host.
    const auto peer = agent::runtimeSocketPeer(socket);
    std::error_code error;
    // Resolves links and dot segments so that the configured path can be compared with the peer's
    // executable. The error_code form reports a failure in `error`, which refuses the peer below,
    // instead of throwing.
    const std::filesystem::path host = std::filesystem::weakly_canonical(hostExecutable_, error);
    if (!peer || error || peer->uid != ::getuid() || peer->executable.empty() ||
        peer->executable != host || !isAncestorProcess(peer->pid)) {
        return AgentTurnWord::hostNotVerified;
    }
    // The timer takes seconds and nanoseconds: 2000 ms is 2,000,000,000 ns, which splits into 2 s
    // and 0 ns. It is relative and fires once, counting from here, after the connection and the
    // peer check.
    const auto bound =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kTurnQueryTimeout).count();
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(bound / 1'000'000'000);
    expiry.it_value.tv_nsec = static_cast<long>(bound % 1'000'000'000);
    if (::timerfd_settime(deadline, 0, &expiry, nullptr) != 0) {
        return AgentTurnWord::noAnswerInTime;
    }
    const JSONValue question(JSONObject{
        {kTurnQueryKey, JSONValue(JSONObject{{kTurnQuerySessionKey, JSONValue(session_)},
                                             {kTurnQueryProjectKey, JSONValue(projectID)},
                                             {kTurnQueryTurnKey, JSONValue(turnID)}})}});
    // Each connection carries a single question, so a constant number is enough; the answer's
    // frame must bear the same one.
    constexpr std::uint64_t call = 1;
    if (!agent::writeRuntimeFrame(socket, call, Codec::encode(question))) {
        return AgentTurnWord::noAnswer;
    }
    // The reader gets the timer as its second descriptor, which is how an expired bound comes back
    // as `stopped`. The size limit applies to the answer frame.
    agent::RuntimeFrameReader reader(socket, deadline, kMaximumTurnQueryBytes);
    agent::RuntimeFrame frame;
    switch (reader.read(frame)) {
        case agent::RuntimeFrameReader::Status::frame:
            break;
        case agent::RuntimeFrameReader::Status::stopped:
            return AgentTurnWord::noAnswerInTime;  // the bound passed first
        case agent::RuntimeFrameReader::Status::endOfFile:
        case agent::RuntimeFrameReader::Status::error:
            return AgentTurnWord::noAnswer;
    }
    if (frame.call != call) {
        return AgentTurnWord::unclearAnswer;
    }
    try {
        const JSONValue answer = Codec::decode(frame.payload);
        const JSONObject* members = answer.object();
        // True only when the member exists, is a string and equals the expected text. An answer
        // that is not an object leaves `members` null and so fails here too.
        const auto says = [&](const char* key, const std::string& expected) {
            const JSONValue* value = members ? members->find(key) : nullptr;
            return value != nullptr && value->string() != nullptr && *value->string() == expected;
        };
        const JSONValue* live = members ? members->find(kTurnQueryLiveKey) : nullptr;
        // The answer must be about this very question: this session, project and turn.
        if (live == nullptr || !live->boolean() || !says(kTurnQuerySessionKey, session_) ||
            !says(kTurnQueryProjectKey, projectID) || !says(kTurnQueryTurnKey, turnID)) {
            return AgentTurnWord::unclearAnswer;
        }
        return *live->boolean() ? AgentTurnWord::live : AgentTurnWord::ended;
    } catch (const std::exception&) {
        // An answer that cannot be decoded is treated like one about another question, so no
        // exception of this kind reaches the caller.
        return AgentTurnWord::unclearAnswer;
    }
}

// Climbs the parent chain through /proc, starting at this process's parent. If the parent is 300
// and its parent is 200, a search for 200 compares 300, reads /proc/300/stat, then matches on the
// second pass.
bool HostSocketTurnWord::isAncestorProcess(std::int64_t processID) {
    // Codex starts the helper, and the host starts Codex (perhaps through a wrapper): the host
    // is a few generations up. A pid the kernel gave to an unrelated process later is not.
    long current = static_cast<long>(::getppid());
    // Compares at most eight ancestors and stops at process 1, which therefore never matches.
    for (int generation = 0; generation < 8 && current > 1; ++generation) {
        if (current == processID) {
            return true;
        }
        std::ifstream stat("/proc/" + std::to_string(current) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The name in parentheses may itself hold spaces or ')', so the last ')' marks its end:
        // "300 (a) b) S 200" leaves " S 200". A stat file that could not be read gives empty text,
        // and the search ends with false.
        const auto name = text.rfind(')');
        if (name == std::string::npos) {
            return false;
        }
        std::istringstream rest(text.substr(name + 1));
        std::string state;
        long parent = 0;
        // The state letter comes first after the name, then the parent's pid.
        if (!(rest >> state >> parent)) {
            return false;
        }
        current = parent;
    }
    return false;
}

}  // namespace mirel::agenttool
