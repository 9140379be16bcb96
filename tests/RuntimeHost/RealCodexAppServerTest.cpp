#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/RuntimeHost/CodexAppServerEventMapper.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"
#include "TestSupport/TestSupport.h"

namespace mirel::agent {
namespace {

// The real `codex app-server` from npm, through our host, offline: start-up, the account and the
// model catalog, in a project session and in the provider check.
TEST(RealCodexAppServerTest, StartsAndAnswersAccountAndModelsThroughTheHost) {
    if (!std::filesystem::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP()
            << "The Codex CLI from npm is not installed (scripts/bootstrap could not reach npm).";
    }
    testing::RuntimeHostTestEnvironment environment;
    environment.useCodexExecutable(MIREL_NPM_CODEX);
    environment.addProject("project_real");
    auto client = environment.makeClient();

    const auto installation = client->perform(RuntimeInspectInstallationRequest{});
    EXPECT_EQ(std::get<LocalCodexInstallationStatus>(installation),
              LocalCodexInstallationStatus::installed);

    const auto connected = client->perform(environment.bootstrap("project_real"));
    EXPECT_EQ(std::get<RuntimeConnectResult>(connected).projectID, "project_real");
    const auto account = std::get<AgentRuntimeAccount>(
        client->perform(RuntimeAccountReadRequest{"project_real", false}));
    EXPECT_EQ(account.runtimeID, AgentRuntimeID::codex);
    const auto models = std::get<RuntimeModelListResult>(
        client->perform(RuntimeModelListRequest{"project_real", std::nullopt, 100, false}));
    ASSERT_FALSE(models.models.empty());
    EXPECT_FALSE(models.models.front().id.empty());
    client->perform(RuntimeShutdownRequest{"project_real"});

    const auto catalog = std::get<LocalCodexProviderCatalog>(client->perform(
        LocalCodexProviderCatalogProbeRequest{{"0.1.0", CodexProcessProxyEnvironment{}}, false}));
    if (catalog.account.status == AgentRuntimeAccountStatus::authenticationRequired) {
        EXPECT_TRUE(catalog.models.empty());
    } else {
        EXPECT_FALSE(catalog.models.empty());
    }
}

using RealSchemaNames = std::set<std::string>;

// Every string of every "enum" in `value`, however deep (what a `$ref` names is not followed).
void realSchemaEnumStrings(const scene::JSONValue& value, RealSchemaNames& names) {
    if (const auto* array = value.array()) {
        for (const auto& item : *array) {
            realSchemaEnumStrings(item, names);
        }
    }
    const auto* object = value.object();
    if (object == nullptr) {
        return;
    }
    for (const auto& [key, member] : *object) {
        if (key == "enum" && member.array()) {
            for (const auto& item : *member.array()) {
                if (item.string()) {
                    names.insert(*item.string());
                }
            }
        } else {
            realSchemaEnumStrings(member, names);
        }
    }
}

RealSchemaNames realSchemaEnums(const scene::JSONValue& value) {
    RealSchemaNames names;
    realSchemaEnumStrings(value, names);
    return names;
}

// The names of an object schema's properties, or of the properties of each of its variants.
RealSchemaNames realSchemaProperties(const scene::JSONValue& schema) {
    RealSchemaNames names;
    const auto collect = [&](const scene::JSONValue& variant) {
        const auto* object = variant.object();
        const auto* properties = object ? object->find("properties") : nullptr;
        if (properties && properties->object()) {
            for (const auto& [key, member] : *properties->object()) {
                names.insert(key);
            }
        }
    };
    collect(schema);
    if (const auto* variants = schema.object() ? schema.object()->find("oneOf") : nullptr) {
        for (const auto& variant : *variants->array()) {
            collect(variant);
        }
    }
    return names;
}

// The approval requests the real CLI sends and the answers it takes, as its own protocol schema
// states them (generated offline, no login): the fields and values the mapper and the test double
// know. A CLI that asks with another shape fails here before a person sees its card.
TEST(RealCodexAppServerTest, ApprovalShapesAreTheOnesMirelKnows) {
    if (!std::filesystem::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP()
            << "The Codex CLI from npm is not installed (scripts/bootstrap could not reach npm).";
    }
    const mirel::testing::TemporaryDirectory folder;
    const auto out = folder.path() / "schema";
    std::filesystem::create_directories(folder.path() / "home");
    const std::string command = "CODEX_HOME='" + (folder.path() / "home").string() + "' '" +
                                std::string(MIREL_NPM_CODEX) +
                                "' app-server generate-json-schema --experimental --out '" +
                                out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto schema = [&](const char* name) {
        std::ifstream file(out / (std::string(name) + ".json"));
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        return scene::LosslessJSONValueCodec::decode(text);
    };
    const auto definition = [](const scene::JSONValue& document, const char* name) {
        const auto* found = document.object()->find("definitions")->object()->find(name);
        return found ? *found : scene::JSONValue();
    };
    const auto commandRequest = schema("CommandExecutionRequestApprovalParams");
    EXPECT_EQ(realSchemaProperties(commandRequest),
              (RealSchemaNames{"kind", "threadId", "turnId", "itemId", "startedAtMs", "approvalId",
                               "environmentId", "reason", "command", "cwd", "commandActions",
                               "availableDecisions", "proposedExecpolicyAmendment",
                               "proposedNetworkPolicyAmendments", "additionalPermissions",
                               "networkApprovalContext"}));
    EXPECT_EQ(realSchemaEnums(definition(commandRequest, "CommandExecutionApprovalKind")),
              (RealSchemaNames{"command", "writeStdin", "humanCommand"}));
    const auto decisions = definition(commandRequest, "CommandExecutionApprovalDecision");
    EXPECT_EQ(realSchemaEnums(decisions),
              (RealSchemaNames{"accept", "acceptForSession", "decline", "cancel"}));
    EXPECT_EQ(realSchemaProperties(decisions),
              (RealSchemaNames{"acceptWithExecpolicyAmendment", "applyNetworkPolicyAmendment"}));
    // The parsed actions and the proposed rules the card shows.
    const auto actions = definition(commandRequest, "CommandAction");
    EXPECT_EQ(realSchemaEnums(actions),
              (RealSchemaNames{"read", "listFiles", "search", "unknown"}));
    EXPECT_EQ(realSchemaProperties(actions),
              (RealSchemaNames{"type", "command", "name", "path", "query"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "NetworkPolicyAmendment")),
              (RealSchemaNames{"host", "action"}));
    EXPECT_EQ(realSchemaEnums(definition(commandRequest, "NetworkPolicyRuleAction")),
              (RealSchemaNames{"allow", "deny"}));
    const auto* properties = commandRequest.object()->find("properties")->object();
    const auto* prefix = properties->find("proposedExecpolicyAmendment");
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(*prefix->object()->find("items")->object()->find("type")->string(), "string");
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "NetworkApprovalContext")),
              (RealSchemaNames{"host", "protocol"}));
    EXPECT_EQ(realSchemaEnums(definition(commandRequest, "NetworkApprovalProtocol")),
              (RealSchemaNames{"http", "https", "socks5Tcp", "socks5Udp"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "AdditionalPermissionProfile")),
              (RealSchemaNames{"fileSystem", "network"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "AdditionalNetworkPermissions")),
              (RealSchemaNames{"enabled"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "AdditionalFileSystemPermissions")),
              (RealSchemaNames{"read", "write", "globScanMaxDepth", "entries"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "FileSystemSandboxEntry")),
              (RealSchemaNames{"access", "path"}));
    EXPECT_EQ(realSchemaEnums(definition(commandRequest, "FileSystemAccessMode")),
              (RealSchemaNames{"read", "write", "deny"}));
    EXPECT_EQ(realSchemaEnums(definition(commandRequest, "FileSystemPath")),
              (RealSchemaNames{"path", "glob_pattern", "special"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "FileSystemPath")),
              (RealSchemaNames{"type", "path", "pattern", "value"}));
    EXPECT_EQ(
        realSchemaEnums(definition(commandRequest, "FileSystemSpecialPath")),
        (RealSchemaNames{"root", "minimal", "project_roots", "tmpdir", "slash_tmp", "unknown"}));
    EXPECT_EQ(realSchemaProperties(definition(commandRequest, "FileSystemSpecialPath")),
              (RealSchemaNames{"kind", "path", "subpath"}));

    EXPECT_EQ(
        realSchemaProperties(schema("FileChangeRequestApprovalParams")),
        (RealSchemaNames{"threadId", "turnId", "itemId", "startedAtMs", "reason", "grantRoot"}));
    EXPECT_EQ(realSchemaEnums(schema("FileChangeRequestApprovalResponse")),
              (RealSchemaNames{"accept", "acceptForSession", "decline", "cancel"}));

    const auto permissions = schema("PermissionsRequestApprovalParams");
    EXPECT_EQ(realSchemaProperties(permissions),
              (RealSchemaNames{"threadId", "turnId", "itemId", "environmentId", "startedAtMs",
                               "cwd", "reason", "permissions"}));
    EXPECT_EQ(realSchemaProperties(definition(permissions, "RequestPermissionProfile")),
              (RealSchemaNames{"fileSystem", "network"}));
    const auto granted = schema("PermissionsRequestApprovalResponse");
    EXPECT_EQ(realSchemaProperties(granted),
              (RealSchemaNames{"permissions", "scope", "strictAutoReview"}));
    EXPECT_EQ(realSchemaEnums(definition(granted, "PermissionGrantScope")),
              (RealSchemaNames{"turn", "session"}));
}

// The real CLI's approval requests, and how it settles each answer Mirel gives, measured by
// running its app-server over stdio, inside the bounds Mirel starts it in (its working folder
// read-only there), against a stand-in model service (no account, no network): the request it
// asks for `touch x.txt` is shown whole (its parsed action, the lasting rule it proposes, which
// no answer offered chooses); a refusal (a JSON-RPC error) fails the command and a Decline
// declines it, and the turn goes on either way; an Allow runs the command outside Codex's
// sandbox yet not past the bounds (its write is refused by the file system) and keeps no rule
// (the same command is asked about again, no rules file is written); a command Codex runs in its
// own sandbox unasked still runs there, and that sandbox still refuses a write the bounds would
// let through; a permission request refused or answered with an empty grant grants nothing; an
// allowed command finds no way out of the bounds. The test double settles answers so.
TEST(RealCodexAppServerTest, RefusedAndDeclinedApprovalsAreSettledAsMeasured) {
    if (!std::filesystem::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP()
            << "The Codex CLI from npm is not installed (scripts/bootstrap could not reach npm).";
    }
    const mirel::testing::TemporaryDirectory folder;
    const auto script =
        std::filesystem::path(MIREL_FOREIGN_PEER).parent_path() / "real_codex_answers.py";
    const std::string command =
        "python3 '" + script.string() + "' '" + std::string(MIREL_NPM_CODEX) + "' '" +
        folder.path().string() + "' '" +
        testing::RuntimeHostTestEnvironment::hostExecutable().string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, count);
    }
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::map<std::string, scene::JSONValue> outcomes;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const auto line = output.substr(start, end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        const auto outcome = scene::LosslessJSONValueCodec::decode(line);
        outcomes[*outcome.object()->find("scenario")->string()] = outcome;
    }
    ASSERT_EQ(outcomes.size(), 9U) << output;
    const auto text = [](const scene::JSONValue& outcome, const char* key) {
        const auto* value = outcome.object()->find(key);
        return value && value->string() ? *value->string() : std::string("(none)");
    };

    // The command request as the real CLI sends it is shown, none of it dropped.
    const auto& refused = outcomes["command refused"];
    const auto& params = *refused.object()->find("params");
    const auto mapped = runtimehost::CodexAppServerEventMapper::approval(
        text(refused, "method"), params, "mirel", text(params, "threadId"), text(params, "turnId"),
        {"/nowhere/library", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(mapped);
    EXPECT_FALSE(mapped->refusal) << *mapped->refusal;
    EXPECT_EQ(mapped->command, "/bin/bash -lc 'touch x.txt'");
    EXPECT_EQ(mapped->commandActions,
              (std::vector<RuntimeCommandAction>{
                  {"unknown", "touch x.txt", std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(mapped->proposedRules,
              std::vector<std::string>{R"(commands starting: "touch" "x.txt")"});
    EXPECT_EQ(mapped->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::cancel}));

    const struct {
        const char* scenario;
        const char* itemStatus;
        const char* modelReads;
        const char* asked;
    } expected[] = {
        {"command refused", "failed", "approval request failed", "1"},
        {"command declined", "declined", "rejected by user", "1"},
        // Allowed, the command runs but cannot write past the bounds; Allow keeps no rule: the
        // same command asked for again is asked about again.
        {"command allowed twice", "failed", "touch: cannot touch 'x.txt': Read-only file system",
         "2"},
        {"permissions refused", "(none)", R"({"permissions":{"network":null,"file_system":null},)",
         "1"},
        {"permissions declined", "(none)", R"({"permissions":{"network":null,"file_system":null},)",
         "1"},
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.scenario);
        const auto& outcome = outcomes[entry.scenario];
        EXPECT_EQ(text(outcome, "itemStatus"), entry.itemStatus);
        EXPECT_EQ(text(outcome, "turnStatus"), "completed");  // the turn goes on to its end
        EXPECT_NE(text(outcome, "modelRead").find(entry.modelReads), std::string::npos)
            << text(outcome, "modelRead");
        EXPECT_EQ(text(outcome, "asked"), entry.asked);
        EXPECT_EQ(text(outcome, "keptRules"), "no");
    }
    // Codex's own sandbox works inside the bounds: the command runs unasked, reads, and is
    // refused the write into its home, which the bounds leave writable.
    const auto& sandboxed = outcomes["command sandboxed"];
    EXPECT_EQ(text(sandboxed, "asked"), "0");
    EXPECT_NE(text(sandboxed, "modelRead").find("read inside"), std::string::npos)
        << text(sandboxed, "modelRead");
    EXPECT_NE(
        text(sandboxed, "modelRead").find("cannot touch '../sandboxed.txt': Read-only file system"),
        std::string::npos)
        << text(sandboxed, "modelRead");
    // The permission request is shown as Mirel knows it.
    const auto& asked = outcomes["permissions declined"];
    const auto& permissionParams = *asked.object()->find("params");
    const auto permissions = runtimehost::CodexAppServerEventMapper::approval(
        text(asked, "method"), permissionParams, "mirel", text(permissionParams, "threadId"),
        text(permissionParams, "turnId"),
        {"/nowhere/library", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(permissions);
    EXPECT_FALSE(permissions->refusal) << *permissions->refusal;
    EXPECT_EQ(permissions->requestedPermissions, "network: enabled");

    // A patch Codex would write itself into the library, by a path relative to its working
    // folder, is refused from the files of the change item it started before asking; refused,
    // Codex fails the change and writes nothing.
    const auto& patch = outcomes["file change refused"];
    const auto& patchParams = *patch.object()->find("params");
    const auto change = runtimehost::CodexAppServerEventMapper::approval(
        text(patch, "method"), patchParams, "mirel", text(patchParams, "threadId"),
        text(patchParams, "turnId"),
        {text(patch, "library"), text(patch, "work"), std::nullopt, std::nullopt});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, RuntimeApprovalKind::fileChange);
    EXPECT_FALSE(change->refusal);
    std::vector<std::string> changes;
    if (const auto* paths = patch.object()->find("changes"); paths && paths->array()) {
        for (const auto& path : *paths->array()) {
            changes.push_back(*path.string());
        }
    }
    ASSERT_EQ(changes.size(), 1U) << output;
    const auto refusal = runtimehost::CodexAppServerEventMapper::fileChangeRefusal(
        changes, {text(patch, "library"), text(patch, "work"), std::nullopt, std::nullopt});
    ASSERT_TRUE(refusal) << changes.front();
    EXPECT_NE(refusal->find("The change writes into the project library"), std::string::npos)
        << *refusal;
    EXPECT_EQ(text(patch, "written"), "no");
    EXPECT_EQ(text(patch, "turnStatus"), "completed");

    // A patch that changes a file of the working folder and moves it into the library names the
    // library only as the change's move target: that is a file of the change too, and refused.
    const auto& move = outcomes["file move refused"];
    const auto* moveItem = move.object()->find("item");
    ASSERT_TRUE(moveItem) << output;
    const auto moved = runtimehost::CodexAppServerEventMapper::changedFiles(*moveItem);
    ASSERT_TRUE(moved) << output;
    const auto moveRefusal = runtimehost::CodexAppServerEventMapper::fileChangeRefusal(
        *moved, {text(move, "library"), text(move, "work"), std::nullopt, std::nullopt});
    ASSERT_TRUE(moveRefusal) << output;
    EXPECT_NE(moveRefusal->find("The change writes into the project library"), std::string::npos)
        << *moveRefusal;
    EXPECT_EQ(text(move, "written"), "no");

    // A command allowed to run outside Codex's sandbox, while Codex reaches its model through the
    // bounds' proxy, reaches no listener of the outside (abstract, loopback, or a socket in
    // /tmp) and changes no start-up file of the home, nor makes one.
    const auto& escape = outcomes["command escapes"];
    EXPECT_EQ(text(escape, "itemStatus"), "completed");
    EXPECT_EQ(text(escape, "turnStatus"), "completed");
    EXPECT_NE(text(escape, "modelRead")
                  .find("abstract=refused\nloopback=refused\ntmp=hidden\nbashrc=refused\n"
                        "zshrc=refused\n"),
              std::string::npos)
        << text(escape, "modelRead");
    EXPECT_EQ(text(escape, "bashrc"), "# the person's\n");
    EXPECT_EQ(text(escape, "zshrcMade"), "no");
}

}  // namespace
}  // namespace mirel::agent
