#include "Mirel/RuntimeHost/CodexPermissionProfileValidator.h"

#include <initializer_list>
#include <string_view>

#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/RuntimeHost/CodexRPCMessages.h"

namespace mirel::runtimehost {

namespace {

bool keysAmong(const JSONObject& object, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object) {
        bool found = false;
        for (const std::string_view name : allowed) {
            found = found || key == name;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool keysExactly(const JSONObject& object, std::initializer_list<std::string_view> keys) {
    return object.size() == keys.size() && keysAmong(object, keys);
}

bool isBoundedPath(const JSONValue* value) {
    return value != nullptr && value->isString() && !value->string()->empty() &&
           value->string()->size() <= 16384;
}

bool isMissingOrNull(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr || value->isNull();
}

bool pathList(const JSONObject& object, std::string_view key) {
    if (isMissingOrNull(object, key)) {
        return true;
    }
    const JSONArray* array = object.find(key)->array();
    if (array == nullptr || array->size() > 128) {
        return false;
    }
    for (const JSONValue& path : *array) {
        if (!isBoundedPath(&path)) {
            return false;
        }
    }
    return true;
}

bool specialLocation(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr || object->empty()) {
        return false;
    }
    const std::string* kind = stringMember(value, "kind");
    if (kind == nullptr) {
        return false;
    }
    if (*kind == "root" || *kind == "minimal" || *kind == "tmpdir" || *kind == "slash_tmp") {
        return keysExactly(*object, {"kind"});
    }
    if (*kind == "project_roots") {
        return keysAmong(*object, {"kind", "subpath"}) &&
               (isMissingOrNull(*object, "subpath") || isBoundedPath(object->find("subpath")));
    }
    if (*kind == "unknown") {
        return keysAmong(*object, {"kind", "path", "subpath"}) &&
               isBoundedPath(object->find("path")) &&
               (isMissingOrNull(*object, "subpath") || isBoundedPath(object->find("subpath")));
    }
    return false;
}

bool entryPath(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr || object->empty()) {
        return false;
    }
    const std::string* type = stringMember(value, "type");
    if (type == nullptr) {
        return false;
    }
    if (*type == "path") {
        return keysExactly(*object, {"type", "path"}) && isBoundedPath(object->find("path"));
    }
    if (*type == "glob_pattern") {
        return keysExactly(*object, {"type", "pattern"}) && isBoundedPath(object->find("pattern"));
    }
    if (*type == "special") {
        return keysExactly(*object, {"type", "value"}) && specialLocation(*object->find("value"));
    }
    return false;
}

bool entry(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr || !keysExactly(*object, {"access", "path"})) {
        return false;
    }
    const std::string* access = stringMember(value, "access");
    if (access == nullptr || (*access != "read" && *access != "write" && *access != "deny")) {
        return false;
    }
    return entryPath(*object->find("path"));
}

bool fileSystem(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr ||
        !keysAmong(*object, {"entries", "globScanMaxDepth", "read", "write"})) {
        return false;
    }
    if (!isMissingOrNull(*object, "globScanMaxDepth")) {
        const auto depth = codexIntegerValue(*object->find("globScanMaxDepth"));
        if (!depth || *depth < 1) {
            return false;
        }
    }
    if (!pathList(*object, "read") || !pathList(*object, "write")) {
        return false;
    }
    if (!isMissingOrNull(*object, "entries")) {
        const JSONArray* entries = object->find("entries")->array();
        if (entries == nullptr || entries->size() > 128) {
            return false;
        }
        for (const JSONValue& item : *entries) {
            if (!entry(item)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<std::string> describePath(const JSONValue& path) {
    const std::string* type = stringMember(path, "type");
    if (type == nullptr) {
        return std::nullopt;
    }
    if (*type == "path") {
        return *stringMember(path, "path");
    }
    if (*type == "glob_pattern") {
        return *stringMember(path, "pattern");
    }
    if (*type == "special") {
        const JSONValue& value = *member(path, "value");
        std::string text = *stringMember(value, "kind");
        if (const std::string* location = stringMember(value, "path")) {
            text += ": " + *location;
        } else if (const std::string* subpath = stringMember(value, "subpath")) {
            text += ": " + *subpath;
        }
        return text;
    }
    return std::nullopt;
}

}  // namespace

bool CodexPermissionProfileValidator::accepts(const JSONValue& profile) {
    const JSONObject* object = profile.object();
    if (object == nullptr || object->empty() || !keysAmong(*object, {"fileSystem", "network"})) {
        return false;
    }
    if (!isMissingOrNull(*object, "fileSystem") && !fileSystem(*object->find("fileSystem"))) {
        return false;
    }
    if (!isMissingOrNull(*object, "network")) {
        const JSONValue& network = *object->find("network");
        const JSONObject* networkObject = network.object();
        if (networkObject == nullptr || !keysAmong(*networkObject, {"enabled"})) {
            return false;
        }
        if (!isMissingOrNull(*networkObject, "enabled") &&
            !networkObject->find("enabled")->isBool()) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> CodexPermissionProfileValidator::summary(const JSONValue& profile) {
    if (!accepts(profile)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    if (const JSONValue* fs = member(profile, "fileSystem"); fs && fs->isObject()) {
        for (const char* key : {"read", "write"}) {
            if (const JSONValue* list = member(*fs, key); list && list->isArray()) {
                for (const JSONValue& path : *list->array()) {
                    lines.push_back(std::string(key) + ": " + *path.string());
                }
            }
        }
        if (const JSONValue* entries = member(*fs, "entries"); entries && entries->isArray()) {
            for (const JSONValue& item : *entries->array()) {
                if (auto description = describePath(*member(item, "path"))) {
                    lines.push_back(*stringMember(item, "access") + ": " + *description);
                }
            }
        }
    }
    if (const JSONValue* network = member(profile, "network"); network && network->isObject()) {
        const JSONValue* enabled = member(*network, "enabled");
        if (enabled && enabled->boolean() && *enabled->boolean()) {
            lines.push_back("network: enabled");
        }
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) {
            joined += '\n';
        }
        joined += line;
    }
    return agent::prefixCharacters(joined, 4000);
}

}  // namespace mirel::runtimehost
