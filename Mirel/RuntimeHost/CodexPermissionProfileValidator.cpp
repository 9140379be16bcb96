/*
 * Checks a requested permission profile, words it as lines for a person and finds a write grant
 * that touches a given folder. accepts() walks the JSON down to the single paths and refuses keys
 * and kinds it does not know. summary() and writeReaching() call it first and then dereference
 * members without further checks, so describePath() and entryLocation() may only be given parts of
 * an accepted profile. Nothing is kept between calls, but placing a path reads TMPDIR and the
 * symbolic links on disk at that moment.
 */
#include "Mirel/RuntimeHost/CodexPermissionProfileValidator.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <vector>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/RuntimeHost/CodexRPCMessages.h"

namespace mirel::runtimehost {

namespace {

// One unknown key refuses the object, so a profile is not accepted with a part this code cannot
// put into words. An empty object passes; callers that need members test for that themselves.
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

// With each key held once, equal size and no foreign key mean that every name is present. Callers
// rely on this when they dereference find() right after it.
bool keysExactly(const JSONObject& object, std::initializer_list<std::string_view> keys) {
    return object.size() == keys.size() && keysAmong(object, keys);
}

// A path the card shows on its own line: one with a line break in it would draw as two lines,
// the second one read as a grant of its own.
bool isBoundedPath(const JSONValue* value) {
    return value != nullptr && value->isString() && !value->string()->empty() &&
           value->string()->size() <= 16384 &&
           !agent::ProjectConversationBounds::containsLineBreak(*value->string());
}

// An explicit null counts the same as an absent key throughout the checks.
bool isMissingOrNull(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr || value->isNull();
}

// An absent list is fine, and so is an empty one. Each list may hold up to 128 paths, and one bad
// path refuses the whole list.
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
    // These kinds name a place by themselves, so a further key such as "subpath" refuses them.
    if (*kind == "root" || *kind == "minimal" || *kind == "tmpdir" || *kind == "slash_tmp") {
        return keysExactly(*object, {"kind"});
    }
    if (*kind == "project_roots") {
        return keysAmong(*object, {"kind", "subpath"}) &&
               (isMissingOrNull(*object, "subpath") || isBoundedPath(object->find("subpath")));
    }
    // Here the path is required, because entryLocation() takes it as the base and dereferences it.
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
        // keysExactly runs first and so guarantees that "value" exists before it is dereferenced.
        return keysExactly(*object, {"type", "value"}) && specialLocation(*object->find("value"));
    }
    return false;
}

bool entry(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr || !keysExactly(*object, {"access", "path"})) {
        return false;
    }
    // Both keys are known to be present here; what is left to check is that the access is one of
    // the three known words and that the path has a known form.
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
        // The depth must be a whole number of at least 1, so 0 refuses the profile.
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

// Words an entry's path for one line of the card. A special location of kind "project_roots" with
// the subpath "src" becomes "project_roots: src", and one of kind "root" becomes just "root".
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

// The folder `path` names with symbolic links resolved as far as it exists, made absolute.
std::filesystem::path resolvedFolder(const std::filesystem::path& path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    // If the path cannot be resolved, it is used as given, with `.` and `..` removed by text
    // alone.
    return (error ? path : resolved).lexically_normal();
}

// Whether one folder lies in the other (or is it).
bool nested(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Compares whole parts, not characters: /a/bc does not lie in /a/b, because "bc" differs from
    // "b", while /a/b/c does.
    const auto within = [](const std::filesystem::path& inner, const std::filesystem::path& outer) {
        auto innerPart = inner.begin();
        for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart) {
            if (outerPart->empty()) {
                continue;  // the empty last part of a folder written with a trailing slash
            }
            if (innerPart == inner.end() || *innerPart != *outerPart) {
                return false;
            }
            ++innerPart;
        }
        return true;
    };
    // Both directions count: a grant on /home/lib/x lies inside /home/lib, and a grant on /home
    // covers it from above.
    return within(a, b) || within(b, a);
}

// Whether a granted location reaches `folder`; a location that cannot be placed does.
bool reaches(const std::optional<std::filesystem::path>& location,
             const std::filesystem::path& folder) {
    // A relative path has no known starting point here, so it counts as reaching the folder. The
    // doubtful case thus ends in a match, not in a miss.
    if (!location || !location->is_absolute()) {
        return true;
    }
    return nested(resolvedFolder(*location), resolvedFolder(folder));
}

// Where an entry's path points; nothing when it cannot be placed.
std::optional<std::filesystem::path> entryLocation(
    const JSONValue& path, const std::optional<std::filesystem::path>& projectRoot) {
    const std::string* type = stringMember(path, "type");
    if (*type == "path") {
        return std::filesystem::path(*stringMember(path, "path"));
    }
    if (*type == "glob_pattern") {
        // The folder the pattern's literal beginning names; anything below it may match.
        const std::string& pattern = *stringMember(path, "pattern");
        const std::string literal = pattern.substr(0, pattern.find_first_of("*?[{"));
        const auto slash = literal.rfind('/');
        if (slash == std::string::npos) {
            return std::nullopt;
        }
        return std::filesystem::path(literal.substr(0, slash + 1));
    }
    const JSONValue& value = *member(path, "value");
    const std::string& kind = *stringMember(value, "kind");
    const std::string* subpath = stringMember(value, "subpath");
    std::optional<std::filesystem::path> base;
    if (kind == "root") {
        base = std::filesystem::path("/");
    } else if (kind == "slash_tmp") {
        base = std::filesystem::path("/tmp");
    } else if (kind == "tmpdir") {
        // This is the variable of the running process; unset or empty, it falls back to /tmp.
        const char* folder = std::getenv("TMPDIR");
        base = std::filesystem::path(folder && *folder ? folder : "/tmp");
    } else if (kind == "project_roots") {
        // Without a known project root the base stays empty, and reaches() then treats the entry
        // as a match.
        base = projectRoot;
    } else if (kind == "unknown") {
        base = std::filesystem::path(*stringMember(value, "path"));
    } else {
        return std::nullopt;  // "minimal" and anything else: not placed, so it counts
    }
    if (base && subpath) {
        // An absolute subpath replaces the base, as the path operator defines it.
        return *base / *subpath;
    }
    return base;
}

}  // namespace

// An empty object is refused, while a profile whose members are null passes although it grants
// nothing. summary() then has no lines to give for it.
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
        // An empty network object is accepted, and "enabled" may be null. Neither gives a line in
        // the summary.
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

// Gives one line per distinct grant: the read list, the write list, the entries, then the network.
// Nothing is returned for a refused profile, for one without any line or for one whose text is too
// long, so a caller cannot tell these cases apart from the result alone.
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
                    // Entries carry their own access word, so a "deny" entry is listed as well, as
                    // "deny: " and its path.
                    lines.push_back(*stringMember(item, "access") + ": " + *description);
                }
            }
        }
    }
    if (const JSONValue* network = member(profile, "network"); network && network->isObject()) {
        const JSONValue* enabled = member(*network, "enabled");
        // Only a literal true gives a line; false, null and a missing value leave the network out.
        if (enabled && enabled->boolean() && *enabled->boolean()) {
            lines.push_back("network: enabled");
        }
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    std::string joined;
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        // A path /a in the write list and again in a write entry gives "write: /a" twice, and the
        // second is dropped. The first occurrence fixes the order.
        if (std::find(shown.begin(), shown.end(), line) != shown.end()) {
            continue;  // the same grant from the lists and from the entries
        }
        shown.push_back(line);
        if (!joined.empty()) {
            joined += '\n';
        }
        joined += line;
    }
    // Shown whole or not at all: a cut list would hide the grants at its end.
    if (agent::prefixCharacters(joined, kMaximumSummaryCharacters) != joined) {
        return std::nullopt;
    }
    return joined;
}

// Returns the first write grant that touches `folder`, worded as in the summary, or nothing when
// none does. The folder should be absolute, because the grants compared with it are.
std::optional<std::string> CodexPermissionProfileValidator::writeReaching(
    const JSONValue& profile, const std::filesystem::path& folder,
    const std::optional<std::filesystem::path>& projectRoot) {
    if (!accepts(profile)) {
        // A profile that is not accepted cannot be searched, so it is reported as a match without
        // a path.
        return "write: ?";
    }
    const JSONValue* fs = member(profile, "fileSystem");
    if (fs == nullptr || !fs->isObject()) {
        return std::nullopt;
    }
    if (const JSONValue* list = member(*fs, "write"); list && list->isArray()) {
        for (const JSONValue& path : *list->array()) {
            // The list's paths are taken as written: "src" is relative, so it matches whatever the
            // folder is.
            if (reaches(std::filesystem::path(*path.string()), folder)) {
                return "write: " + *path.string();
            }
        }
    }
    if (const JSONValue* entries = member(*fs, "entries"); entries && entries->isArray()) {
        for (const JSONValue& item : *entries->array()) {
            // Read and deny entries are passed over. A deny on the same folder therefore does not
            // cancel a write that reaches it.
            if (*stringMember(item, "access") != "write") {
                continue;
            }
            const JSONValue& path = *member(item, "path");
            // An entry that cannot be placed, such as the special kind "minimal", arrives here as
            // an empty location and matches.
            if (reaches(entryLocation(path, projectRoot), folder)) {
                return "write: " + describePath(path).value_or("?");
            }
        }
    }
    return std::nullopt;
}

}  // namespace mirel::runtimehost
