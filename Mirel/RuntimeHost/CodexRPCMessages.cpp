#include "Mirel/RuntimeHost/CodexRPCMessages.h"

#include <cmath>
#include <stdexcept>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::runtimehost {

JSONValue toJSON(const CodexRPCID& id) {
    if (const auto* integer = std::get_if<std::int64_t>(&id)) {
        return JSONValue::integer(*integer);
    }
    return JSONValue(std::get<std::string>(id));
}

CodexRPCID decodeCodexRPCID(const JSONValue& value) {
    if (const std::string* text = value.string()) {
        return *text;
    }
    if (value.isNumeric()) {
        if (value.kind() == JSONValue::Kind::number) {
            const double number = *value.number();
            if (std::floor(number) == number && std::abs(number) <= 9007199254740992.0) {
                return static_cast<std::int64_t>(number);
            }
        } else if (const auto integer = value.signedIntegerPayload()) {
            return *integer;
        } else if (const std::string* token = value.rawNumberToken()) {
            if (token->find_first_of(".eE") == std::string::npos) {
                if (const auto integer = value.int64Value()) {
                    return *integer;
                }
            }
        }
    }
    throw std::invalid_argument("invalid identifier");
}

std::optional<CodexRPCID> codexRPCID(const JSONValue& value) {
    if (const std::string* text = value.string()) {
        return CodexRPCID(*text);
    }
    if (const auto unsignedValue = value.unsignedIntegerPayload()) {
        (void)unsignedValue;
        return std::nullopt;  // above the largest signed value
    }
    if (const auto integer = value.signedIntegerPayload()) {
        return CodexRPCID(*integer);
    }
    if (const auto number = value.doubleValue(); number && value.isNumeric()) {
        if (std::isfinite(*number) && std::floor(*number) == *number &&
            *number >= -9223372036854775808.0 && *number < 9223372036854775808.0) {
            return CodexRPCID(static_cast<std::int64_t>(*number));
        }
    }
    return std::nullopt;
}

namespace {
std::string line(const JSONObject& object) {
    return scene::LosslessJSONValueCodec::encode(JSONValue(object));
}
}  // namespace

std::string encodeCodexRequest(std::string_view method, const CodexRPCID& id,
                               const JSONValue& params) {
    return line(JSONObject{{"method", JSONValue(method)}, {"id", toJSON(id)}, {"params", params}});
}

std::string encodeCodexNotification(std::string_view method, const JSONValue& params) {
    return line(JSONObject{{"method", JSONValue(method)}, {"params", params}});
}

JSONValue codexInitializeParams(const std::string& name, const std::string& title,
                                const std::string& version, bool experimentalApi) {
    return JSONValue(JSONObject{
        {"clientInfo", JSONValue(JSONObject{{"name", JSONValue(name)},
                                            {"title", JSONValue(title)},
                                            {"version", JSONValue(version)}})},
        {"capabilities", JSONValue(JSONObject{{"experimentalApi", JSONValue(experimentalApi)}})},
    });
}

std::string encodeCodexResult(const CodexRPCID& id, const JSONValue& result) {
    return line(JSONObject{{"id", toJSON(id)}, {"result", result}});
}

std::string encodeCodexError(const CodexRPCID& id, const CodexRPCErrorPayload& error) {
    JSONObject payload{{"code", JSONValue::integer(error.code)},
                       {"message", JSONValue(error.message)}};
    if (error.data) {
        payload.set("data", *error.data);
    }
    return line(JSONObject{{"id", toJSON(id)}, {"error", JSONValue(std::move(payload))}});
}

CodexRPCInboundMessage decodeCodexInbound(std::string_view text) {
    JSONValue value;
    try {
        value = scene::LosslessJSONValueCodec::decode(text);
    } catch (const std::exception&) {
        throw std::invalid_argument("not JSON");
    }
    const JSONObject* object = value.object();
    if (object == nullptr) {
        throw std::invalid_argument("not an object");
    }
    CodexRPCInboundMessage message;
    auto present = [&](std::string_view key) -> const JSONValue* {
        const JSONValue* found = object->find(key);
        return found == nullptr || found->isNull() ? nullptr : found;
    };
    if (const JSONValue* id = present("id")) {
        message.id = decodeCodexRPCID(*id);
    }
    if (const JSONValue* method = present("method")) {
        if (!method->isString()) {
            throw std::invalid_argument("method");
        }
        message.method = *method->string();
    }
    if (const JSONValue* params = present("params")) {
        message.params = *params;
    }
    if (const JSONValue* result = present("result")) {
        message.result = *result;
    }
    if (const JSONValue* error = present("error")) {
        const JSONObject* errorObject = error->object();
        if (errorObject == nullptr) {
            throw std::invalid_argument("error");
        }
        const JSONValue* code = errorObject->find("code");
        const JSONValue* errorMessage = errorObject->find("message");
        if (code == nullptr || !code->isNumeric() || !code->int64Value() ||
            errorMessage == nullptr || !errorMessage->isString()) {
            throw std::invalid_argument("error");
        }
        CodexRPCErrorPayload payload{*code->int64Value(), *errorMessage->string(), std::nullopt};
        if (const JSONValue* data = errorObject->find("data"); data != nullptr && !data->isNull()) {
            payload.data = *data;
        }
        message.error = std::move(payload);
    }
    return message;
}

std::optional<std::int64_t> codexIntegerValue(const JSONValue& value) {
    if (!value.isNumeric()) {
        return std::nullopt;
    }
    const auto number = value.doubleValue();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number ||
        *number < -9223372036854775808.0 || *number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

const JSONValue* member(const JSONValue& object, std::string_view key) {
    const JSONObject* members = object.object();
    return members == nullptr ? nullptr : members->find(key);
}

const std::string* stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value == nullptr ? nullptr : value->string();
}

const JSONObject* objectMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value == nullptr ? nullptr : value->object();
}

}  // namespace mirel::runtimehost
