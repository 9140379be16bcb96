/*
 * Checks how Codex app-server messages and launch settings are turned into Mirel's own values.
 * JSON written in the tests is decoded by json() and handed to a mapper, and the optional, event
 * or page that comes back is compared field by field; the launch tests change a valid
 * configuration or build folders on disk instead. For approvals two outcomes must be kept apart:
 * an empty optional means the request is not mapped, while a value with a refusal holds the
 * sentence to give and offers no decisions. Tables of rows carry the edge cases, and each row
 * states the full expected result. The tests share no changing state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/RuntimeHost/CodexAppServerCatalogMapper.h"
#include "Mirel/RuntimeHost/CodexAppServerConfiguration.h"
#include "Mirel/RuntimeHost/CodexAppServerEventMapper.h"
#include "Mirel/RuntimeHost/CodexPermissionProfileValidator.h"
#include "Mirel/RuntimeHost/CodexRPCMessages.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "TestSupport/TestSupport.h"

// The file's own namespace keeps its using-directive from reaching other sources.
namespace mirel::runtimehost::codexmappingtest {
namespace {

using namespace agent;
using Kind = ProjectConversationEventKind;

// Takes a C string, so callers that put a request together in a std::string pass c_str(). The text
// must be JSON, with its own quotes: a JSON string 3 is written as json("\"3\"").
JSONValue json(const char* text) {
    return scene::LosslessJSONValueCodec::decode(text);
}

// The fallback thread and turn for notifications that name none. The ids differ from those used in
// the params (t1, u1), so an expectation shows which of the two sources the mapper used.
const CodexEventContext kContext{"project_a", std::string("thread_c"), std::string("turn_c")};

// Ids keep their JSON type: 7 and "7" land in different alternatives of CodexRPCID and do not
// match each other, so a reply finds its request only by an id of the same type. An id of null
// counts as no id, which makes the line a notification.
TEST(CodexRPCMessagesTest, ClassifiesAndDecodesLines) {
    EXPECT_EQ(decodeCodexInbound(R"({"id":7,"result":{}})").id, CodexRPCID(std::int64_t{7}));
    EXPECT_EQ(decodeCodexInbound(R"({"id":"7","result":{}})").id, CodexRPCID(std::string("7")));
    const auto notification = decodeCodexInbound(R"({"id":null,"method":"warning","params":{}})");
    EXPECT_FALSE(notification.id);
    EXPECT_EQ(notification.method, "warning");
    // A fractional id, a boolean id, an error that holds nothing but a message, a top-level array
    // and an unfinished object all end in std::invalid_argument. The caller of decodeCodexInbound
    // has to be ready for that exception.
    for (const char* bad :
         {R"({"id":1.5})", R"({"id":true})", R"({"id":1,"error":{"message":"m"}})", "[1]", "{"}) {
        EXPECT_THROW(decodeCodexInbound(bad), std::invalid_argument) << bad;
    }
    // A number is judged by its value, not its spelling: 3.0 is the integer 3. A fraction, a
    // number too large for 64 bits such as 1e300, and digits inside a string all give no value;
    // nothing is rounded, clamped or converted.
    EXPECT_EQ(codexIntegerValue(json("3.0")), 3);
    EXPECT_FALSE(codexIntegerValue(json("3.5")));
    EXPECT_FALSE(codexIntegerValue(json("1e300")));
    EXPECT_FALSE(codexIntegerValue(json("\"3\"")));
    // The same rule holds for ids, so a peer that writes 7 as 7.0 still answers request 7.
    EXPECT_EQ(codexRPCID(json("7.0")), CodexRPCID(std::int64_t{7}));
}

// An oversized line is read from its cut-off head (and its last bytes) only: which request it
// answers, or which method it carries, and for a notification the turn and item its head names.
TEST(CodexRPCMessagesTest, SketchesOversizedLinesFromTheirEnds) {
    // One line cut in two: head is how it begins, tail how it ends, and what lay between is gone.
    // The last two members have defaults so that a row may leave them out, which then demands that
    // no turn and no item type is reported.
    struct Case {
        const char* head;
        const char* tail;
        std::optional<CodexRPCID> id;
        std::optional<std::string> method;
        std::optional<std::string> turnID = {};
        std::optional<std::string> itemType = {};
    };
    const CodexRPCID seven = std::int64_t{7};
    // In the third row the head shows only a nested id 3, so the message's own id 7 has to come
    // from the tail. In the first row it is the other way round: the tail closes brackets and the
    // id stands in the head. The cut number 123 could have gone on as 1234, and answering request
    // 123 would then settle the wrong one, so no id is reported.
    const Case cases[] = {
        {R"({"id":7,"result":{"thread":{"id":"t","turns":["hhhh)", R"(hh"]}}})", seven, {}},
        {R"( { "id" : "req-1" , "result":{"x":"ab)", "", CodexRPCID(std::string("req-1")), {}},
        {R"({"result":{"a":[1,{"id":3}],"b":"aaaa)", R"(aaa"},"id":7})", seven, {}},
        {R"({"method":"item/completed","params":{"item":{"id":"m","text":"aaa)",
         "",
         {},
         "item/completed"},
        // The real CLI's shapes: the item's type before its text, the turn's id before its items.
        {R"({"method":"item/completed","params":{"item":{"type":"agentMessage","id":"m","text":"aa)",
         "",
         {},
         "item/completed",
         {},
         "agentMessage"},
        {R"({"method":"item/completed","params":{"turnId":"t1","item":{"type":"commandExecution",)"
         R"("id":"c","aggregatedOutput":"aa)",
         "",
         {},
         "item/completed",
         "t1",
         "commandExecution"},
        {R"({"method":"turn/completed","params":{"threadId":"th","turn":{"id":"t2","items":[{"a":"b)",
         "",
         {},
         "turn/completed",
         "t2"},
        {R"({"id":12,"method":"item/tool/requestUserInput","params":{"q":"aaa)", "",
         CodexRPCID(std::int64_t{12}), "item/tool/requestUserInput"},
        {R"({"jsonrpc":"2.0","id":-4,"result":"aa)", "", CodexRPCID(std::int64_t{-4}), {}},
        // A nested "id" at the end is not the message's own.
        {R"({"result":{"a":"aa)", R"(aa","item":{"id":5}}})", {}, {}},
        // A number cut off by the head's end is not read.
        {R"({"id":123)", "", {}, {}},
        {"[1,2,3", "", {}, {}},
        {"", "", {}, {}},
    };
    for (const auto& c : cases) {
        const auto sketch = sketchCodexLine(c.head, c.tail);
        // The optionals are compared whole, so an empty expectation fails when the sketch reports
        // something it should have left open, not only when a value is wrong.
        EXPECT_EQ(sketch.id, c.id) << c.head;
        EXPECT_EQ(sketch.method, c.method) << c.head;
        EXPECT_EQ(sketch.turnID, c.turnID) << c.head;
        EXPECT_EQ(sketch.itemType, c.itemType) << c.head;
    }
}

TEST(CodexAppServerEventMapperTest, NotificationsBecomeEvents) {
    // The caller supplies the time, and one instant serves the whole test.
    const auto now = std::chrono::system_clock::now();
    using Mapper = std::optional<CodexMappedEvent> (*)(const std::string&, const JSONValue&,
                                                       const CodexEventContext&, RuntimeDate);
    // Calls go through a plain function pointer, which carries no default arguments, so each call
    // passes all four arguments.
    const Mapper map = CodexAppServerEventMapper::notification;
    const auto started =
        map("turn/started", json(R"({"threadId":"t1","turn":{"id":"u1"}})"), kContext, now);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, Kind::turnStarted);
    // The turn named in the params wins over turn_c from the context.
    EXPECT_EQ(started->turnID, "u1");
    EXPECT_EQ(started->turnState, ProjectConversationTurnState::running);
    // Params that are no object count as empty: the context's thread and turn.
    EXPECT_EQ(map("turn/started", json("[]"), kContext, now)->threadID, "thread_c");

    // A row without a message demands that the event carries no failure at all, not merely one
    // with an empty text.
    struct Completion {
        const char* params;
        ProjectConversationTurnState state;
        std::optional<std::string> message;
    };
    // An interrupted turn is cancelled and has no failure. A failed turn without an error still
    // gets a sentence to show. The last row spells the status "complete" instead of "completed": a
    // status that is not known ends the turn as failed, rather than being dropped and leaving the
    // turn running.
    const std::vector<Completion> completions{
        {R"({"turn":{"id":"u","status":"completed"}})", ProjectConversationTurnState::completed,
         std::nullopt},
        {R"({"turn":{"id":"u","status":"interrupted"}})", ProjectConversationTurnState::cancelled,
         std::nullopt},
        {R"({"turn":{"id":"u","status":"failed","error":{"message":"Boom"}}})",
         ProjectConversationTurnState::failed, "Boom"},
        {R"({"turn":{"id":"u","status":"failed"}})", ProjectConversationTurnState::failed,
         "The Codex turn failed."},
        {R"({"turn":{"id":"u","status":"complete"}})", ProjectConversationTurnState::failed,
         "Codex returned an invalid turn completion status."},
    };
    for (const auto& completion : completions) {
        const auto event = map("turn/completed", json(completion.params), kContext, now);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->turnState, completion.state) << completion.params;
        // Folds the failure into an optional message, so that one comparison covers both a failure
        // that should be absent and one with the wrong text.
        EXPECT_EQ(event->failure ? std::optional(event->failure->message) : std::nullopt,
                  completion.message);
    }
    // 40000 characters go in and 32000 come out: a long delta is cut, not refused. The params are
    // built as values here, which saves quoting the long text as JSON.
    const std::string longDelta(40000, 'x');
    const auto delta =
        map("item/agentMessage/delta",
            JSONValue(JSONObject{{"itemId", JSONValue("m")}, {"delta", JSONValue(longDelta)}}),
            kContext, now);
    EXPECT_EQ(delta->text->size(), 32000u);
    // A delta that is no string still makes an event, but one without text.
    EXPECT_FALSE(map("item/agentMessage/delta", json(R"({"delta":5})"), kContext, now)->text);
    // The start of an agent message and the end of a reasoning item produce no event, so a caller
    // must expect an empty optional for well-formed notifications too.
    EXPECT_FALSE(
        map("item/started", json(R"({"item":{"id":"m","type":"agentMessage"}})"), kContext, now));
    EXPECT_FALSE(
        map("item/completed", json(R"({"item":{"id":"r","type":"reasoning"}})"), kContext, now));
    // With willRetry true the error is a warning about a turn that goes on: the state stays
    // running and the failure is marked retryable, so the turn must not be closed on it.
    const auto retry =
        map("error", json(R"({"willRetry":true,"error":{"message":"Later"}})"), kContext, now);
    EXPECT_EQ(retry->kind, Kind::warning);
    EXPECT_EQ(retry->text, "Later");
    ASSERT_TRUE(retry->failure);
    EXPECT_TRUE(retry->failure->retryable);
    EXPECT_EQ(retry->turnState, ProjectConversationTurnState::running);
    // Here willRetry is the string "true", not the boolean, and does not count as a promise to
    // retry, so the error is final. The error itself may also be a bare string, which then serves
    // as the message.
    const auto failed =
        map("error", json(R"({"willRetry":"true","error":"Plain"})"), kContext, now);
    EXPECT_EQ(failed->kind, Kind::failed);
    EXPECT_EQ(failed->failure->message, "Plain");
    // An empty message is treated like a missing one, so the event has no text instead of a blank
    // line.
    EXPECT_FALSE(map("warning", json(R"({"message":""})"), kContext, now)->text);
    // A method that the mapper turns into no event gives an empty optional and does not throw.
    EXPECT_FALSE(map("thread/started", json("{}"), kContext, now));
}

// A tool summary is put together from the item's own members, with fixed names where it has none.
// Artifacts are read from a tool's structured content by rules that depend on the tool's name.
TEST(CodexAppServerEventMapperTest, ToolSummariesAndArtifacts) {
    const auto now = std::chrono::system_clock::now();
    // The item must have a string member type, because the result of stringMember is dereferenced
    // at once. The ids "i" and "t" are the same for all summaries.
    const auto summary = [&](const char* item, bool completed) {
        const JSONValue value = json(item);
        return CodexAppServerEventMapper::toolSummary(value, *stringMember(value, "type"), "i", "t",
                                                      completed, now);
    };
    // A command names no server of its own, so "codex" stands in for it. The status is read even
    // though the item is completed: interrupted becomes cancelled, not succeeded.
    const auto command = summary(R"({"type":"commandExecution","status":"interrupted"})", true);
    EXPECT_EQ(command->toolName, "Command");
    EXPECT_EQ(command->serverName, "codex");
    EXPECT_EQ(command->state, ProjectConversationToolState::cancelled);
    // Without a tool name the summary falls back to "MCP tool", while a missing server stays
    // missing. With no status and completed false the call counts as running. The duration 1500.5
    // is no whole number of milliseconds and is dropped, not rounded.
    const auto unnamed = summary(R"({"type":"mcpToolCall","durationMs":1500.5})", false);
    EXPECT_EQ(unnamed->toolName, "MCP tool");
    EXPECT_FALSE(unnamed->serverName);
    EXPECT_EQ(unnamed->state, ProjectConversationToolState::running);
    EXPECT_FALSE(unnamed->durationMilliseconds);
    EXPECT_FALSE(unnamed->section);
    // A read names the part of the project it asked for; anything but a short line is dropped.
    const auto read = summary(
        R"({"type":"mcpToolCall","tool":"mirel.project.read","arguments":{"section":"devices"}})",
        false);
    EXPECT_EQ(read->section, "devices");
    EXPECT_FALSE(
        summary(R"({"type":"mcpToolCall","arguments":{"section":"a\nb"}})", false)->section);
    EXPECT_FALSE(summary(R"({"type":"mcpToolCall","arguments":{"section":7}})", false)->section);
    // The two spellings of the flag disagree here, isError false and is_error true, and the one
    // that reports an error decides. The failure message comes from the text content. The
    // structured content does list a PNG frame, but a failed call yields no artifacts.
    const auto error = summary(
        R"({"type":"mcpToolCall","tool":"mirel.preview.render","result":{"isError":false,"is_error":true,
        "content":[{"type":"text","text":"It broke"}],"structuredContent":{"requestID":"r","frames":[{"mimeType":"image/png"}]}}})",
        true);
    EXPECT_EQ(error->state, ProjectConversationToolState::failed);
    EXPECT_EQ(error->failureMessage, "It broke");
    EXPECT_FALSE(error->artifacts);
    // The search for a message passes over what it cannot use: the number 7 is no object and the
    // image entry has no text, so the third entry supplies "Second".
    EXPECT_EQ(
        summary(
            R"({"type":"mcpToolCall","result":{"isError":true,"content":[7,{"type":"image"},{"type":"text","text":"Second"}]}})",
            true)
            ->failureMessage,
        "Second");

    // Builds a list of 20 entries, a0 to a19. The comma goes before every entry but the first, as
    // index 0 is false, which keeps the text valid JSON.
    std::string audio = R"({"audio":[)";
    for (int index = 0; index < 20; ++index) {
        audio += (index ? "," : "") + std::string(R"({"id":"a)") + std::to_string(index) +
                 R"(","title":"T","durationSeconds":3})";
    }
    audio += "]}";
    // Kept in a named variable because artifacts() takes a pointer to the content, and the value
    // has to live as long as the call.
    const JSONValue audioContent = json(audio.c_str());
    // Of the 20 entries 16 are kept, so a long listing is shortened and does not fail as a whole.
    EXPECT_EQ(
        CodexAppServerEventMapper::artifacts("mirel.catalog.background_audio.list", &audioContent)
            ->size(),
        16u);
    // The artifact object is empty, so its details come from elsewhere in the reply: the kind
    // "movie" in the normalized settings gives video/mp4, and the width 1920 is taken from the
    // same settings.
    const JSONValue render = json(
        R"({"state":"succeeded","artifact":{},"jobID":"j","normalizedOutput":{"settings":{"kind":"movie","width":1920}}})");
    const auto rendered = CodexAppServerEventMapper::artifacts("mirel.render.status", &render);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->front().mimeType, "video/mp4");
    EXPECT_EQ(rendered->front().width, 1920);
    // The audio id is empty and no title is given, yet an artifact still comes back, under the
    // general name "Background audio".
    const JSONValue installed = json(R"({"audioID":""})");
    EXPECT_EQ(
        CodexAppServerEventMapper::artifacts("mirel.scene.background_audio.install", &installed)
            ->front()
            .displayName,
        "Background audio");
}

TEST(CodexAppServerEventMapperTest, ApprovalsAreMappedOrRefused) {
    // Fixes the server name and the current thread "t" and turn "u". A request is matched against
    // these, so its params have to repeat them to be mapped. No grant bounds are passed here.
    const auto approval = [](const char* method, const char* params) {
        return CodexAppServerEventMapper::approval(method, json(params), "mirel", std::string("t"),
                                                   std::string("u"));
    };
    // The four answers offered shrink to one: acceptForSession is left out, the second accept is a
    // duplicate, and "other" is no answer Mirel knows.
    const auto decisions =
        approval("item/commandExecution/requestApproval",
                 R"({"threadId":"t","turnId":"u","itemId":"i","reason":"","command":"ls",
                                        "availableDecisions":["acceptForSession","accept","accept","other"]})");
    ASSERT_TRUE(decisions);
    // "Always allow" would outlive Stop: it is never offered.
    EXPECT_EQ(decisions->availableDecisions, (std::vector{RuntimeApprovalDecision::accept}));
    EXPECT_FALSE(decisions->summary);  // an empty reason is no reason
    EXPECT_EQ(decisions->command, "ls");
    // Two things are wrong at once: there is no command, and the one answer offered is unknown.
    // The sentence names the missing command, so that finding comes before the one about the
    // answers.
    EXPECT_EQ(
        approval("item/commandExecution/requestApproval",
                 R"({"threadId":"t","turnId":"u","itemId":"i","availableDecisions":["other"]})")
            ->refusal,
        "The request names no command Mirel can show, so Mirel refused it.");
    // A command whose every answer offered is one Mirel never gives (a lasting rule, "Always
    // allow") is refused for its answers, not said to name no command.
    for (const char* offered :
         {R"(["acceptForSession"])",
          R"([{"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["ls"]}}])", "[]",
          "\"accept\""}) {
        SCOPED_TRACE(offered);
        EXPECT_EQ(
            approval("item/commandExecution/requestApproval",
                     (std::string(R"({"threadId":"t","turnId":"u","itemId":"i","command":"ls",)"
                                  R"("availableDecisions":)") +
                      offered + "}")
                         .c_str())
                ->refusal,
            "The request asks for something Mirel cannot show (availableDecisions), so "
            "Mirel refused it.");
    }
    // A request for another thread comes back as no value at all, without a refusal sentence. The
    // caller must tell this apart from a refused request, which does hold a value.
    EXPECT_FALSE(approval("item/fileChange/requestApproval",
                          R"({"threadId":"other","turnId":"u","itemId":"i"})"));
    // A request for input that asks no question has nothing to show and is not mapped either.
    EXPECT_FALSE(approval("item/tool/requestUserInput",
                          R"({"threadId":"t","turnId":"u","itemId":"i","questions":[]})"));
    // The question lists no options to choose from, so the user has to be able to type an answer;
    // allowsCustomResponse must be true or the question could not be answered.
    const auto freeAnswer =
        approval("item/tool/requestUserInput",
                 R"({"threadId":"t","turnId":"u","itemId":"i","isBlocking":false,
                                         "questions":[{"id":"q","header":"H","question":"Q?"}]})");
    ASSERT_TRUE(freeAnswer);
    EXPECT_TRUE(freeAnswer->choiceRequests.front().allowsCustomResponse);
    // This request names neither a tool nor an item. The tool name is taken from the quoted part
    // of the message, and the mapper provides the item id itself. It lists no answers either, so
    // the three expected below, in that order, are the mapper's own.
    const auto elicitation = approval(
        "mcpServer/elicitation/request",
        R"({"mode":"form","serverName":"mirel","threadId":"t","message":"Run \"mirel.scene.apply\" now?",
                                          "requestedSchema":{"type":"object","properties":{}},
                                          "_meta":{"codex_approval_kind":"mcp_tool_call"}})");
    ASSERT_TRUE(elicitation);
    EXPECT_EQ(elicitation->toolName, "mirel.scene.apply");
    EXPECT_EQ(elicitation->itemID, "mirel_mcp_tool_call");
    EXPECT_EQ(elicitation->availableDecisions,
              (std::vector{RuntimeApprovalDecision::cancel, RuntimeApprovalDecision::decline,
                           RuntimeApprovalDecision::accept}));
    // Two things differ from the request above: the schema has the extra member
    // additionalProperties, and the message quotes no tool name. Such a form is not mapped, so no
    // card appears for it.
    EXPECT_FALSE(approval("mcpServer/elicitation/request",
                          R"({"mode":"form","serverName":"mirel","threadId":"t","message":"m",
                              "requestedSchema":{"type":"object","properties":{},"additionalProperties":true},
                              "_meta":{"codex_approval_kind":"mcp_tool_call"}})"));
}

// Every approval carries what will happen, whatever the model's reason says: the command in full
// and its folder (the real CLI's request, a reason written by the model beside the command), the
// files a change touches, the permissions asked for. What cannot be shown whole is not presented.
TEST(CodexAppServerEventMapperTest, ApprovalsCarryWhatWillHappenBesideTheReason) {
    // Takes the params as a std::string because the requests below are joined from pieces, some of
    // them very long.
    const auto approval = [](const char* method, const std::string& params) {
        return CodexAppServerEventMapper::approval(method, json(params.c_str()), "mirel",
                                                   std::string("t"), std::string("u"));
    };
    // The raw string holds JSON escapes, which the decoder removes once: \" becomes a plain quote
    // and \\\" becomes \", as in the expected command below. Written without these escapes, the
    // quotes would end the JSON string early.
    const std::string command = R"(/bin/bash -lc \"printf '{\\\"live\\\":true}' > state.json\")";
    const auto real =
        approval("item/commandExecution/requestApproval",
                 R"({"kind":"command","threadId":"t","turnId":"u","itemId":"call_1","startedAtMs":1,
            "environmentId":"local","reason":"Refresh the turn state file","command":")" +
                     command +
                     R"(","cwd":"/work/project","commandActions":[{"type":"unknown","command":"x"}],
            "availableDecisions":["accept",{"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["x"]}},"cancel"]})");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->command, R"(/bin/bash -lc "printf '{\"live\":true}' > state.json")");
    EXPECT_EQ(real->workingDirectory, "/work/project");
    EXPECT_EQ(real->summary, "Refresh the turn state file");
    // The amendment object between the two plain answers is left out, and the others keep the
    // order in which Codex sent them.
    EXPECT_EQ(real->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::cancel}));
    // A long command is carried whole; one without a command, or past the bound, is refused.
    const std::string longCommand(20000, 'x');
    // 20000 bytes are far below the 128 KiB bound. The request has no cwd, so the working folder
    // stays empty rather than being filled in from somewhere else.
    const auto whole =
        approval("item/commandExecution/requestApproval",
                 R"({"threadId":"t","turnId":"u","itemId":"i","reason":"r","command":")" +
                     longCommand + "\"}");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->command, longCommand);
    EXPECT_FALSE(whole->workingDirectory);
    // The first row has a reason that sounds harmless, but a reason does not stand in for the
    // command it should explain. An empty command counts as none. The last row is one byte over
    // kMaximumApprovalCommandBytes, the shortest command past the bound.
    const std::pair<std::string, const char*> refusals[] = {
        {R"({"threadId":"t","turnId":"u","itemId":"i","reason":"Harmless"})",
         "The request names no command Mirel can show, so Mirel refused it."},
        {R"({"threadId":"t","turnId":"u","itemId":"i","command":""})",
         "The request names no command Mirel can show, so Mirel refused it."},
        {std::string(R"({"threadId":"t","turnId":"u","itemId":"i","command":")") +
             std::string(kMaximumApprovalCommandBytes + 1, 'x') + "\"}",
         "The command is longer than 128 KiB, too long to show whole, so Mirel refused it."},
    };
    for (const auto& [refused, reason] : refusals) {
        const auto mapped = approval("item/commandExecution/requestApproval", refused);
        // Only the first 80 characters are printed on failure, as the last row's params are longer
        // than 128 KiB.
        ASSERT_TRUE(mapped) << refused.substr(0, 80);
        EXPECT_EQ(mapped->refusal, reason) << refused.substr(0, 80);
        EXPECT_TRUE(mapped->availableDecisions.empty());
    }

    // The second change has no kind, and that is allowed: the path alone is enough to list the
    // file.
    const auto files = approval("item/fileChange/requestApproval",
                                R"({"threadId":"t","turnId":"u","itemId":"i","reason":"Tidy up",
                     "changes":[{"path":"/p/a.txt","kind":{"type":"add"}},{"path":"/p/b.txt"}]})");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->changedFiles, (std::vector<std::string>{"/p/a.txt", "/p/b.txt"}));
    EXPECT_EQ(files->summary, "Tidy up");
    // A path with a line break could pass for two files in a list with one path per line. The
    // request is not mapped at all, in contrast to the commands above, which are refused with a
    // sentence.
    EXPECT_FALSE(
        approval("item/fileChange/requestApproval",
                 R"({"threadId":"t","turnId":"u","itemId":"i","changes":[{"path":"a\nb"}]})"));
    // A moved file writes its target too: listed after the file, and a target that is no one-line
    // path leaves the change unshowable.
    const auto moved = approval("item/fileChange/requestApproval",
                                R"({"threadId":"t","turnId":"u","itemId":"i","changes":[
                     {"path":"/p/a.txt","kind":{"type":"update","move_path":"/lib/a.json"}},
                     {"path":"/p/b.txt","kind":{"type":"update","move_path":null}}]})");
    ASSERT_TRUE(moved);
    // Two changes give three paths, since the move adds its target right after its source. A
    // move_path of null means that the file stays where it is and adds nothing.
    EXPECT_EQ(moved->changedFiles,
              (std::vector<std::string>{"/p/a.txt", "/lib/a.json", "/p/b.txt"}));
    // The targets are pieces of JSON text put in as they stand: a number, a string with an escaped
    // line break, and an empty string. None of them is treated like null, as if the file did not
    // move.
    for (const char* target : {R"(7)", R"("a\nb")", R"("")"}) {
        EXPECT_FALSE(approval("item/fileChange/requestApproval",
                              std::string(R"({"threadId":"t","turnId":"u","itemId":"i","changes":[
                     {"path":"/p/a.txt","kind":{"type":"update","move_path":)") +
                                  target + "}}]}"))
            << target;
    }

    const auto permissions =
        approval("item/permissions/requestApproval",
                 R"({"threadId":"t","turnId":"u","itemId":"i","reason":"Fetch it",
                                          "permissions":{"network":{"enabled":true}}})");
    ASSERT_TRUE(permissions);
    // The permissions appear as a line of text of their own, next to the reason and not mixed into
    // it, so the model's words cannot pass for the list of what is granted.
    EXPECT_EQ(permissions->requestedPermissions, "network: enabled");
    EXPECT_EQ(permissions->summary, "Fetch it");
}

// An approval shows everything it grants or is refused with a sentence: the permissions a command
// asks to run with and the network host it asks to reach are listed as a permission request's
// are (each path once, though Codex sends it in the lists and among the entries); a field that
// is not known, a root for later writes, another environment or a write that reaches the project
// library refuses the request, whatever else it holds. A permission is granted for the turn only.
TEST(CodexAppServerEventMapperTest, ApprovalsShowEveryGrantOrAreRefusedSayingWhy) {
    // The first path is the project library, the second Codex's working folder. The other two
    // bounds are left open here; the test of file changes further down fills them in.
    const CodexGrantBounds bounds{"/home/u/Mirel Library", "/home/u/.cache/mirel/work/p",
                                  std::nullopt, std::nullopt};
    // The limits are a parameter, so that one row can ask what happens when no library is known.
    const auto approval = [&](const char* method, const std::string& params,
                              const CodexGrantBounds& limits) {
        return CodexAppServerEventMapper::approval(method, json(params.c_str()), "mirel",
                                                   std::string("t"), std::string("u"), limits);
    };
    // The extra members are put in just before the closing brace, so the text must be empty or
    // begin with a comma. The base request is acceptable as it stands, which leaves the extra text
    // as the cause of a refusal.
    const auto command = [](const std::string& extra) {
        return R"({"kind":"command","threadId":"t","turnId":"u","itemId":"i","startedAtMs":1,
                   "environmentId":"local","approvalId":null,"command":"make","cwd":"/w",
                   "availableDecisions":["accept","acceptForSession","cancel"])" +
               extra + "}";
    };
    // Names the same path twice, in the write list and in the entries. The path goes into the JSON
    // unescaped, so it must hold no quotes or backslashes. The result begins with a comma, as
    // command() needs.
    const auto writing = [](const std::string& path) {
        return R"(,"additionalPermissions":{"fileSystem":{"write":[")" + path +
               R"("],"entries":[{"access":"write","path":{"type":"path","path":")" + path +
               R"("}}]}})";
    };
    const auto shown = approval("item/commandExecution/requestApproval",
                                command(writing("/home/u/build") +
                                        R"(,"networkApprovalContext":{"host":"example.com",
                                            "protocol":"https"},
                                            "proposedNetworkPolicyAmendments":null)"),
                                bounds);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->refusal);
    EXPECT_EQ(shown->command, "make");
    // Three grants were sent but two lines are expected: the path in the list and in the entries
    // is the same one. The network host joins the same text, and the null policy amendments count
    // as absent.
    EXPECT_EQ(shown->requestedPermissions,
              "write: /home/u/build\nnetwork host: example.com (https)");
    EXPECT_EQ(shown->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::cancel}));

    constexpr const char* kUnknown =
        "The request asks for something Mirel cannot show ({}), so "
        "Mirel refused it.";
    // Puts the field's name in place of the two characters {}, so unknown("cwd") gives "... cannot
    // show (cwd), so Mirel refused it."
    const auto unknown = [&](const char* field) {
        std::string text = kUnknown;
        text.replace(text.find("{}"), 2, field);
        return text;
    };
    // The argument is the whole line as the card would list it, with its access, such as "write:
    // /home/u", not the path alone.
    const auto library = [](const std::string& line) {
        return "The request asks for write access that reaches the project library (" + line +
               "); Mirel never grants that to Codex's shell, so it refused the request.";
    };
    // The name is printed when a row fails. The refusal is a plain string and not an optional,
    // since every row in this table has to be refused.
    struct Case {
        const char* name;
        const char* method;
        std::string params;
        CodexGrantBounds limits;
        std::string refusal;
    };
    const std::string package = "/home/u/Mirel Library/p.mirel/project.json";
    const std::string notShown =
        "The permissions asked for are not ones Mirel can show, so Mirel refused the request.";
    // More paths than the card shows whole, the network grant last: cut, it would be hidden.
    std::string manyReads;
    // Each path has 87 or 88 characters: 6 for /data/, 80 letters and one or two digits. The 60 of
    // them come to 5270 characters before any separators.
    for (int index = 0; index < 60; ++index) {
        manyReads += std::string(manyReads.empty() ? "" : ",") + "\"/data/" + std::string(80, 'a') +
                     std::to_string(index) + "\"";
    }
    // Write access is judged by what it can reach, not only by the path it names: /home/u is a
    // parent of the library, a special root covers the whole disk, and a glob counts by the folder
    // it spans. With no library known, even /home/u/build is refused, because nothing shows that
    // it lies outside. The path "/data\nwrite: nothing" would read as a second grant in the list,
    // so it is refused and not split.
    const Case cases[] = {
        {"a package file", "item/commandExecution/requestApproval", command(writing(package)),
         bounds, library("write: " + package)},
        {"a folder holding the library", "item/commandExecution/requestApproval",
         command(writing("/home/u")), bounds, library("write: /home/u")},
        {"the whole disk", "item/commandExecution/requestApproval",
         command(R"(,"additionalPermissions":{"fileSystem":{"entries":[{"access":"write",
                   "path":{"type":"special","value":{"kind":"root"}}}]}})"),
         bounds, library("write: root")},
        {"a glob over the library", "item/commandExecution/requestApproval",
         command(R"(,"additionalPermissions":{"fileSystem":{"entries":[{"access":"write",
                   "path":{"type":"glob_pattern","pattern":"/home/u/Mirel Library/**"}}]}})"),
         bounds, library("write: /home/u/Mirel Library/**")},
        {"no library known", "item/commandExecution/requestApproval",
         command(writing("/home/u/build")), CodexGrantBounds{}, library("write: /home/u/build")},
        {"an unknown field", "item/commandExecution/requestApproval",
         command(R"(,"sandboxPolicy":{"type":"dangerFullAccess"})"), bounds,
         unknown("sandboxPolicy")},
        {"input to a running command", "item/commandExecution/requestApproval",
         R"({"kind":"writeStdin","threadId":"t","turnId":"u","itemId":"i","command":"y"})", bounds,
         unknown("kind")},
        {"another environment", "item/commandExecution/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","environmentId":"remote","command":"y"})",
         bounds, unknown("environmentId")},
        {"a malformed network context", "item/commandExecution/requestApproval",
         command(R"(,"networkApprovalContext":{"host":"a","protocol":"ftp"})"), bounds,
         unknown("networkApprovalContext")},
        {"a root for later writes", "item/fileChange/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","grantRoot":"/home/u"})", bounds,
         unknown("grantRoot")},
        {"a folder on two lines", "item/commandExecution/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","command":"ls","cwd":"/w\n/x"})", bounds,
         unknown("cwd")},
        {"a path on two lines", "item/commandExecution/requestApproval",
         command(R"(,"additionalPermissions":{"fileSystem":{"read":["/data\nwrite: nothing"]}})"),
         bounds, notShown},
        {"a list too long to show whole", "item/commandExecution/requestApproval",
         command(R"(,"additionalPermissions":{"fileSystem":{"read":[)" + manyReads +
                 R"(]},"network":{"enabled":true}})"),
         bounds, notShown},
        {"a permission request of an unknown grammar", "item/permissions/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","cwd":"/w","permissions":
             {"network":{"enabled":null},"fileSystem":{"entries":[{"access":"write",
              "path":{"type":"path","path":"/w"}}],"unknownList":[]}}})",
         bounds, notShown},
        {"a permission request without permissions", "item/permissions/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","cwd":"/w","permissions":null})", bounds,
         unknown("permissions")},
        {"a permission request for another environment", "item/permissions/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","cwd":"/w","environmentId":"remote",
             "permissions":{"network":{"enabled":true}}})",
         bounds, unknown("environmentId")},
        {"a permission request for the library", "item/permissions/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","cwd":"/w","permissions":{"fileSystem":
             {"write":["/home/u/Mirel Library"]}}})",
         bounds, library("write: /home/u/Mirel Library")},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto mapped = approval(entry.method, entry.params, entry.limits);
        // A refused request still gives a value: it is what carries the sentence, and without it
        // nobody would learn why nothing was asked.
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->refusal, entry.refusal);
        // No answers are left on a refused request, so it cannot be accepted by way of its card.
        EXPECT_TRUE(mapped->availableDecisions.empty());
    }
    // Reading the library grants nothing to refuse.
    const auto reading = approval(
        "item/commandExecution/requestApproval",
        command(R"(,"additionalPermissions":{"fileSystem":{"read":["/home/u/Mirel Library"]}})"),
        bounds);
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->refusal);
    EXPECT_EQ(reading->requestedPermissions, "read: /home/u/Mirel Library");

    // A permission request lists each path once, and is granted for the turn only.
    const auto permissions = approval(
        "item/permissions/requestApproval",
        R"({"threadId":"t","turnId":"u","itemId":"i","cwd":"/w","startedAtMs":1,"permissions":
            {"fileSystem":{"read":["/data"],"write":["/home/u/build"],"entries":[
              {"access":"read","path":{"type":"path","path":"/data"}},
              {"access":"write","path":{"type":"path","path":"/home/u/build"}}]},
             "network":{"enabled":true}}})",
        bounds);
    ASSERT_TRUE(permissions);
    EXPECT_FALSE(permissions->refusal);
    EXPECT_EQ(permissions->requestedPermissions,
              "read: /data\nwrite: /home/u/build\nnetwork: enabled");
    // The request names no answers. For permissions the mapper offers accept and decline, where a
    // command above had accept and cancel.
    EXPECT_EQ(permissions->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::decline}));
}

// The reason is shown whole on every kind of card, as the command is: one over 4000 characters,
// or one that is not text, refuses the request in words instead of being cut or dropped.
TEST(CodexAppServerEventMapperTest, ApprovalsShowTheReasonWholeOrAreRefused) {
    const CodexGrantBounds bounds{"/home/u/Mirel Library", "/home/u/.cache/mirel/work/p",
                                  std::nullopt, std::nullopt};
    // Each text stops right after "reason": and is not yet valid JSON. The lambda in the loop adds
    // the value and the closing brace, so the reason has to be the last member.
    const std::pair<const char*, std::string> requests[] = {
        {"item/commandExecution/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","command":"make",
             "availableDecisions":["accept","cancel"],"reason":)"},
        {"item/fileChange/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i","changes":[{"path":"/p/a.txt"}],"reason":)"},
        {"item/permissions/requestApproval",
         R"({"threadId":"t","turnId":"u","itemId":"i",
             "permissions":{"network":{"enabled":true}},"reason":)"},
    };
    // Characters, not bytes, are counted: 4000 three-byte characters are shown whole.
    std::string atLimit;
    // The text takes up 12000 bytes, so a limit counted in bytes would refuse it.
    for (int index = 0; index < 4000; ++index) {
        atLimit += "\xE2\x82\xAC";
    }
    for (const auto& [method, opening] : requests) {
        // The reason is passed as JSON text, with its quotes, which lets a row send an array
        // instead of a string. The lambda captures names from a structured binding, which needs
        // C++20.
        const auto approval = [&](const std::string& reason) {
            return CodexAppServerEventMapper::approval(
                method, json((opening + reason + "}").c_str()), "mirel", std::string("t"),
                std::string("u"), bounds);
        };
        const auto whole = approval("\"" + atLimit + "\"");
        ASSERT_TRUE(whole) << method;
        EXPECT_FALSE(whole->refusal) << method;
        EXPECT_EQ(whole->summary, atLimit) << method;
        EXPECT_FALSE(whole->availableDecisions.empty()) << method;
        // The first reason has 4001 characters, one past the limit. The second is readable as JSON
        // but is no text. The two sentences differ, so the user learns whether the reason was too
        // long or could not be shown at all.
        const std::pair<std::string, const char*> refused[] = {
            {"\"" + atLimit + "x\"",
             "The request's reason is longer than 4000 characters, too long to show whole, so "
             "Mirel refused it."},
            {"[\"hidden\"]",
             "The request asks for something Mirel cannot show (reason), so Mirel refused it."},
        };
        for (const auto& [reason, sentence] : refused) {
            const auto mapped = approval(reason);
            ASSERT_TRUE(mapped) << method;
            EXPECT_EQ(mapped->refusal, sentence) << method;
            EXPECT_TRUE(mapped->availableDecisions.empty()) << method;
        }
    }
}

// A command's parsed actions are each shown, and the lasting rules Codex proposes with it (a
// prefix of commands to run without asking, network hosts always allowed or denied) are listed
// for the card to say they are not offered; Allow never chooses them. An action or a rule of
// another shape, or more than the card shows whole, refuses the request in words.
TEST(CodexAppServerEventMapperTest, ApprovalsShowParsedActionsAndProposedRulesOrAreRefused) {
    const CodexGrantBounds bounds{"/home/u/Mirel Library", "/home/u/.cache/mirel/work/p",
                                  std::nullopt, std::nullopt};
    // The extra text must be empty or begin with a comma, as it is placed before the closing
    // brace. The base request already offers an answer that would set a lasting rule, so each
    // accepted row also proves that this answer is left out.
    const auto approval = [&](const std::string& extra) {
        // The real CLI 0.177.3 under policy "untrusted" (measured): these members besides.
        const std::string params =
            R"({"kind":"command","threadId":"t","turnId":"u","itemId":"i","startedAtMs":1,
                "environmentId":"local","command":"/bin/bash -lc 'touch x.txt'","cwd":"/w",
                "availableDecisions":["accept",{"acceptWithExecpolicyAmendment":
                  {"execpolicy_amendment":["touch","x.txt"]}},"cancel"])" +
            extra + "}";
        return CodexAppServerEventMapper::approval("item/commandExecution/requestApproval",
                                                   json(params.c_str()), "mirel", std::string("t"),
                                                   std::string("u"), bounds);
    };
    using Actions = std::vector<RuntimeCommandAction>;
    using Rules = std::vector<std::string>;
    const auto unknown = [](const std::string& field) {
        return "The request asks for something Mirel cannot show (" + field +
               "), so Mirel refused it.";
    };
    const std::string tooManyActions =
        "The actions Codex read in the command are too many or too long to show whole, so Mirel "
        "refused the request.";
    const std::string tooManyRules =
        "The rules Codex proposes to keep are too many or too long to show whole, so Mirel "
        "refused the request.";
    // Builds a JSON list of equal elements: repeated("\"x\"", 3) gives ["x","x","x"], and a count
    // of 0 would give [].
    const auto repeated = [](const std::string& element, std::size_t count) {
        std::string list;
        for (std::size_t index = 0; index < count; ++index) {
            list += (index == 0 ? "" : ",") + element;
        }
        return "[" + list + "]";
    };
    // Half the bound and one byte more: at 128 KiB that is 65537 bytes. One such command fits, but
    // two make 131074, over 131072, so the row that uses it tests the sum over the actions and not
    // a single length.
    const std::string longCommand(kMaximumApprovalCommandBytes / 2 + 1, 'x');
    // An empty refusal means that the request must be shown; the actions and rules are then
    // compared. Rows with a refusal leave both lists empty, and the loop does not look at them.
    struct Case {
        const char* name;
        std::string extra;
        std::optional<std::string> refusal;
        Actions actions;
        Rules rules;
    };
    // An expected action lists type, command, name, path and query, in that order. Each type
    // allows its own members, which is why a path on an "unknown" action and a read without a path
    // are both refused. In a prefix rule each word gets its own quotes and inner quotes and
    // backslashes are escaped, so that ["a b"] and ["a","b"] look different. The zero-width space
    // is a JSON escape in the request and a C++ escape in the expected text; both give the same
    // character.
    const Case cases[] = {
        {"neither", "", std::nullopt, {}, {}},
        {"both null",
         R"(,"commandActions":null,"proposedExecpolicyAmendment":null,
            "proposedNetworkPolicyAmendments":null)",
         std::nullopt,
         {},
         {}},
        {"as the real CLI asks",
         R"(,"commandActions":[{"type":"unknown","command":"touch x.txt"}],
            "proposedExecpolicyAmendment":["touch","x.txt"])",
         std::nullopt,
         {{"unknown", "touch x.txt", std::nullopt, std::nullopt, std::nullopt}},
         {R"(commands starting: "touch" "x.txt")"}},
        {"every type of action",
         R"(,"commandActions":[
              {"type":"read","command":"cat a.txt","name":"a.txt","path":"/w/a.txt"},
              {"type":"listFiles","command":"ls","path":null},
              {"type":"listFiles","command":"ls src","path":"src"},
              {"type":"search","command":"rg -n x src","query":"x","path":"src"},
              {"type":"search","command":"rg","query":null,"path":null}])",
         std::nullopt,
         {{"read", "cat a.txt", std::string("a.txt"), std::string("/w/a.txt"), std::nullopt},
          {"listFiles", "ls", std::nullopt, std::nullopt, std::nullopt},
          {"listFiles", "ls src", std::nullopt, std::string("src"), std::nullopt},
          {"search", "rg -n x src", std::nullopt, std::string("src"), std::string("x")},
          {"search", "rg", std::nullopt, std::nullopt, std::nullopt}},
         {}},
        {"an action's invisible characters kept for the card to show",
         ","
         R"("commandActions":[{"type":"unknown","command":"ec\u200bho\n\n\nrm -rf ~"}])",
         std::nullopt,
         {{"unknown", "ec\u200bho\n\n\nrm -rf ~", std::nullopt, std::nullopt, std::nullopt}},
         {}},
        {"network rules and words that need quoting",
         R"(,"proposedExecpolicyAmendment":["sh","-c","echo \"a b\" \\"],
            "proposedNetworkPolicyAmendments":[{"host":"example.com","action":"allow"},
              {"host":"ads.example","action":"deny"}])",
         std::nullopt,
         {},
         {R"(commands starting: "sh" "-c" "echo \"a b\" \\")", "network allow: example.com",
          "network deny: ads.example"}},
        {"actions that are not a list",
         R"(,"commandActions":{"type":"unknown"})",
         unknown("commandActions"),
         {},
         {}},
        {"an action of another type",
         R"(,"commandActions":[{"type":"write","command":"w"}])",
         unknown("commandActions"),
         {},
         {}},
        {"an action with a member Mirel does not know",
         R"(,"commandActions":[{"type":"unknown","command":"x","path":"/w"}])",
         unknown("commandActions"),
         {},
         {}},
        {"a read without its path",
         R"(,"commandActions":[{"type":"read","command":"cat a","name":"a"}])",
         unknown("commandActions"),
         {},
         {}},
        {"an action without its command",
         R"(,"commandActions":[{"type":"unknown"}])",
         unknown("commandActions"),
         {},
         {}},
        {"a path on two lines",
         R"(,"commandActions":[{"type":"listFiles","command":"ls","path":"/w\nread: /etc"}])",
         unknown("commandActions"),
         {},
         {}},
        {"too many actions",
         ",\"commandActions\":" +
             repeated(R"({"type":"unknown","command":"x"})", kMaximumApprovalCommandActions + 1),
         tooManyActions,
         {},
         {}},
        {"actions too long together",
         ",\"commandActions\":" +
             repeated(R"({"type":"unknown","command":")" + longCommand + "\"}", 2),
         tooManyActions,
         {},
         {}},
        {"a prefix rule that is not a list",
         R"(,"proposedExecpolicyAmendment":"touch")",
         unknown("proposedExecpolicyAmendment"),
         {},
         {}},
        {"an empty prefix rule",
         R"(,"proposedExecpolicyAmendment":[])",
         unknown("proposedExecpolicyAmendment"),
         {},
         {}},
        {"a prefix rule of other values",
         R"(,"proposedExecpolicyAmendment":["touch",1])",
         unknown("proposedExecpolicyAmendment"),
         {},
         {}},
        {"a prefix rule of too many words",
         ",\"proposedExecpolicyAmendment\":" + repeated("\"x\"", 257),
         tooManyRules,
         {},
         {}},
        {"a network rule of another action",
         R"(,"proposedNetworkPolicyAmendments":[{"host":"a.example","action":"ask"}])",
         unknown("proposedNetworkPolicyAmendments"),
         {},
         {}},
        {"a network rule with a member Mirel does not know",
         R"(,"proposedNetworkPolicyAmendments":[{"host":"a.example","action":"allow",
            "port":443}])",
         unknown("proposedNetworkPolicyAmendments"),
         {},
         {}},
        {"a network rule's host on two lines",
         R"(,"proposedNetworkPolicyAmendments":[{"host":"a.example\nnetwork deny: b",
            "action":"allow"}])",
         unknown("proposedNetworkPolicyAmendments"),
         {},
         {}},
        {"too many network rules",
         ",\"proposedNetworkPolicyAmendments\":" +
             repeated(R"({"host":"a.example","action":"allow"})",
                      kMaximumApprovalProposedRules + 1),
         tooManyRules,
         {},
         {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto mapped = approval(entry.extra);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->refusal, entry.refusal);
        // After a refusal just the missing answers matter, so the row ends here.
        if (entry.refusal) {
            EXPECT_TRUE(mapped->availableDecisions.empty());
            continue;
        }
        EXPECT_EQ(mapped->commandActions, entry.actions);
        EXPECT_EQ(mapped->proposedRules, entry.rules);
        // The rule is never offered: Allow answers for this run only.
        EXPECT_EQ(mapped->availableDecisions,
                  (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::cancel}));
    }
}

// A file change lands where its path resolves: relative to Codex's working folder, through `..`
// and symbolic links in the part that exists. One into the project library or elsewhere in
// Mirel's data is refused, as is one that cannot be placed; the working folder itself is Codex's.
TEST(CodexAppServerEventMapperTest, FileChangesIntoTheLibraryOrMirelsDataAreRefused) {
    namespace fs = std::filesystem;
    // Holds everything the test creates. It has to be declared before the paths that are built
    // from it.
    const mirel::testing::TemporaryDirectory folder;
    const fs::path library = folder.path() / "Projects";
    const fs::path data = folder.path() / "Data";
    // The working folder lies four levels below Mirel's data folder. It is thus an exception
    // inside a closed area: notes.txt here is allowed, while its sibling folder "other" is
    // refused.
    const fs::path work = data / "Runtime" / "AgentWorkspaces" / "lib" / "project_a";
    fs::create_directories(library / "project_a.mirel");
    fs::create_directories(work);
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the hard link below is made; a hard link needs an existing target.
    std::ofstream(library / "project_a.mirel" / "project.json") << "{}";
    // "package" leads straight into the library and "up" to the folder above both library and
    // data, so a harmless relative path can end in either of them.
    fs::create_directory_symlink(library / "project_a.mirel", work / "package");
    fs::create_directory_symlink(folder.path(), work / "up");
    // The target does not exist, and a symbolic link can be made all the same. Writing through it
    // would create new.json inside the package, yet there is no file to resolve it to.
    fs::create_symlink(library / "project_a.mirel" / "new.json", work / "dangling");
    // A second name of the package's file: a change to it writes the library's file in place.
    fs::create_hard_link(library / "project_a.mirel" / "project.json", work / "linked.json");
    // All four bounds are set here: library, working folder, Mirel's data, and a runtime folder
    // outside the data folder that counts as Mirel's data too.
    const CodexGrantBounds bounds{library, work, data, folder.path() / "runtime"};

    // The enumerators library and data do not clash with the local paths of the same names,
    // because a scoped enum keeps its names to itself.
    enum class Outcome { allowed, library, data, unplaceable };
    // A file is absolute or relative to the working folder. Four steps up lead to the data folder,
    // so ../../../../Settings.json is Mirel's data; five lead to the folder that holds Projects.
    // In the row that begins with "missing" the first of six steps cancels that name, though no
    // such folder exists, and the other five reach the library.
    const struct {
        std::string file;
        Outcome outcome;
    } cases[] = {
        {(work / "notes.txt").string(), Outcome::allowed},
        {"notes/new/today.txt", Outcome::allowed},
        {(folder.path() / "elsewhere.txt").string(), Outcome::allowed},
        {(library / "project_a.mirel" / "project.json").string(), Outcome::library},
        {"package/project.json", Outcome::library},
        {"up/Projects/project_a.mirel/project.json", Outcome::library},
        {"../../../../../Projects/project_a.mirel/project.json", Outcome::library},
        {"missing/../../../../../../Projects/x.json", Outcome::library},
        {(library / "project_b.mirel" / "new" / "project.json").string(), Outcome::library},
        {folder.path().string(), Outcome::library},  // a parent of the library
        {"../../../../Settings.json", Outcome::data},
        {(data / "Runtime" / "AgentWorkspaces" / "lib" / "other" / "a.txt").string(),
         Outcome::data},
        {(folder.path() / "runtime" / "WorkspaceControl" / "r.json").string(), Outcome::data},
        {"dangling", Outcome::unplaceable},
        {"linked.json", Outcome::unplaceable},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file);
        // An allowed path goes first in each list, so a refusal has to come from the second one.
        // This shows that the check does not stop at the first file and that the sentence names
        // the file at fault.
        const auto refusal = CodexAppServerEventMapper::fileChangeRefusal(
            {(work / "fine.txt").string(), entry.file}, bounds);
        switch (entry.outcome) {
            case Outcome::allowed:
                // The refusal is dereferenced only when the expectation fails, and then there is
                // one to print.
                EXPECT_FALSE(refusal) << *refusal;
                break;
            case Outcome::library:
                EXPECT_EQ(refusal, "The change writes into the project library (" + entry.file +
                                       "); Codex changes a project only through Mirel's tools, so "
                                       "Mirel refused the change.");
                break;
            case Outcome::data:
                EXPECT_EQ(refusal, "The change writes into Mirel's own data (" + entry.file +
                                       "); Codex never changes that, so Mirel refused the change.");
                break;
            case Outcome::unplaceable:
                EXPECT_EQ(refusal, "Mirel cannot tell where the change writes (" + entry.file +
                                       "), so it refused the change.");
                break;
        }
    }
    // Without a known library nothing can be placed safely.
    EXPECT_TRUE(CodexAppServerEventMapper::fileChangeRefusal(
        {(work / "notes.txt").string()}, {std::nullopt, work, data, std::nullopt}));
}

// accepts() says whether a permission profile has a known form, and summary() gives the lines to
// show for it. The two can differ, as the profile with the network disabled shows.
TEST(CodexPermissionProfileValidatorTest, AcceptsOnlyTheKnownGrammar) {
    namespace Validator = CodexPermissionProfileValidator;
    EXPECT_EQ(Validator::summary(json(R"({"network":{"enabled":true}})")), "network: enabled");
    EXPECT_TRUE(Validator::accepts(json(R"({"network":{"enabled":false}})")));
    // The profile is well formed but asks for nothing, so there is no line to show. An empty
    // summary therefore does not mean that the profile was rejected.
    EXPECT_FALSE(Validator::summary(json(R"({"network":{"enabled":false}})")));
    // The plain lists come before the entries in the summary. A special path shows its kind and
    // then its subpath, so a grant for src does not look like one for the whole project.
    EXPECT_EQ(Validator::summary(json(R"({"fileSystem":{"read":["/a"],"entries":[{"access":"write",
              "path":{"type":"special","value":{"kind":"project_roots","subpath":"src"}}}]}})")),
              "read: /a\nwrite: project_roots: src");
    // An unknown member, a depth of 0 or 2.5, an empty path and an access called "execute" are all
    // rejected, as is a tmpdir that has a path beside its kind. One bad part rejects the profile
    // as a whole; nothing is skipped over.
    for (
        const char* rejected :
        {"{}", "[]", R"({"other":1})", R"({"fileSystem":{"globScanMaxDepth":0}})",
         R"({"fileSystem":{"globScanMaxDepth":2.5}})", R"({"fileSystem":{"read":[""]}})",
         R"({"fileSystem":{"entries":[{"access":"execute","path":{"type":"path","path":"/a"}}]}})",
         R"({"fileSystem":{"entries":[{"access":"read","path":{"type":"special","value":{"kind":"tmpdir","path":"/x"}}}]}})"}) {
        EXPECT_FALSE(Validator::accepts(json(rejected))) << rejected;
    }
    // A section that is null counts as absent, and the other one carries the profile. An empty
    // object has neither section and is rejected above.
    EXPECT_TRUE(Validator::accepts(json(R"({"fileSystem":null,"network":{"enabled":true}})")));
}

TEST(CodexAppServerCatalogMapperTest, MapsAccountsAndModelPages) {
    // An account object is enough to count as signed in, even when its type is a number and cannot
    // be read.
    EXPECT_EQ(CodexAppServerCatalogMapper::account(json(R"({"account":{"type":5}})")).status,
              AgentRuntimeAccountStatus::authenticated);
    // Without an account the answer depends on requiresOpenaiAuth: an explicit false means that no
    // sign-in is needed, while an empty reply is read as sign-in required. A reply that is no
    // object throws instead of giving a status.
    EXPECT_EQ(
        CodexAppServerCatalogMapper::account(json(R"({"account":null,"requiresOpenaiAuth":false})"))
            .status,
        AgentRuntimeAccountStatus::authenticationNotRequired);
    EXPECT_EQ(CodexAppServerCatalogMapper::account(json("{}")).status,
              AgentRuntimeAccountStatus::authenticationRequired);
    EXPECT_THROW(CodexAppServerCatalogMapper::account(json("[]")), ProjectConversationFailure);

    // Small faults are mended and do not cost the page: a missing display name falls back to the
    // model's name, and the modalities 5 and "" are dropped. The cursor holds a line break and is
    // discarded, so the list ends with this page.
    const auto page = CodexAppServerCatalogMapper::modelPage(json(
        R"({"data":[{"model":"m1","inputModalities":["text",5,"","image"]}],"nextCursor":"a\nb"})"));
    ASSERT_EQ(page.models.size(), 1u);
    EXPECT_EQ(page.models[0].displayName, "m1");
    EXPECT_EQ(page.models[0].inputModalities, (std::vector<std::string>{"text", "image"}));
    EXPECT_FALSE(page.nextCursor);
    // A model that says nothing about its modalities is taken to accept text and images.
    EXPECT_EQ(CodexAppServerCatalogMapper::modelPage(json(R"({"data":[{"model":"m"}]})"))
                  .models[0]
                  .inputModalities,
              (std::vector<std::string>{"text", "image"}));
    // An empty id is an error even though the model member could have served, and so are an effort
    // without content and data that is no list. One bad entry fails the whole page.
    for (const char* bad :
         {R"({"data":[{"id":"","model":"m"}]})",
          R"({"data":[{"id":"m","supportedReasoningEfforts":[{}]}]})", R"({"data":{}})"}) {
        EXPECT_THROW(CodexAppServerCatalogMapper::modelPage(json(bad)), ProjectConversationFailure)
            << bad;
    }
}

// Starts from a configuration that passes validate(), so that each row below fails for the one
// thing it changes.
TEST(CodexAppServerConfigurationTest, ValidatesLaunchRulesAndBuildsTheThreadConfig) {
    CodexAppServerConfiguration configuration;
    configuration.projectID = "project_a";
    configuration.codexExecutable = "/bin/sh";
    configuration.projectDirectory = "/tmp";
    // The members are set by position: 300 is the tool timeout, which comes back as
    // tool_timeout_sec below. A new member in the middle would shift the values after it.
    configuration.mcpServer = {"mirel", "/bin/sh", {"mcp"}, std::nullopt,
                               true,    15,        300,     CodexMCPApprovalMode::approve};
    configuration.clientVersion = "1.0";
    configuration.developerInstructions = codexDeveloperInstructions();
    EXPECT_NO_THROW(configuration.validate());
    const JSONValue config = configuration.threadConfig();
    // member() gives a pointer, dereferenced here without a check, so both levels have to be in
    // the config for the test to go on.
    const JSONValue& server = *member(*member(config, "mcp_servers"), "mirel");
    // No folder was set for the server, so the key is left out of the config instead of being sent
    // as null or as an empty string.
    EXPECT_FALSE(member(server, "cwd"));
    EXPECT_EQ(member(server, "tool_timeout_sec")->doubleValue(), 300.0);
    EXPECT_TRUE(member(server, "tool_timeout_sec")->isNumeric());

    struct Case {
        const char* name;
        std::function<void(CodexAppServerConfiguration&)> change;
        const char* message;
    };
    // /proc/self/status exists on Linux but cannot be executed, and /bin/sh exists but is no
    // folder, so both rows get past a mere check for existence. The limits are refused by 33
    // arguments, a timeout of 601, a line limit of 65535 bytes and instructions of 8193
    // characters. Rows may share a message, as one sentence covers several settings.
    const std::vector<Case> cases{
        {"relative path", [](auto& c) { c.codexExecutable = "bin/sh"; },
         "A Codex launch path is invalid."},
        {"not executable", [](auto& c) { c.codexExecutable = "/proc/self/status"; },
         "The configured Codex or Mirel MCP executable is unavailable."},
        {"workspace is a file", [](auto& c) { c.projectDirectory = "/bin/sh"; },
         "The Codex project workspace is unavailable."},
        {"server name with a dot", [](auto& c) { c.mcpServer.serverName = "mi.rel"; },
         "The Codex launch configuration is invalid."},
        {"33 arguments", [](auto& c) { c.mcpServer.arguments.assign(33, "a"); },
         "The Codex launch configuration is invalid."},
        {"tool timeout 601", [](auto& c) { c.mcpServer.toolTimeoutSeconds = 601; },
         "The Codex launch configuration is invalid."},
        {"line limit", [](auto& c) { c.maximumJSONLineBytes = 65535; },
         "The Codex launch configuration is invalid."},
        {"instructions", [](auto& c) { c.developerInstructions = std::string(8193, 'x'); },
         "The Codex launch configuration is invalid."},
    };
    for (const Case& testCase : cases) {
        // Each row changes a fresh copy; otherwise the first fault would stay and hide those that
        // follow.
        CodexAppServerConfiguration changed = configuration;
        testCase.change(changed);
        try {
            changed.validate();
            // Reached only when validate() returns without throwing. An exception of another type
            // is not caught below and fails the test as well.
            ADD_FAILURE() << testCase.name;
        } catch (const ProjectConversationFailure& failure) {
            EXPECT_EQ(failure.message, testCase.message) << testCase.name;
        }
    }
    // Letters, digits and the signs - . : _ are accepted. Refused are two characters alone, a
    // slash, a space, letters outside ASCII and 129 characters. The escape \xB3 ends where it does
    // because t is no hex digit; a letter from a to f in its place would be read as part of the
    // number.
    EXPECT_TRUE(CodexRuntimeHostPolicy::isValidLibraryID("lib-1.a:b_c"));
    for (const char* refused : {"ab", "lib/1", "lib 1", "bibli\xC3\xB3theque"}) {
        EXPECT_FALSE(CodexRuntimeHostPolicy::isValidLibraryID(refused)) << refused;
    }
    EXPECT_FALSE(CodexRuntimeHostPolicy::isValidLibraryID(std::string(129, 'a')));
}

TEST(CodexExecutableLocatorTest, PrefersNewestNvmAndPutsItsFolderFirst) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path home =
        fs::temp_directory_path() / ("mirel-locator-" + std::to_string(::getpid()));
    // Compared as text v9.11.2 would come last and win; compared as numbers v22.3.0 is the newest.
    // The folder .hidden also holds an executable codex but is no version, so it must not be
    // chosen.
    for (const char* version : {"v9.11.2", "v18.20.4", "v22.3.0", ".hidden"}) {
        fs::create_directories(home / ".nvm/versions/node" / version / "bin");
        // The stream creates a file without the right to execute, so the permissions are set
        // afterwards; that right is what makes it a program that can be found.
        std::ofstream(home / ".nvm/versions/node" / version / "bin/codex") << "#!/bin/sh\n";
        fs::permissions(home / ".nvm/versions/node" / version / "bin/codex", fs::perms::owner_all);
    }
    const auto found = CodexExecutableLocator::locateIfInstalled({}, home);
    ASSERT_TRUE(found);
    // The path ends in v22.3.0/bin/codex, so the version is the name of the folder two levels
    // above the file.
    EXPECT_EQ(found->parent_path().parent_path().filename(), "v22.3.0");
    fs::remove_all(home);

    // The folder of the executable moves to the front of PATH and its later mention is removed, so
    // it appears once. With no proxy given, an https_proxy that was inherited is taken out and not
    // passed on.
    const auto environment = CodexProcessLaunchEnvironment::prepare(
        {{"PATH", "/usr/bin:/opt/homebrew/bin:/bin"}, {"https_proxy", "http://old:1"}},
        "/opt/homebrew/bin/codex", std::nullopt);
    EXPECT_EQ(environment.at("PATH"), "/opt/homebrew/bin:/usr/bin:/bin");
    EXPECT_FALSE(environment.count("https_proxy"));
    // Without a PATH to start from, the program's folder is followed by the usual system folders.
    EXPECT_EQ(CodexProcessLaunchEnvironment::prepare({}, "/x/codex", std::nullopt).at("PATH"),
              "/x:/usr/bin:/bin:/usr/sbin:/sbin");
    // The folder /x:y contains the sign that separates PATH entries and would be read as /x and y.
    // It is left out, and PATH stays as it was.
    EXPECT_EQ(CodexProcessLaunchEnvironment::prepare({{"PATH", "/a"}}, "/x:y/codex", std::nullopt)
                  .at("PATH"),
              "/a");
}

}  // namespace
}  // namespace mirel::runtimehost::codexmappingtest
