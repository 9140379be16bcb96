/*
 * Turns the decoded results of Codex's account and model list requests into the records the rest
 * of the host uses. Both entry points read members leniently where a default makes sense and throw
 * a protocol failure where a record would have no usable identity or shape. Optional texts go
 * through one shared token check, so a malformed one is dropped rather than passed on. Nothing
 * here keeps state or does I/O, so calls are independent of each other.
 */
#include "Mirel/RuntimeHost/CodexAppServerCatalogMapper.h"

#include "Mirel/RuntimeHost/CodexRPCMessages.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::runtimehost {

using agent::ProjectConversationFailure;
using Code = ProjectConversationFailure::Code;

namespace {
ProjectConversationFailure protocolFailure(std::string message) {
    return {Code::runtimeProtocolError, std::move(message), true, true, "Restart Codex and retry."};
}

// Softens the token check for optional members: absent, non-string, empty, multi-line or overlong
// text all become nullopt, and the caller picks the fallback.
std::optional<std::string> token(const JSONValue* value) {
    if (isBoundedCodexToken(value)) {
        return *value->string();
    }
    return std::nullopt;
}

agent::AgentRuntimeModel parseModel(const JSONValue& element) {
    if (!element.isObject()) {
        throw protocolFailure("Codex returned an invalid model entry.");
    }
    const JSONValue* identifier = member(element, "id");
    // "model" stands in only when "id" is absent or not a string. An "id" that is an empty string
    // does not fall back: it fails the check below and throws.
    if (identifier == nullptr || !identifier->isString()) {
        identifier = member(element, "model");
    }
    if (identifier == nullptr || !identifier->isString() || !isBoundedCodexToken(identifier)) {
        throw protocolFailure("Codex returned an invalid model entry.");
    }
    agent::AgentRuntimeModel model;
    model.id = *identifier->string();
    if (const JSONValue* efforts = member(element, "supportedReasoningEfforts");
        efforts && efforts->isArray()) {
        // Thirteen efforts fail the entry instead of being cut to twelve; a value that is not an
        // array leaves the list empty.
        if (efforts->array()->size() > 12) {
            throw protocolFailure("Codex returned too many reasoning effort options.");
        }
        for (const JSONValue& effort : *efforts->array()) {
            const JSONValue* effortID =
                effort.isObject() ? member(effort, "reasoningEffort") : nullptr;
            if (!isBoundedCodexToken(effortID)) {
                throw protocolFailure("Codex returned an invalid reasoning effort.");
            }
            agent::AgentRuntimeReasoningEffort record{*effortID->string(), std::nullopt};
            if (const std::string* description = stringMember(effort, "description");
                description && !description->empty()) {
                record.description = agent::prefixCharacters(*description, 4000);
            }
            model.supportedReasoningEfforts.push_back(std::move(record));
        }
    }
    if (const JSONValue* modalities = member(element, "inputModalities");
        modalities && modalities->isArray()) {
        for (const JSONValue& modality : *modalities->array()) {
            // Unlike efforts, bad modalities are skipped and those after the eighth dropped,
            // without failing the model.
            if (isBoundedCodexToken(&modality) && model.inputModalities.size() < 8) {
                model.inputModalities.push_back(*modality.string());
            }
        }
    } else {
        // Assumed only when the member is missing or not an array; an empty array stays an empty
        // list.
        model.inputModalities = {"text", "image"};
    }
    model.displayName = token(member(element, "displayName")).value_or(model.id);
    const JSONValue* hidden = member(element, "hidden");
    model.hidden = hidden && hidden->boolean() ? *hidden->boolean() : false;
    const JSONValue* isDefault = member(element, "isDefault");
    model.isDefault = isDefault && isDefault->boolean() ? *isDefault->boolean() : false;
    // Not checked against supportedReasoningEfforts, so it may name an effort that list lacks.
    model.defaultReasoningEffort = token(member(element, "defaultReasoningEffort"));
    return model;
}
}  // namespace

// Accepts null so that a member lookup can be passed in directly. The length counts grapheme
// clusters, so 256 accented letters pass though they take more than 256 bytes.
bool isBoundedCodexToken(const JSONValue* value) {
    if (value == nullptr) {
        return false;
    }
    const std::string* text = value->string();
    return text != nullptr && !text->empty() && text->find('\n') == std::string::npos &&
           support::graphemeClusterCount(*text) <= 256;
}

agent::AgentRuntimeAccount CodexAppServerCatalogMapper::account(const JSONValue& result) {
    if (!result.isObject()) {
        throw protocolFailure("Codex returned an invalid account response.");
    }
    agent::AgentRuntimeAccount account;
    if (const JSONValue* accountObject = member(result, "account");
        accountObject && accountObject->isObject()) {
        account.status = agent::AgentRuntimeAccountStatus::authenticated;
        account.accountType = token(member(*accountObject, "type"));
        account.planType = token(member(*accountObject, "planType"));
        return account;
    }
    const JSONValue* requiresAuth = member(result, "requiresOpenaiAuth");
    // Only an explicit false counts: a missing or non-boolean member leaves the account as
    // requiring authentication.
    const bool notRequired = requiresAuth && requiresAuth->boolean() && !*requiresAuth->boolean();
    account.status = notRequired ? agent::AgentRuntimeAccountStatus::authenticationNotRequired
                                 : agent::AgentRuntimeAccountStatus::authenticationRequired;
    return account;
}

CodexModelPage CodexAppServerCatalogMapper::modelPage(const JSONValue& result) {
    const JSONValue* data = member(result, "data");
    if (data == nullptr || !data->isArray() || data->array()->size() > 100) {
        throw protocolFailure("Codex returned an invalid model list.");
    }
    CodexModelPage page;
    for (const JSONValue& element : *data->array()) {
        // One invalid entry throws and discards the whole page, including models already parsed.
        page.models.push_back(parseModel(element));
    }
    page.nextCursor = token(member(result, "nextCursor"));
    return page;
}

}  // namespace mirel::runtimehost
