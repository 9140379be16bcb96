#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::runtimehost {

struct CodexModelPage {
    std::vector<agent::AgentRuntimeModel> models;
    std::optional<std::string> nextCursor;
};

// Turns Codex's "account/read" and "model/list" answers into the contract's records. Throws
// ProjectConversationFailure ("runtime_protocol_error") where a record would be meaningless.
namespace CodexAppServerCatalogMapper {
agent::AgentRuntimeAccount account(const scene::JSONValue& result);
CodexModelPage modelPage(const scene::JSONValue& result);
}  // namespace CodexAppServerCatalogMapper

// Non-empty, at most 256 characters, no line feed.
bool isBoundedCodexToken(const scene::JSONValue* value);

}  // namespace mirel::runtimehost
