#pragma once

// JSON coding of the runtime contract, the same in both executables: records are objects keyed
// by their field names, absent optionals are left out (a null reads as absent), dates are
// whole-second UTC ISO 8601 text, URLs their absolute text, enumerations their wire strings and
// tagged unions single-key objects whose value holds "_0" or the case's labels. Unknown keys are
// ignored on reading. Decoding failures are scene::JSONDecodingFailure.

#include <string>
#include <string_view>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::agent {

// clang-format off
#define MIREL_RUNTIME_CONTRACT_RECORDS(X) \
    X(AgentRuntimeReasoningEffort) \
    X(AgentRuntimeModel) \
    X(AgentRuntimeAccount) \
    X(ConversationChoiceOption) \
    X(ConversationChoiceRequest) \
    X(ConversationChoiceResponse) \
    X(RuntimeApprovalResponse) \
    X(RuntimeCommandAction) \
    X(RuntimeApprovalPrompt) \
    X(ProjectConversationArtifact) \
    X(ProjectConversationToolSummary) \
    X(ProjectConversationEvent) \
    X(CodexProcessProxyEnvironment) \
    X(MirelRuntimeBootstrap) \
    X(RuntimeConnectResult) \
    X(MirelRuntimeEventPoll) \
    X(MirelRuntimeEventBatch) \
    X(LocalCodexProviderCatalogProbeRequest) \
    X(LocalCodexProviderCatalog) \
    X(RuntimeAccountReadRequest) \
    X(RuntimeModelListRequest) \
    X(RuntimeModelListResult) \
    X(RuntimeConversationImageInput) \
    X(RuntimeTurnStartRequest) \
    X(RuntimeTurnStartResult) \
    X(RuntimeTurnSteerRequest) \
    X(RuntimeTurnSteerResult) \
    X(RuntimeTurnInterruptRequest) \
    X(RuntimeTurnInterruptResult) \
    X(RuntimeApprovalResponseRequest) \
    X(RuntimeApprovalResponseResult) \
    X(MirelRuntimeHostCommand) \
    X(MirelRuntimeHostPayload) \
    X(MirelRuntimeHostRequest) \
    X(MirelRuntimeHostResponse)
// clang-format on

#define MIREL_DECLARE_RUNTIME_CODING(Type)                                                    \
    scene::JSONValue toJSON(const Type& value);                                               \
    void decodeRuntimeRecord(const scene::JSONValue& json, const scene::JSONCodingPath& path, \
                             Type& out);
MIREL_RUNTIME_CONTRACT_RECORDS(MIREL_DECLARE_RUNTIME_CODING)
#undef MIREL_DECLARE_RUNTIME_CODING

scene::JSONValue toJSON(const ProjectConversationFailure& failure);
ProjectConversationFailure decodeConversationFailure(const scene::JSONValue& json,
                                                     const scene::JSONCodingPath& path = {});

// Decodes one record. Throws scene::JSONDecodingFailure.
template <typename Record>
Record fromJSON(const scene::JSONValue& json, const scene::JSONCodingPath& path = {}) {
    Record record{};
    decodeRuntimeRecord(json, path, record);
    return record;
}

// UTF-8 JSON text of a record, and back. Decoding throws scene::JSONDecodingFailure.
std::string encodeRuntimeJSON(const scene::JSONValue& value);
scene::JSONValue decodeRuntimeJSONText(std::string_view text);

template <typename Record>
std::string encodeRuntimeRecord(const Record& record) {
    return encodeRuntimeJSON(toJSON(record));
}
template <typename Record>
Record decodeRuntimeRecordText(std::string_view text) {
    return fromJSON<Record>(decodeRuntimeJSONText(text));
}

// Wire names.
std::string_view commandName(const MirelRuntimeHostCommand& command);
std::string_view payloadName(const MirelRuntimeHostPayload& payload);
std::string_view wireValue(ProjectConversationEventKind kind);
std::string_view wireValue(ProjectConversationTurnState state);
std::string_view wireValue(RuntimeApprovalDecision decision);
std::string_view wireValue(RuntimeApprovalKind kind);
std::string_view wireValue(AgentRuntimeAccountStatus status);
std::string_view wireValue(LocalCodexInstallationStatus status);

// The project a command addresses (none for the two installation-wide commands).
std::optional<std::string> commandProjectID(const MirelRuntimeHostCommand& command);

}  // namespace mirel::agent
