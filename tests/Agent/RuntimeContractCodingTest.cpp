/*
 * Checks the contract between the app and its runtime host at three points: the JSON coding of
 * requests and responses, the bounds on the values they carry, and the proxy environment. The
 * builders at the top supply densely filled records, which the first test encodes, decodes and
 * encodes again. A round trip cannot notice a key renamed on both sides, so the next test pins
 * literal JSON, and another feeds in malformed text that must raise JSONDecodingFailure. The
 * bounds tests work at the edges of each limit and expect ProjectConversationFailure instead. The
 * last test covers how desktop settings and environment variables combine into one set of proxies.
 */
#include <gtest/gtest.h>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::agent {
namespace {

using scene::JSONDecodingFailure;

// Dereferences the parse result unchecked, so pass only literals that are valid ISO 8601.
RuntimeDate date(const char* text) {
    return *support::parseISO8601(text);
}

// Fills optional fields that a real event would rarely carry together, so that the round trip
// exercises their coding. A new optional field is covered only once it is set here.
ProjectConversationEvent fullEvent() {
    ProjectConversationEvent event;
    event.id = "runtime_event_1";
    // This is 2^53 + 1, the first integer a double cannot hold. A coder that went through double
    // would return 9007199254740992 and fail the comparison.
    event.sequence = 9007199254740993ULL;  // above 2^53
    event.projectID = "project_alpha";
    event.runtimeThreadID = "thread_1";
    event.runtimeTurnID = "turn_1";
    event.itemID = "item_1";
    event.kind = ProjectConversationEventKind::toolCompleted;
    event.createdAt = date("2025-03-01T08:15:30Z");
    event.text = "text";
    ProjectConversationToolSummary tool;
    tool.id = "item_1";
    tool.turnID = "turn_1";
    tool.kind = ProjectConversationToolKind::mcp;
    tool.serverName = "mirel";
    tool.toolName = "mirel.preview.render";
    tool.state = ProjectConversationToolState::completed;
    tool.startedAt = event.createdAt;
    tool.completedAt = event.createdAt;
    tool.durationMilliseconds = 1500;
    // Each artifact has a different kind and a different source type. The image has a size but no
    // duration, and the video the reverse. The audio's duration of 0.0 must survive as a present
    // value and not be taken for an absent one.
    tool.artifacts = std::vector<ProjectConversationArtifact>{
        {"a1", ProjectConversationArtifactKind::image, "Preview 1", "image/png", 640, 360,
         std::nullopt, ArtifactPreviewFrameSource{"req-1", 0}},
        {"a2", ProjectConversationArtifactKind::video, "Rendered video", std::nullopt, std::nullopt,
         std::nullopt, 2.5, ArtifactRenderOutputSource{"job_1", "movie"}},
        {"a3", ProjectConversationArtifactKind::audio, "Song", std::nullopt, std::nullopt,
         std::nullopt, 0.0, ArtifactBundledAudioSource{"song"}}};
    event.tool = tool;
    // Mixes a choice question with command, file and network details in one prompt. Only the
    // coding is under test, so the combination need not be one that a runtime would send.
    event.approval = RuntimeApprovalPrompt{
        "runtime_approval_1",
        RuntimeApprovalKind::choice,
        "item_1",
        std::string("mirel.scene"),
        "Device",
        std::nullopt,
        {RuntimeApprovalDecision::cancel},
        {{"device", "Device", "Which?", {{"option_0", "Phone", ""}}, 1, 1, true, false}},
        std::string("ls -la"),
        std::string("/home/user/work"),
        {"notes.txt"},
        std::string("network access"),
        {{"read", "cat notes.txt", std::string("notes.txt"),
          std::string("/home/user/work/notes.txt"), std::nullopt},
         {"search", "rg x", std::nullopt, std::nullopt, std::string("x")}},
        {"network allow: example.com"}};
    event.turnState = ProjectConversationTurnState::awaitingApproval;
    // The two flags differ, so a coder that swapped them on one side only would fail the round
    // trip.
    event.failure = ProjectConversationFailure(ProjectConversationFailure::Code::runtimeFailed,
                                               "Failed.", true, false, "Retry.");
    return event;
}

// A command type takes part in the round trip only through an entry here, so add one along with
// each new command.
std::vector<MirelRuntimeHostCommand> everyCommand() {
    // The gap at HTTPS sits between two set fields, so the coder has to keep an absent value in
    // its own place.
    const CodexProcessProxyEnvironment proxy{"http://proxy:8080", std::nullopt,
                                             "socks5://proxy:1080", "localhost"};
    // The event poll uses 18446744073709551615, the largest 64-bit unsigned value, which neither a
    // signed integer nor a double can carry exactly.
    return {
        RuntimeInspectInstallationRequest{},
        LocalCodexProviderCatalogProbeRequest{{"1.2", proxy}, true},
        MirelRuntimeBootstrap{"managed-default", "project_alpha", "file:///lib/",
                              "file:///lib/project_alpha.mirel/", "file:///app/libexec/mirel",
                              "1.2", proxy, std::string("file:///run/WorkspaceControl/x/")},
        RuntimeAccountReadRequest{"project_alpha", true},
        RuntimeModelListRequest{"project_alpha", std::string("cursor"), 50, true},
        RuntimeTurnStartRequest{"project_alpha",
                                "req-1",
                                std::string("thread_1"),
                                "Hi",
                                {{"data:image/jpeg;base64,AA=="}},
                                std::string("gpt"),
                                std::string("low")},
        RuntimeTurnSteerRequest{"project_alpha", "req-2", "thread_1", "turn_1", "More"},
        RuntimeTurnInterruptRequest{"project_alpha", "req-3", "thread_1", "turn_1"},
        RuntimeApprovalResponseRequest{
            "project_alpha",
            "req-4",
            "runtime_approval_1",
            {std::vector<ConversationChoiceResponse>{{"device", {"option_0"}, std::string("x")}}}},
        MirelRuntimeEventPoll{"project_alpha", 18446744073709551615ULL, 128},
        RuntimeShutdownRequest{"project_alpha"},
    };
}

std::vector<MirelRuntimeHostPayload> everyPayload() {
    // One reasoning effort has a description and the other has none, so both forms pass through
    // the nested list.
    const AgentRuntimeModel model{"gpt",
                                  "GPT",
                                  false,
                                  true,
                                  std::string("low"),
                                  {{"low", std::string("Fast")}, {"high", std::nullopt}},
                                  {"text"}};
    const AgentRuntimeAccount account{AgentRuntimeID::codex,
                                      AgentRuntimeAccountStatus::authenticated,
                                      std::string("chatgpt"), std::nullopt};
    // The event batch wraps fullEvent(), which is how the event, its tool summary, its approval
    // and its failure reach the round trip.
    return {
        LocalCodexInstallationStatus::notInstalled,
        LocalCodexProviderCatalog{account, {model}},
        RuntimeConnectResult{"project_alpha", AgentRuntimeID::codex, kRuntimeProtocolVersion},
        account,
        RuntimeModelListResult{"project_alpha", AgentRuntimeID::codex, {model}, std::nullopt},
        RuntimeTurnStartResult{"project_alpha", "req-1", AgentRuntimeID::codex, "thread_1",
                               "turn_1", date("2025-03-01T08:15:30Z")},
        RuntimeTurnSteerResult{"project_alpha", "req-2", "turn_1", true},
        RuntimeTurnInterruptResult{"project_alpha", "req-3", "turn_1", false},
        RuntimeApprovalResponseResult{"project_alpha", "req-4", "runtime_approval_1", true, 2},
        MirelRuntimeEventBatch{"project_alpha", {fullEvent()}, 9007199254740993ULL},
        RuntimeAcknowledgement{},
    };
}

TEST(RuntimeContractCodingTest, EveryCommandAndPayloadRoundTripsByteForByte) {
    for (const auto& command : everyCommand()) {
        const MirelRuntimeHostRequest request{"runtime_request_1", command};
        const std::string text = encodeRuntimeRecord(request);
        const auto decoded = decodeRuntimeRecordText<MirelRuntimeHostRequest>(text);
        // Equality shows that no compared field was lost. The second encoding below adds that the
        // text is stable, so key order and number format cannot vary between runs over the same
        // value.
        EXPECT_EQ(decoded, request) << text;
        EXPECT_EQ(encodeRuntimeRecord(decoded), text);
    }
    for (const auto& payload : everyPayload()) {
        // The last member is the failure, left empty because a payload is present.
        const MirelRuntimeHostResponse response{"runtime_request_1", payload, std::nullopt};
        const std::string text = encodeRuntimeRecord(response);
        const auto decoded = decodeRuntimeRecordText<MirelRuntimeHostResponse>(text);
        EXPECT_EQ(decoded, response) << text;
        EXPECT_EQ(encodeRuntimeRecord(decoded), text);
    }
}

// The literals fix several rules: keys come out in alphabetical order, absent optionals are left
// out instead of written as null, and a command or payload is an object whose single key names the
// case. A case without fields still gets an empty object, and a decision is wrapped under "_0"
// while shutdown holds its fields directly.
TEST(RuntimeContractCodingTest, WireFormsFollowTheCodingRules) {
    struct Case {
        std::string encoded;
        std::string expected;
    };
    // Commands and payloads are wrapped in their variant type before encoding, since it is the
    // variant that contributes the case key around the record.
    const std::vector<Case> cases{
        {encodeRuntimeRecord(MirelRuntimeHostCommand{RuntimeInspectInstallationRequest{}}),
         R"({"inspectLocalCodexInstallation":{}})"},
        {encodeRuntimeRecord(MirelRuntimeHostCommand{RuntimeShutdownRequest{"project_a"}}),
         R"({"shutdown":{"projectID":"project_a"}})"},
        {encodeRuntimeRecord(MirelRuntimeHostPayload{RuntimeAcknowledgement{}}),
         R"({"acknowledgement":{}})"},
        {encodeRuntimeRecord(RuntimeApprovalResponse{RuntimeApprovalDecision::accept}),
         R"({"decision":{"_0":"accept"}})"},
        {encodeRuntimeRecord(AgentRuntimeAccount{}),
         R"({"runtimeID":"codex","status":"authentication_required"})"},
        {encodeRuntimeRecord(AgentRuntimeReasoningEffort{"low", std::nullopt}), R"({"id":"low"})"},
        {encodeRuntimeRecord(ProjectConversationFailure(ProjectConversationFailure::Code::cancelled,
                                                        "m", true, true)),
         R"({"code":"cancelled","message":"m","projectUnchanged":true,"retryable":true})"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.encoded, testCase.expected);
    }
    // Only the six required keys of a bare event; whole-second dates.
    ProjectConversationEvent bare;
    // Kind, runtimeID and sequence are not set here, yet they appear in the expected text with
    // their default values, because required keys are written even when nobody assigned them.
    bare.id = "e";
    bare.projectID = "project_a";
    // The extra 700 milliseconds must be cut off, not rounded: the expected text says 08:15:30Z,
    // where rounding would give 08:15:31Z.
    bare.createdAt = date("2025-03-01T08:15:30Z") + std::chrono::milliseconds(700);
    EXPECT_EQ(
        encodeRuntimeRecord(bare),
        R"({"createdAt":"2025-03-01T08:15:30Z","id":"e","kind":"warning","projectID":"project_a","runtimeID":"codex","sequence":0})");
}

TEST(RuntimeContractCodingTest, MalformedRecordsFailToDecode) {
    // The first three show that even a command without fields needs an object as its value. Others
    // name two known commands at once, no known command, or leave out a required field or the
    // request id. Sequences of -1 and 1.5 are refused instead of being converted, and an approval
    // response may hold a decision or choices but not both.
    const std::vector<std::string> malformed{
        R"({"id":"r","command":{"inspectLocalCodexInstallation":null}})",
        R"({"id":"r","command":{"inspectLocalCodexInstallation":true}})",
        R"({"id":"r","command":{"inspectLocalCodexInstallation":"x"}})",
        R"({"id":"r","command":{"connect":{},"pollEvents":{}}})",
        R"({"id":"r","command":{"unknown":{}}})",
        R"({"id":"r","command":{"shutdown":{}}})",
        R"({"id":"r","command":{"connect":{}}})",
        R"({"id":"r","command":{"pollEvents":{"_0":{"projectID":"p","afterSequence":-1,"limit":1}}}})",
        R"({"id":"r","command":{"pollEvents":{"_0":{"projectID":"p","afterSequence":1.5,"limit":1}}}})",
        R"({"command":{"inspectLocalCodexInstallation":{}}})",
        R"({"id":"r","command":{"respondToApproval":{"_0":{"projectID":"p","requestID":"q","approvalID":"a","response":{"decision":{"_0":"maybe"}}}}}})",
        R"({"id":"r","command":{"respondToApproval":{"_0":{"projectID":"p","requestID":"q","approvalID":"a","response":{"decision":{"_0":"accept"},"choices":{"_0":[]}}}}}})",
    };
    for (const std::string& text : malformed) {
        EXPECT_THROW(decodeRuntimeRecordText<MirelRuntimeHostRequest>(text), JSONDecodingFailure)
            << text;
    }
    // Unknown keys beside one case key do not count; a null optional reads as absent.
    const auto request = decodeRuntimeRecordText<MirelRuntimeHostRequest>(
        R"({"id":"r","extra":1,"command":{"other":{},"shutdown":{"projectID":"project_a"}}})");
    // "other" is not a known case, so it is skipped and shutdown remains the only candidate. The
    // same object with two known keys would be refused, as in the list above.
    EXPECT_EQ(std::get<RuntimeShutdownRequest>(request.command).projectID, "project_a");
    const auto account = decodeRuntimeRecordText<AgentRuntimeAccount>(
        R"({"runtimeID":"codex","status":"authenticated","planType":null})");
    EXPECT_FALSE(account.planType);
    // Enumeration values match by exact case, so "Codex" is not accepted for "codex".
    EXPECT_THROW(decodeRuntimeRecordText<AgentRuntimeAccount>(
                     R"({"runtimeID":"Codex","status":"authenticated"})"),
                 JSONDecodingFailure);
    // An unknown failure code makes the whole response undecodable; it is not mapped to some
    // general code.
    EXPECT_THROW(
        decodeRuntimeRecordText<MirelRuntimeHostResponse>(
            R"({"id":"r","failure":{"code":"nope","message":"m","retryable":true,"projectUnchanged":true}})"),
        JSONDecodingFailure);
}

TEST(ConversationBoundsTest, IdentifiersAndTokens) {
    using namespace ProjectConversationBounds;
    using Code = ProjectConversationFailure::Code;
    // The prefix alone is not an identifier; at least one character has to follow it.
    EXPECT_THROW(validateProjectID("project_"), ProjectConversationFailure);
    EXPECT_NO_THROW(validateProjectID("project_a"));
    // The prefix has 8 characters, so 172 more make 180, the longest accepted length. The next
    // line goes to 181.
    EXPECT_NO_THROW(validateProjectID("project_" + std::string(172, 'a')));
    EXPECT_THROW(validateProjectID("project_" + std::string(173, 'a')), ProjectConversationFailure);
    EXPECT_THROW(validateProjectID("project_a..b"), ProjectConversationFailure);
    // The two bytes form one non-ASCII UTF-8 character. Project IDs refuse it, while request IDs
    // accept the same character further down, so the two checks cannot share one character set.
    EXPECT_THROW(validateProjectID("project_\xC3\xA9"), ProjectConversationFailure);
    // 160 is the longest accepted request ID, and 161 fails.
    EXPECT_NO_THROW(validateRequestID(std::string(160, 'r')));
    EXPECT_THROW(validateRequestID(std::string(161, 'r')), ProjectConversationFailure);
    EXPECT_NO_THROW(validateRequestID("\xC3\xA9-1._"));
    EXPECT_THROW(validateRequestID("a b"), ProjectConversationFailure);
    EXPECT_THROW(validateRuntimeToken("a\tb", Code::runtimeProtocolError),
                 ProjectConversationFailure);
    // A control character counts at the very end as well, so the check must not stop short of a
    // trailing newline.
    EXPECT_THROW(validateRuntimeToken("ab\n", Code::runtimeProtocolError),
                 ProjectConversationFailure);
    EXPECT_NO_THROW(validateRuntimeToken(std::string(256, 't'), Code::runtimeProtocolError));
    // 20,000 characters of 8 bytes each pass the character limit but not the byte limit.
    std::string emoji;
    // Each round appends two four-byte UTF-8 sequences, which gives 160,000 bytes in all.
    for (int index = 0; index < 20000; ++index) {
        emoji += "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD";
    }
    EXPECT_THROW(validateMessage(emoji), ProjectConversationFailure);
}

TEST(ConversationBoundsTest, TurnInputAndApprovalAnswers) {
    using namespace ProjectConversationBounds;
    const std::string prefix = "data:image/jpeg;base64,";
    // The prefix is subtracted so that the complete data URL is exactly 2,097,152 bytes, or 2 MiB.
    // The limit therefore applies to the whole URL and not just to the encoded part.
    const RuntimeConversationImageInput twoMegabytes{prefix +
                                                     std::string(2097152 - prefix.size(), 'A')};
    std::vector<RuntimeConversationImageInput> eight(8, twoMegabytes);
    // Eight images of 2 MiB, 16 MiB together, are still accepted, and the text may be empty
    // because images are present.
    EXPECT_NO_THROW(validateRuntimeTurnInput("", eight));
    // One more character takes this image past 2 MiB and the total past 16 MiB, so the failure
    // below does not tell which of the two limits was hit.
    eight.back().dataURL += "A";
    EXPECT_THROW(validateRuntimeTurnInput("", eight), ProjectConversationFailure);
    // The image is tiny, so it is the PNG media type that gets it refused.
    EXPECT_THROW(validateRuntimeTurnInput("", {{"data:image/png;base64,AA=="}}),
                 ProjectConversationFailure);
    // Text made only of spaces counts as empty, and with no image there is nothing to send.
    EXPECT_THROW(validateRuntimeTurnInput("  ", {}), ProjectConversationFailure);
    EXPECT_NO_THROW(validateRuntimeTurnInput("", {twoMegabytes}));

    EXPECT_NO_THROW(validateApprovalResponse({RuntimeApprovalDecision::cancel}));
    // Choosing the answers form requires at least one answer; an empty list is not a way to
    // decline. That is what the cancel decision above is for.
    EXPECT_THROW(validateApprovalResponse({std::vector<ConversationChoiceResponse>{}}),
                 ProjectConversationFailure);
    // The same option may not be picked twice within one answer.
    EXPECT_THROW(validateApprovalResponse(
                     {std::vector<ConversationChoiceResponse>{{"q", {"a", "a"}, std::nullopt}}}),
                 ProjectConversationFailure);
    // A free-text reply that is present but empty does not make up for having no selected option.
    EXPECT_THROW(validateApprovalResponse(
                     {std::vector<ConversationChoiceResponse>{{"q", {}, std::string()}}}),
                 ProjectConversationFailure);

    RuntimeModelListRequest page{"project_a", std::nullopt, 100, false};
    EXPECT_NO_THROW(validateModelList(page));
    // 100 passed above, so it is the inclusive upper limit. These two values lie just outside, at
    // zero and one past the top.
    for (const std::int64_t limit : {0, 101}) {
        page.limit = limit;
        EXPECT_THROW(validateModelList(page), ProjectConversationFailure);
    }
}

TEST(CodexProxyEnvironmentTest, ResolverPrefersTheDesktopAndFallsBackToTheEnvironment) {
    // Builds a fresh resolver for each call from fixed settings and a fixed environment, so no
    // check depends on the one before it.
    const auto resolve = [](SystemProxySettings settings, ProcessEnvironment environment) {
        return CodexProcessProxyEnvironmentResolver([settings] { return settings; },
                                                    [environment] { return environment; })
            .current();
    };
    SystemProxySettings http;
    http.http = {true, std::string("  proxy.local "), 3128};
    // Only the first entry survives: it is trimmed to a.local, the empty one is dropped, and
    // "b\tc" is dropped because of the tab inside it.
    http.exceptions = std::vector<std::string>{" a.local ", "", "b\tc"};
    const auto fromDesktop = resolve(http, {{"HTTPS_PROXY", "http://env:1"}});
    EXPECT_EQ(fromDesktop.httpProxy, "http://proxy.local:3128");
    // Once the desktop supplies a proxy, the environment is ignored as a whole. HTTPS_PROXY is set
    // but does not fill the gap the desktop left.
    EXPECT_FALSE(fromDesktop.httpsProxy);
    EXPECT_EQ(fromDesktop.noProxy, "a.local");

    const auto fromEnvironment = resolve({}, {{"HTTP_PROXY", "http://user@proxy:1"},
                                              {"http_proxy", "http://proxy:2"},
                                              {"no_proxy", "x"}});
    // With both spellings set, the lower-case variable wins over the upper-case one.
    EXPECT_EQ(fromEnvironment.httpProxy, "http://proxy:2");
    EXPECT_EQ(fromEnvironment.noProxy, "x");

    SystemProxySettings broken;
    // Enabled with a host but no port, and the environment passed below is empty, so there is
    // nothing to fall back on and the resolver has to throw.
    broken.http = {true, std::string("proxy"), std::nullopt};
    // Uses try and catch instead of EXPECT_THROW so that the exact message and suggested action
    // can be checked. FAIL() leaves the test at once if nothing is thrown.
    try {
        resolve(broken, {});
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "Mirel could not read the configured system network proxy.");
        EXPECT_EQ(failure.suggestedAction, "Review the system network proxy settings and retry.");
    }

    const CodexProcessProxyEnvironment onlyHTTPS{std::nullopt, std::string("http://p:1"),
                                                 std::nullopt, std::nullopt};
    // Merging replaces the inherited proxy variables as a set. The old https_proxy is overwritten
    // and the value is written under both spellings, ALL_PROXY disappears because this object has
    // no value for it, and PATH passes through untouched.
    const auto merged =
        onlyHTTPS.merging({{"https_proxy", "old"}, {"ALL_PROXY", "old"}, {"PATH", "/bin"}});
    EXPECT_EQ(merged,
              (ProcessEnvironment{
                  {"HTTPS_PROXY", "http://p:1"}, {"PATH", "/bin"}, {"https_proxy", "http://p:1"}}));
    CodexProcessProxyEnvironment ftp;
    // Assigning the field checks nothing. The ftp scheme is refused only when validate() runs.
    ftp.httpProxy = "ftp://p";
    EXPECT_THROW(ftp.validate(), ProjectConversationFailure);
}

}  // namespace
}  // namespace mirel::agent
