// The `mirel` helper executable over its stdio protocol, against a temporary project library.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/AgentTool/AgentToolServer.h"
#include "Mirel/AgentTool/AgentTurnWord.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Index/DeviceModelLoading.h"
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "TestSupport/TestSupport.h"

namespace mirel::agenttool {
namespace {

namespace fs = std::filesystem;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using Codec = scene::LosslessJSONValueCodec;

// The binary mode keeps the bytes as they are on disk, so two results can be compared to show that
// a project file was not rewritten. A file that cannot be opened gives an empty string, not an
// error.
std::string readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Looks up one key without failing: a value that is not an object, or an object without the key,
// gives the shared empty value, so nested calls such as member(member(reply, "structuredContent"),
// "failure") need no checks between them. The result refers into the value passed in. A temporary
// argument therefore lives long enough for use in the same expression, but a reference kept for
// later needs a named value behind it.
const JSONValue& member(const JSONValue& value, std::string_view key) {
    static const JSONValue missing;
    const JSONObject* object = value.object();
    const JSONValue* found = object ? object->find(key) : nullptr;
    return found ? *found : missing;
}

// The helper started the way Codex starts it: in the package folder, with its arguments.
class HelperProcess {
public:
    // Builds the argument list, makes one pipe for each direction and forks. The child puts the
    // pipes on its standard input and output and becomes the helper, while the parent keeps the
    // other two ends as streams for request().
    HelperProcess(const fs::path& workingFolder, const std::string& projectID,
                  std::vector<std::string> extraArguments = {}) {
        std::vector<std::string> arguments{"mirel",   "mcp",       "serve",       "--project",
                                           projectID, "--library", "library_test"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        // These pointers lead into the strings of `arguments`, so that vector must not grow or
        // change between here and execv.
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        int input[2];
        int output[2];
        EXPECT_EQ(pipe(input), 0);
        EXPECT_EQ(pipe(output), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // The descriptors put on standard input and output stay open across execv, which is
            // how the helper comes to talk to this test.
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            close(input[1]);
            close(output[0]);
            // The folder is changed before the program is replaced, so the helper begins with the
            // package as its current directory. Failure ends the child with 126, and a failed
            // execv below with 127, which tells the two apart.
            if (chdir(workingFolder.c_str()) != 0) {
                _exit(126);
            }
            const std::string executable = std::string(MIREL_TEST_LIBEXEC) + "/mirel";
            execv(executable.c_str(), argv.data());
            // Reached only when execv fails, since it does not return on success. _exit skips the
            // exit handlers and stream flushing that the child copied from the test process.
            _exit(127);
        }
        // The parent gives up the child's ends. If it kept the writing end of `output`, a helper
        // that died would never show as end of file, and fgets in request() would wait forever.
        close(input[0]);
        close(output[1]);
        // fdopen takes over the descriptor, so the fclose calls in the destructor also close the
        // pipes.
        in_ = fdopen(input[1], "w");
        out_ = fdopen(output[0], "r");
    }
    ~HelperProcess() {
        // The input is closed before the wait: end of input is what tells the helper that no more
        // requests will come. Waiting first would leave both processes waiting for each other.
        // waitpid then collects the child so that no zombie is left behind.
        fclose(in_);
        fclose(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // Sends one JSON-RPC message as one line and blocks until one line comes back, so there is at
    // most one request under way. It returns just the "result" member; a reply without one gives
    // the empty value from member().
    JSONValue request(const std::string& method, JSONValue params) {
        const JSONValue message(JSONObject{{"jsonrpc", JSONValue("2.0")},
                                           {"id", JSONValue(++nextID_)},
                                           {"method", JSONValue(method)},
                                           {"params", std::move(params)}});
        const std::string line = Codec::encode(message) + "\n";
        fputs(line.c_str(), in_);
        // A stream on a pipe is fully buffered, so without the flush the line would stay in this
        // process and the read below would never end.
        fflush(in_);
        std::string reply;
        char buffer[4096];
        // fgets takes at most 4095 characters at a time, so a long reply arrives in pieces. A line
        // of 10000 characters comes as 4095, 4095 and 1810, and only the last piece ends with the
        // newline that stops the loop. End of file stops it as well.
        while (fgets(buffer, sizeof buffer, out_) != nullptr) {
            reply += buffer;
            if (!reply.empty() && reply.back() == '\n') {
                break;
            }
        }
        const JSONValue decoded = Codec::decode(reply);
        // The identifier was raised once when the message was built, so a reply left over from an
        // earlier request would show here as a mismatch.
        EXPECT_EQ(member(decoded, "id").int64Value(), nextID_);
        return member(decoded, "result");
    }

    // A tool call as the real Codex CLI sends it: the turn it belongs to in its metadata.
    JSONValue call(const std::string& name, JSONValue arguments,
                   const std::optional<std::string>& turnID = std::nullopt) {
        JSONObject params{{"name", JSONValue(name)}, {"arguments", std::move(arguments)}};
        // Without a turn the whole "_meta" member is left out, not sent empty. The tests use this
        // for the call that names no turn and for plain reads.
        if (turnID) {
            params.set("_meta",
                       JSONValue(JSONObject{
                           {"callId", JSONValue("call_1")},
                           {"x-codex-turn-metadata",
                            JSONValue(JSONObject{{"thread_id", JSONValue("thread_1")},
                                                 {"turn_id", JSONValue(*turnID)},
                                                 {"sandbox_mode", JSONValue("read-only")}})},
                           {"threadId", JSONValue("thread_1")},
                           {"itemId", JSONValue("fc_1")}}));
        }
        return request("tools/call", JSONValue(std::move(params)));
    }

    // `revision` is the project revision the caller believes is current. The fixture starts at 3,
    // so a first change passes 3 and a stale one passes something lower.
    JSONValue apply(const std::string& requestID, std::int64_t revision, JSONArray operations,
                    const std::optional<std::string>& turnID = std::nullopt) {
        return call("mirel.scene.apply",
                    JSONValue(JSONObject{{"requestID", JSONValue(requestID)},
                                         {"expectedRevision", JSONValue::integer(revision)},
                                         {"operations", JSONValue(std::move(operations))}}),
                    turnID);
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    int nextID_ = 0;
};

// The helper's server in this process, asking `word` whether a call's turn is live: the turn of
// every call is "turn_1" unless named.
class SaysOfEveryTurn final : public AgentTurnWordAsking {
public:
    explicit SaysOfEveryTurn(AgentTurnWord word) : word_(word) {}
    // Both arguments are ignored, so the answer does not depend on the session or turn. Tests can
    // then examine how the server treats one word without a socket or a host.
    AgentTurnWord ask(const std::string&, const std::string&) const override { return word_; }

private:
    AgentTurnWord word_;
};

// Offers the same request, call and apply steps as HelperProcess but hands lines straight to the
// server object. That lets a test choose the turn word and catalog checks, and lets faults
// injected in this process reach the server's file operations.
class InProcessHelper {
public:
    // The server is built in the initializer list from options filled in by a lambda that runs at
    // once. The default `catalog` carries no device checks, which is enough for tests that change
    // nothing but the duration. Tests that add devices pass shippedCatalog().
    InProcessHelper(const fs::path& package, const std::string& projectID,
                    AgentTurnWord word = AgentTurnWord::live, AgentCatalogChecks catalog = {},
                    std::optional<fs::path> workspaceControl = std::nullopt)
        : server_([&] {
              AgentToolServer::Options options;
              options.projectID = projectID;
              options.libraryID = "library_test";
              options.packageFolder = package;
              options.turnWord = std::make_shared<SaysOfEveryTurn>(word);
              options.turnSession = "session_1";
              options.catalog = catalog;
              // Its requests are left unanswered: the helper does not wait for them.
              options.workspaceControl = workspaceControl;
              options.controlTimeout = std::chrono::milliseconds(0);
              return options;
          }()) {}

    JSONValue request(const std::string& method, JSONValue params) {
        const JSONValue message(JSONObject{{"jsonrpc", JSONValue("2.0")},
                                           {"id", JSONValue(++nextID_)},
                                           {"method", JSONValue(method)},
                                           {"params", std::move(params)}});
        // The encoded message goes in without a newline, and the reply is optional. A missing
        // reply fails the test but still returns an empty value, so the caller's checks go on
        // without dereferencing nothing.
        const auto reply = server_.handleLine(Codec::encode(message));
        EXPECT_TRUE(reply.has_value());
        return reply ? member(Codec::decode(*reply), "result") : JSONValue();
    }
    // Unlike HelperProcess::call, the turn defaults to "turn_1", so a test must pass std::nullopt
    // to leave it out.
    JSONValue call(const std::string& name, JSONValue arguments,
                   const std::optional<std::string>& turnID = std::string("turn_1")) {
        JSONObject params{{"name", JSONValue(name)}, {"arguments", std::move(arguments)}};
        if (turnID) {
            params.set(
                "_meta",
                JSONValue(JSONObject{{"x-codex-turn-metadata",
                                      JSONValue(JSONObject{{"turn_id", JSONValue(*turnID)}})}}));
        }
        return request("tools/call", JSONValue(std::move(params)));
    }
    JSONValue apply(const std::string& requestID, std::int64_t revision, JSONArray operations,
                    const std::optional<std::string>& turnID = std::string("turn_1")) {
        return call("mirel.scene.apply",
                    JSONValue(JSONObject{{"requestID", JSONValue(requestID)},
                                         {"expectedRevision", JSONValue::integer(revision)},
                                         {"operations", JSONValue(std::move(operations))}}),
                    turnID);
    }

private:
    AgentToolServer server_;
    int nextID_ = 0;
};

// Builds the operation in its encoded form: duration(9) is {"setTimelineDuration": {"_0": 9}}. No
// range is checked here, so tests can also build values the server must refuse, such as 0 and -1.
JSONValue duration(double seconds) {
    return JSONValue(
        JSONObject{{"setTimelineDuration", JSONValue(JSONObject{{"_0", JSONValue(seconds)}})}});
}

// The helper's check of a device model: it counts when its file is there.
class ModelFilePresence final : public catalog::DeviceModelLoading {
public:
    // Reports its result by throwing or returning. The model is never parsed, and the stop token
    // is ignored because the check is a single file lookup.
    void loadModel(const catalog::ValidatedBundledDeviceModelDescriptor& model,
                   std::stop_token) override {
        if (!fs::is_regular_file(model.modelURL)) {
            throw std::runtime_error("The device model file is missing.");
        }
    }
};

class AgentToolServerTest : public ::testing::Test {
protected:
    // The shipped device catalog's checks, as the helper makes them.
    AgentCatalogChecks shippedCatalog() const {
        // The same validator serves for devices and for screens. The pointers lead to members of
        // the fixture, so the returned checks must not be used after the test that asked for them
        // has ended.
        return {.devices = &devices_, .screens = &devices_, .articulations = &articulations_};
    }
    // Must stay declared above `devices_`: members are constructed in declaration order, and
    // `devices_` is given this object in its initializer.
    ModelFilePresence models_;
    const catalog::BundledSceneDeviceCatalogValidator devices_{
        catalog::BundledDeviceCatalogFastIndex::shared(), models_};
    const scene::BundledSceneDeviceArticulationValidator articulations_{
        catalog::BundledDeviceCatalogFastIndex::shared()};

    // Writes a fresh package for each test from the minimal document. The identifier is set to
    // "project_alpha", which the helpers are started with, and the revision to 3, which the tests
    // count from: one accepted change leads to 4.
    void SetUp() override {
        library_ = temporary_.path() / "Library";
        package_ = library_ / "project_alpha.mirel";
        fs::create_directories(package_ / "Assets");
        JSONValue document =
            Codec::decode(mirel::testing::readFixture("Scene/Document/minimal.json"));
        // A copy of the decoded members, so they can be altered before being encoded again.
        JSONObject members = *document.object();
        members.set("projectID", JSONValue("project_alpha"));
        members.set("revision", JSONValue::integer(3));
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete before a helper opens it.
        std::ofstream(package_ / "project.json", std::ios::binary)
            << Codec::encode(JSONValue(std::move(members)));
    }

    std::string documentText() const { return readText(package_ / "project.json"); }
    // Reads the file again on every call, so the tests see what was committed to disk and not what
    // the server holds in memory.
    JSONValue document() const { return Codec::decode(documentText()); }

    mirel::testing::TemporaryDirectory temporary_;
    fs::path library_;
    fs::path package_;
};

TEST_F(AgentToolServerTest, ListsTheApplyToolBesideTheProjectRead) {
    HelperProcess helper(package_, "project_alpha");
    helper.request("initialize",
                   JSONValue(JSONObject{{"protocolVersion", JSONValue("2025-06-18")}}));
    // This helper got no --workspace-control argument. The list is compared whole and in order, so
    // an added, missing or moved tool fails the test.
    const JSONValue tools = member(helper.request("tools/list", JSONValue(JSONObject{})), "tools");
    std::vector<std::string> names;
    for (const JSONValue& tool : *tools.array()) {
        names.push_back(*member(tool, "name").string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mirel.project.read", "mirel.scene.apply"}));
}

TEST_F(AgentToolServerTest, AppliesOperationsOnceAndReplaysTheRequest) {
    InProcessHelper helper(package_, "project_alpha");
    const JSONValue first = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
    // The reply is printed on failure and the test stops, since the checks below would say little
    // about a refused change.
    ASSERT_EQ(member(first, "isError").boolean(), false) << Codec::encode(first);
    const JSONValue& output = member(first, "structuredContent");
    EXPECT_EQ(member(output, "previousRevision").int64Value(), 3);
    EXPECT_EQ(member(output, "revision").int64Value(), 4);
    EXPECT_EQ(member(output, "changed").boolean(), true);
    EXPECT_EQ(member(member(document(), "canvas"), "duration").doubleValue(), 9.0);
    EXPECT_EQ(member(document(), "revision").int64Value(), 4);

    // The same request again (as after a lost answer) gives the same answer and changes nothing.
    const std::string committed = documentText();
    // The replay still says revision 3 while the project is already at 4. As a new request that
    // would be a revision conflict, so the matching answer shows that the requestID is recognised
    // before the revision is judged.
    const JSONValue replay = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
    EXPECT_EQ(member(replay, "structuredContent"), output);
    EXPECT_EQ(documentText(), committed);

    // The identifier with other operations is refused.
    const JSONValue reused = helper.apply("agent-request-1", 4, JSONArray{duration(12)});
    EXPECT_EQ(member(reused, "isError").boolean(), true);
    EXPECT_EQ(*member(member(member(reused, "structuredContent"), "failure"), "code").string(),
              "request_id_reused");
    EXPECT_EQ(documentText(), committed);

    // What the project read tool reports follows the committed change.
    const JSONValue read =
        helper.request("tools/call", JSONValue(JSONObject{{"name", JSONValue("mirel.project.read")},
                                                          {"arguments", JSONValue(JSONObject{})}}));
    // The read was sent through request() with no "_meta", so it also shows that reading works
    // without naming a turn.
    EXPECT_EQ(member(member(read, "structuredContent"), "revision").int64Value(), 4);
}

// A change whose receipt is left for recovery (its prepared receipt could not be removed once the
// document and the committed receipt were written) is not told as unknown: the helper sends the
// same request again, which the lock's recovery settles, and tells the change made, as it is. The
// same request sent again by the agent is answered the same and applies nothing twice.
TEST_F(AgentToolServerTest, AChangeWhoseReceiptIsLeftForRecoveryIsToldMadeOnce) {
    InProcessHelper helper(package_, "project_alpha");
    // Declared outside the block so that the answer outlives the fault, which is in force only
    // inside the braces.
    JSONValue first;
    {
        const support::ScopedFileOperationFault fault(support::FileOperationStep::remove);
        first = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
    }
    ASSERT_EQ(member(first, "isError").boolean(), false) << Codec::encode(first);
    const JSONValue& output = member(first, "structuredContent");
    EXPECT_EQ(member(output, "revision").int64Value(), 4);
    EXPECT_EQ(member(document(), "revision").int64Value(), 4);
    // With the prepared receipt gone, the recovery was finished within the first call and was not
    // left for the next one.
    EXPECT_FALSE(fs::exists(package_ / ".transactions/scene-v1/pending.json"));

    const std::string committed = documentText();
    const JSONValue again = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
    EXPECT_EQ(member(again, "structuredContent"), output);
    // Equal text also means an equal revision: the second request did not take the project from 4
    // to 5.
    EXPECT_EQ(documentText(), committed);
}

// A change whose receipt is still left for recovery when the helper sends it again (the prepared
// receipt cannot be removed, also by the lock's recovery) is told as the project holds it: changed,
// and the agent is told to send the same request again, not to reopen the project. Sent again
// once the receipt can go, it is answered as made and applies nothing twice.
TEST_F(AgentToolServerTest, AChangeStillLeftForRecoveryAsksForTheSameRequestAgain) {
    InProcessHelper helper(package_, "project_alpha");
    JSONValue first;
    {
        // This fault is set through static functions and does not end with the block, so it has to
        // be cleared by hand. The clearing comes before the first ASSERT, because a failed ASSERT
        // leaves the test at once and would let the fault reach later tests.
        support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::remove);
        first = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
        support::FileOperationFaultInjector::clear();
    }
    // An error reply here does not mean an unchanged project: the document is checked below to be
    // at revision 4 already.
    ASSERT_EQ(member(first, "isError").boolean(), true) << Codec::encode(first);
    const JSONValue& content = member(first, "content").array()->at(0);
    const std::string text = *member(content, "text").string();
    EXPECT_EQ(text,
              "The project changed, but its transaction receipt needs recovery. Send the same "
              "request again with the same requestID.");
    EXPECT_EQ(member(document(), "revision").int64Value(), 4);

    // The same identifier, revision and operations as before, now that files can be removed again.
    // The answer turns from an error into success while the revision stays at 4, so the request
    // was completed and not applied a second time.
    const JSONValue again = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
    ASSERT_EQ(member(again, "isError").boolean(), false) << Codec::encode(again);
    EXPECT_EQ(member(member(again, "structuredContent"), "revision").int64Value(), 4);
    EXPECT_EQ(member(document(), "revision").int64Value(), 4);
    EXPECT_FALSE(fs::exists(package_ / ".transactions/scene-v1/pending.json"));
}

// A listener at the host's socket that is not the host: this test process, which is the helper's
// parent and of its user, answering "live" to every question by its name, or holding every
// connection unanswered.
class ImpostorHost {
public:
    // Binds and listens before the thread starts, so once the constructor returns a helper can
    // already connect, even if serve() has not reached accept4 yet. The path must not exist
    // beforehand, because bind refuses a path that is already there.
    ImpostorHost(const fs::path& socketPath, bool answers) : answers_(answers) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds. The address was zeroed above, so the
        // path stays terminated.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        // Started last, because the thread uses `listener_` as soon as it runs.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the shutdown makes the blocked accept4 fail, serve() returns, and the
    // join waits for that. Closing the listener before the thread has ended could leave it calling
    // accept4 on a number that has been given to another file.
    ~ImpostorHost() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        // Needs no lock, since serve() is the one place that adds to this list and its thread has
        // been joined by now.
        for (const int held : held_) {
            ::close(held);
        }
    }
    // Read by the test while serve() is still counting, which is why the counter is atomic.
    int connections() const { return connections_.load(); }

private:
    void serve() {
        for (;;) {
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) {
                return;
            }
            // Counted before anything is read, so a connection counts even when its question never
            // arrives.
            connections_.fetch_add(1);
            agent::RuntimeFrameReader reader(socket, -1);
            agent::RuntimeFrame frame;
            if (answers_ && reader.read(frame) == agent::RuntimeFrameReader::Status::frame) {
                // The answer is the question's own "turnLive" object with "live" set to true, sent
                // back under the same call number. It therefore matches the question in form, and
                // the helper has to refuse it for who sent it, not for what it says.
                JSONObject answer = *member(Codec::decode(frame.payload), "turnLive").object();
                answer.set("live", JSONValue(true));
                agent::writeRuntimeFrame(socket, frame.call, Codec::encode(JSONValue(answer)));
                ::close(socket);
            } else {
                // The socket is kept open, not closed: a close would tell the helper at once that
                // no answer will come, and the silent listener would go untested. A connection
                // whose frame could not be read ends up here too.
                held_.push_back(socket);
            }
        }
    }

    bool answers_;
    int listener_ = -1;
    std::atomic<int> connections_ = 0;
    std::vector<int> held_;
    std::thread thread_;
};

// The helper changes the project only when the runtime host itself says the call's turn is live:
// started without the host's address, with nothing at that address, with a listener there that is
// not the host (of the helper's user and its parent, saying "live" to every question, or holding
// every connection unanswered), or for a call naming no turn, nothing changes, at once, and Codex
// is told which check failed in words it can act on.
TEST_F(AgentToolServerTest, RefusesChangesUnlessTheHostSaysTheTurnIsLive) {
    const fs::path socket = temporary_.path() / "host.sock";
    const fs::path control = temporary_.path() / "Control";
    // Both folders are made up front. The check that no request was written uses fs::is_empty,
    // which throws for a folder that does not exist.
    fs::create_directories(control / "Requests");
    fs::create_directories(control / "Responses");
    const std::vector<std::string> withHost{"--host-socket",       socket.string(),
                                            "--turn-session",      "session_1",
                                            "--workspace-control", control.string()};
    const std::string original = documentText();
    constexpr const char* kNotTheHost =
        "What answers at Mirel's address is not the Mirel that started this turn, so the change "
        "was not made and the project is as it was.";
    struct Case {
        const char* name;
        bool hostAddress;                     // started with the host's socket and session
        // Three states in one field: true answers "live", false holds the connection, and no value
        // means that no listener is made at all.
        std::optional<bool> impostorAnswers;  // none: nothing listens
        std::optional<std::string> turn;      // the turn Codex names in the call
        const char* code;
        const char* message;
        bool retryable;
    };
    // The first case has a listener that would say "live", so a helper that guessed the address
    // would be caught. Of the five, only "nothing listens" may be retried, since Mirel may be
    // reachable later; the others would fail the same way again.
    const std::vector<Case> refused{
        {"no host address", false, true, "turn_1", "permission_denied",
         "This helper was started without Mirel's address, so it cannot ask Mirel whether the "
         "turn is live; the change was not made and the project is as it was.",
         false},
        {"nothing listens", true, std::nullopt, "turn_1", "resource_unavailable",
         "Mirel could not be reached to check this turn, so the change was not made and the "
         "project is as it was.",
         true},
        {"a listener that is not the host", true, true, "turn_1", "permission_denied", kNotTheHost,
         false},
        {"a listener that never answers", true, false, "turn_1", "permission_denied", kNotTheHost,
         false},
        {"no turn named", true, true, std::nullopt, "permission_denied",
         "The call names no turn, so Mirel cannot say whether it is live; the change was not "
         "made and the project is as it was.",
         false},
    };
    int request = 0;
    for (const Case& entry : refused) {
        SCOPED_TRACE(entry.name);
        // Each case gets its own helper process, because the socket and session are given as start
        // arguments. Without a host address it still gets the workspace folder, so the playback
        // call below has a place where a wrongly sent request would show.
        HelperProcess helper(
            package_, "project_alpha",
            entry.hostAddress ? withHost
                              : std::vector<std::string>{"--workspace-control", control.string()});
        std::optional<ImpostorHost> impostor;
        if (entry.impostorAnswers) {
            impostor.emplace(socket, *entry.impostorAnswers);
        }
        const auto asked = std::chrono::steady_clock::now();
        // The counter gives each case its own identifier, "agent-ended-1" to "agent-ended-5", so
        // no case can be answered as a repeat of an earlier one.
        const JSONValue result = helper.apply("agent-ended-" + std::to_string(++request), 3,
                                              JSONArray{duration(9)}, entry.turn);
        // Measures the whole call. It matters most for the listener that never answers, where a
        // helper without a limit of its own would hang.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        EXPECT_EQ(member(result, "isError").boolean(), true);
        const JSONValue& failure = member(member(result, "structuredContent"), "failure");
        // Stops the test if there is no code, because the next lines dereference the pointer.
        ASSERT_NE(member(failure, "code").string(), nullptr) << Codec::encode(result);
        EXPECT_EQ(*member(failure, "code").string(), entry.code);
        EXPECT_EQ(*member(failure, "message").string(), entry.message);
        EXPECT_EQ(member(failure, "retryable").boolean(), entry.retryable);
        EXPECT_EQ(member(failure, "projectUnchanged").boolean(), true);
        EXPECT_EQ(documentText(), original);
        // A second tool that needs a live turn must be refused for the same reason. The message is
        // searched for in the whole encoded reply, so the check does not depend on where this tool
        // puts it.
        const JSONValue playback =
            helper.call("mirel.workspace.playback",
                        JSONValue(JSONObject{{"state", JSONValue("playing")},
                                             {"expectedRevision", JSONValue::integer(3)}}),
                        entry.turn);
        EXPECT_EQ(member(playback, "isError").boolean(), true);
        EXPECT_NE(Codec::encode(playback).find(entry.message), std::string::npos)
            << Codec::encode(playback);
        EXPECT_TRUE(fs::is_empty(control / "Requests"));  // the workspace was asked nothing
        // Left out for the call that names no turn, where this test makes no claim about whether
        // the helper connects.
        if (impostor && entry.turn && entry.hostAddress) {
            // It was reached, and not believed. A connection the helper gave up on may still be
            // waiting in the listener's queue: the count is awaited, not read at once.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Two connections are expected, one for the apply and one for the playback. The loop
            // looks every 5 ms and gives up after 10 seconds, and the check below then reports the
            // count reached.
            while (impostor->connections() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(impostor->connections(), 2);
        }
        if (impostor && !entry.hostAddress) {
            EXPECT_EQ(impostor->connections(), 0);  // nothing was asked at a guessed address
        }
        // Reading stays open.
        const JSONValue read = helper.call("mirel.project.read", JSONValue(JSONObject{}));
        // Called without a turn, and expected to work in all five cases, including those where the
        // host cannot be reached.
        EXPECT_EQ(member(read, "isError").boolean(), false);
        // The listener has to be gone before its file is removed. Closing a Unix socket leaves the
        // file in place, and a file left behind would make the next bind fail. Where no listener
        // was made, fs::remove finds nothing and simply returns false.
        impostor.reset();
        fs::remove(socket);
    }
}

// Each word other than "live" refuses the change with its own sentence, and says whether trying
// again can help: a host that took no time to answer is not a turn that ended.
TEST_F(AgentToolServerTest, EveryWordButLiveRefusesTheChangeSayingWhy) {
    struct Case {
        AgentTurnWord word;
        const char* code;
        const char* message;
        bool retryable;
    };
    // noAnswerInTime and noAnswer share the code "resource_unavailable" and may be retried, so the
    // sentence alone tells them apart. An ended turn and an unclear answer are final.
    const Case cases[] = {
        {AgentTurnWord::ended, "cancelled",
         "Mirel has ended this turn, so the change was not made and the project is as it was.",
         false},
        {AgentTurnWord::noAnswerInTime, "resource_unavailable",
         "Mirel did not answer in time; nothing was changed.", true},
        {AgentTurnWord::noAnswer, "resource_unavailable",
         "Mirel gave no answer about this turn, so the change was not made and the project is as "
         "it was.",
         true},
        {AgentTurnWord::unclearAnswer, "permission_denied",
         "Mirel's answer was not about this turn, so the change was not made and the project is "
         "as it was.",
         false},
    };
    const std::string original = documentText();
    int request = 0;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.message);
        // A new server for each word, since the word is fixed at construction. All of them work on
        // the same package, which must still be at revision 3 for the next case.
        InProcessHelper helper(package_, "project_alpha", entry.word);
        const JSONValue result =
            helper.apply("agent-word-" + std::to_string(++request), 3, JSONArray{duration(9)});
        const JSONValue& failure = member(member(result, "structuredContent"), "failure");
        ASSERT_NE(member(failure, "code").string(), nullptr) << Codec::encode(result);
        EXPECT_EQ(*member(failure, "code").string(), entry.code);
        EXPECT_EQ(*member(failure, "message").string(), entry.message);
        EXPECT_EQ(member(failure, "retryable").boolean(), entry.retryable);
        EXPECT_EQ(documentText(), original);
    }
    // Only "live" passes.
    InProcessHelper live(package_, "project_alpha", AgentTurnWord::live);
    // Revision 3 is still the right one after four refusals. This also shows that the refusals
    // came from the word, as the same operation on the same package now succeeds.
    EXPECT_EQ(member(live.apply("agent-word-live", 3, JSONArray{duration(9)}), "isError").boolean(),
              false);
    EXPECT_EQ(member(document(), "revision").int64Value(), 4);
}

// An undo or a playback the helper asks of the workspace names the host's session and the turn of
// its call: the app carries it out later only while that turn is live.
TEST_F(AgentToolServerTest, AWorkspaceRequestNamesTheSessionAndTurnOfItsCall) {
    const fs::path control = temporary_.path() / "Control";
    fs::create_directories(control / "Requests");
    fs::create_directories(control / "Responses");
    InProcessHelper helper(package_, "project_alpha", AgentTurnWord::live, {}, control);
    // The reply is not examined, since nobody answers the request; what counts is the file it
    // leaves behind. "turn_7" differs from the default "turn_1", so a turn that did not come from
    // this call would be noticed.
    helper.call("mirel.workspace.history",
                JSONValue(JSONObject{{"direction", JSONValue("undo")},
                                     {"expectedRevision", JSONValue::integer(3)}}),
                "turn_7");
    std::vector<JSONValue> written;
    for (const auto& entry : fs::directory_iterator(control / "Requests")) {
        std::ifstream stream(entry.path());
        written.push_back(Codec::decode(std::string((std::istreambuf_iterator<char>(stream)),
                                                    std::istreambuf_iterator<char>())));
    }
    // Exactly one file may have been written, and this must hold before written[0] is used below.
    ASSERT_EQ(written.size(), 1u);
    // "session" comes from the server's options and "turnID" from the metadata of the call, so the
    // two values reach the request by different ways.
    for (const auto& [key, expected] :
         {std::pair<const char*, const char*>{"kind", "history.navigate"},
          {"session", "session_1"},
          {"turnID", "turn_7"}}) {
        const std::string* value = member(written[0], key).string();
        ASSERT_NE(value, nullptr) << key << ": " << Codec::encode(written[0]);
        EXPECT_EQ(*value, expected) << key;
    }
}

TEST_F(AgentToolServerTest, RefusesBadChangesAndLeavesTheProjectAlone) {
    const JSONValue unknown(JSONObject{{"paintEverything", JSONValue(JSONObject{})}});
    const JSONValue import(
        JSONObject{{"importBackgroundAudio", JSONValue(JSONObject{{"assetID", JSONValue("a")}})}});
    // Nine devices of a shipped type with different identifiers, device_0 to device_8, so that the
    // refusal comes from their number and not from a repeated identifier or an unknown type.
    JSONArray nineDevices;
    for (int index = 0; index < 9; ++index) {
        scene::SceneDeviceInstance instance = scene::SceneDeviceInstance::workspaceDefault();
        instance.id = "device_" + std::to_string(index);
        instance.deviceID = "mirel.phone.standard";
        nineDevices.push_back(
            JSONValue(JSONObject{{"addDevice", JSONValue(JSONObject{{"_0", instance.toJSON()}})}}));
    }
    struct Case {
        const char* name;
        std::int64_t revision;
        JSONArray operations;
        const char* code;
        // An empty string is found in any message, so cases that leave this empty make no demand
        // on the wording.
        const char* named;  // what the message names
        bool retryable;     // only a refusal that can pass when sent again
    };
    // Operations are numbered from 1 in the messages. In "valid then invalid" duration(8) is
    // acceptable and duration(0) is not, so operation 2 is named, and the unchanged file shows
    // that the first was not kept: a request is applied whole or not at all. The stale case sends
    // 2 against a project at 3 and is the one refusal that may be retried.
    const std::vector<Case> cases{
        {"unknown kind", 3, JSONArray{unknown}, "invalid_operation", "Scene operation 1", false},
        {"import kind", 3, JSONArray{import}, "invalid_operation", "Scene operation 1", false},
        {"no operations", 3, JSONArray{}, "invalid_operation", "", false},
        {"invalid value", 3, JSONArray{duration(-1)}, "invalid_animation_clip",
         "Scene operation 1 (setTimelineDuration)", false},
        {"valid then invalid", 3, JSONArray{duration(8), duration(0)}, "invalid_animation_clip",
         "Scene operation 2 (setTimelineDuration)", false},
        {"ninth device", 3, nineDevices, "operation_limit_exceeded",
         "Scene operation 9 (addDevice): ", false},
        {"stale revision", 2, JSONArray{duration(8)}, "revision_conflict", "", true},
    };
    const std::string before = documentText();
    // One server handles all the cases in turn, which works because each refusal leaves the
    // project at revision 3. The shipped catalog is needed for the first eight devices to pass, so
    // that the ninth is the one refused.
    InProcessHelper helper(package_, "project_alpha", AgentTurnWord::live, shippedCatalog());
    int index = 0;
    for (const Case& entry : cases) {
        const JSONValue result =
            helper.apply("agent-bad-" + std::to_string(++index), entry.revision, entry.operations);
        EXPECT_EQ(member(result, "isError").boolean(), true) << entry.name;
        const JSONValue& failure = member(member(result, "structuredContent"), "failure");
        // A missing code is compared as an empty string, so the case fails with its name and reply
        // printed instead of crashing on a null pointer. The message below is handled the same
        // way.
        EXPECT_EQ(member(failure, "code").string() ? *member(failure, "code").string() : "",
                  entry.code)
            << entry.name << ": " << Codec::encode(result);
        EXPECT_EQ(member(failure, "projectUnchanged").boolean(), true) << entry.name;
        EXPECT_EQ(member(failure, "retryable").boolean(), entry.retryable) << entry.name;
        const std::string message =
            member(failure, "message").string() ? *member(failure, "message").string() : "";
        EXPECT_NE(message.find(entry.named), std::string::npos) << entry.name << ": " << message;
        EXPECT_EQ(documentText(), before) << entry.name;
    }
    // An unknown kind is named as such.
    const JSONValue result = helper.apply("agent-bad-named", 3, JSONArray{unknown});
    const JSONValue& failure = member(member(result, "structuredContent"), "failure");
    ASSERT_NE(member(failure, "message").string(), nullptr) << Codec::encode(result);
    EXPECT_NE(member(failure, "message").string()->find("unknown kind \"paintEverything\""),
              std::string::npos)
        << Codec::encode(result);
}

TEST_F(AgentToolServerTest, AddsAShippedDeviceAndRefusesOneTheCatalogDoesNotKnow) {
    // Both requests use the same instance identifier and differ just in the device type, so the
    // type is what decides between refusal and success.
    const auto addDevice = [](const std::string& deviceID) {
        scene::SceneDeviceInstance instance = scene::SceneDeviceInstance::workspaceDefault();
        instance.id = "device_agent";
        instance.deviceID = deviceID;
        return JSONValue(
            JSONObject{{"addDevice", JSONValue(JSONObject{{"_0", instance.toJSON()}})}});
    };
    InProcessHelper helper(package_, "project_alpha", AgentTurnWord::live, shippedCatalog());
    const std::string before = documentText();
    const JSONValue refused =
        helper.apply("agent-unknown-device", 3, JSONArray{addDevice("mirel.nonexistent.device")});
    const JSONValue& failure = member(member(refused, "structuredContent"), "failure");
    EXPECT_EQ(member(failure, "code").string() ? *member(failure, "code").string() : "",
              "invalid_device")
        << Codec::encode(refused);
    ASSERT_NE(member(failure, "message").string(), nullptr) << Codec::encode(refused);
    // The message must quote the unknown identifier, so the agent can tell which device to
    // replace.
    EXPECT_NE(member(failure, "message").string()->find("\"mirel.nonexistent.device\""),
              std::string::npos)
        << Codec::encode(refused);
    EXPECT_EQ(documentText(), before);

    // Still sent with revision 3, which is right because the refused request committed nothing.
    const JSONValue added =
        helper.apply("agent-shipped-device", 3, JSONArray{addDevice("mirel.phone.standard")});
    ASSERT_EQ(member(added, "isError").boolean(), false) << Codec::encode(added);
    bool found = false;
    // Kept in a named value because the loop below walks an array inside it. A temporary
    // document() in the loop header could be destroyed before the first pass.
    const JSONValue committed = document();
    for (const JSONValue& device : *member(committed, "devices").array()) {
        // The pointer is tested before it is read, so a device without a text identifier is passed
        // over. Other devices may be in the document, so the new one is searched for and no
        // position is assumed.
        found = found ||
                (member(device, "id").string() && *member(device, "id").string() == "device_agent");
    }
    EXPECT_TRUE(found) << documentText();
}

TEST_F(AgentToolServerTest, RefusesAPackageThatIsNotTheProjectsOwn) {
    // Started in the package of another project than the one it was named for.
    InProcessHelper helper(package_, "project_beta");
    const std::string before = documentText();
    // The revision is right and the turn is live, so the mismatch between the "project_beta" the
    // server was given and the "project_alpha" in the package is what remains to cause the
    // refusal.
    const JSONValue result = helper.apply("agent-request-1", 3, JSONArray{duration(9)});
    EXPECT_EQ(*member(member(member(result, "structuredContent"), "failure"), "code").string(),
              "project_not_found");
    EXPECT_EQ(documentText(), before);
}

}  // namespace
}  // namespace mirel::agenttool
