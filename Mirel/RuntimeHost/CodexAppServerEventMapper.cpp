/*
 * Translates the JSON that Codex sends into conversation events and approval requests, and decides
 * whether an approval may be offered to the user. notification() maps progress messages and passes
 * items on to toolSummary() and artifacts(). approval() maps requests that wait for an answer: it
 * returns nothing for one it cannot read or match, a refusal without decisions for one it cannot
 * show or grant, and otherwise the decisions on offer. fileChangeRefusal() compares paths with the
 * protected folders and is not called by approval(), so it has to be run separately. Nothing is
 * remembered between calls: the context and the bounds come in as arguments.
 */
#include "Mirel/RuntimeHost/CodexAppServerEventMapper.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string_view>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/RuntimeHost/CodexPermissionProfileValidator.h"
#include "Mirel/RuntimeHost/CodexRPCMessages.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::runtimehost {

using namespace agent;
using Kind = ProjectConversationEventKind;
using Code = ProjectConversationFailure::Code;

namespace {

// Lives as long as the program, because objectOrEmpty() hands out references to it.
const JSONValue kEmptyObject{JSONObject{}};

// Lets notification() look up members without first asking whether the parameters are an object.
// The result refers to the argument or to the constant above, so a temporary must not be passed in
// if the result is kept.
const JSONValue& objectOrEmpty(const JSONValue& value) {
    return value.isObject() ? value : kEmptyObject;
}

// An absent, null or non-string member gives nothing, so a caller can fall back with one test. An
// empty string is a value here, unlike in cutNonEmpty().
std::optional<std::string> stringValue(const JSONValue* value) {
    if (value != nullptr && value->isString()) {
        return *value->string();
    }
    return std::nullopt;
}

// Non-empty, at most 256 characters, no line-break character.
bool isToken(const JSONValue* value) {
    // The null test comes first, so the result of member() can be passed straight in. After a true
    // answer the caller may dereference string() without testing again.
    return value != nullptr && value->isString() && !value->string()->empty() &&
           !ProjectConversationBounds::containsLineBreak(*value->string()) &&
           support::graphemeClusterCount(*value->string()) <= 256;
}

// Used for text that must be taken whole or not at all, such as a question or an approval message.
// No test for line breaks is made here, unlike in isToken().
bool isBoundedText(const JSONValue* value) {
    return value != nullptr && value->isString() &&
           ProjectConversationBounds::isBoundedLength(*value->string(), 4000, 131072);
}

// Shortens text that isBoundedText() would turn down. That suits warnings, which only inform, and
// not approvals, where a cut could hide what is being agreed to. Empty text gives nothing, so the
// event carries no blank text.
std::optional<std::string> cutNonEmpty(const JSONValue* value, std::size_t limit) {
    if (value != nullptr && value->isString() && !value->string()->empty()) {
        return prefixCharacters(*value->string(), limit);
    }
    return std::nullopt;
}

// A path or command line as Codex names it: non-empty, within `bytes`, on one line.
bool isOneLine(const JSONValue* value, std::size_t bytes) {
    // The limit counts bytes, while isToken() counts characters. Callers pass 4096 for paths and
    // 256 for network hosts.
    return value != nullptr && value->isString() && !value->string()->empty() &&
           value->string()->size() <= bytes &&
           !ProjectConversationBounds::containsLineBreak(*value->string());
}

// Where a file change's `file` lands: made absolute from `workingDirectory`, symbolic links
// resolved in the longest prefix that exists, the rest (which Codex would create) normalised.
// Nothing when it cannot be placed: a relative path without a working folder, a prefix that
// cannot be read, a dangling link.
std::optional<std::filesystem::path> landingPath(
    const std::string& file, const std::optional<std::filesystem::path>& workingDirectory) {
    namespace fs = std::filesystem;
    fs::path path(file);
    if (path.is_relative()) {
        // A relative working folder is turned down as well, since the result would then depend on
        // this process's current directory.
        if (!workingDirectory || workingDirectory->is_relative()) {
            return std::nullopt;
        }
        path = *workingDirectory / path;
    }
    // Together, existing and rest spell the whole path at each step of the loop: what is taken off
    // the end of one goes to the front of the other.
    fs::path existing = path;
    fs::path rest;
    // Walks up until something exists. For /p/new/a.txt with only /p on disk, a.txt and then new
    // move to rest, and the loop stops with existing at /p.
    for (;;) {
        std::error_code error;
        // symlink_status() does not follow a link in the last part, so a dangling link counts as
        // existing and canonical() below fails on it. With status() the link would look absent,
        // and its own name would be taken for the place written to, although the write goes to its
        // target.
        const auto status = fs::symlink_status(existing, error);
        // The type is tested before the error because a name that does not exist may set the error
        // as well, and that case has to go on with the walk. Any other error means the prefix
        // cannot be read.
        if (status.type() != fs::file_type::not_found) {
            if (error) {
                return std::nullopt;
            }
            break;
        }
        // Not even the root could be found. parent_path() of a root is the root itself, so without
        // this exit the loop would not end.
        if (!existing.has_relative_path()) {
            return std::nullopt;
        }
        rest = existing.filename() / rest;
        existing = existing.parent_path();
    }
    std::error_code error;
    // Resolves the links in the part that exists: if /p links to /data/p, a new file under /p
    // lands under /data/p. The folder comparisons depend on this, as they look at names only.
    const fs::path resolved = fs::canonical(existing, error);
    if (error) {
        return std::nullopt;
    }
    // An empty rest would add a trailing separator, which names the file as a folder.
    return rest.empty() ? resolved : (resolved / rest).lexically_normal();
}

// Whether the file at `path` (resolved) may have names elsewhere: a regular file with several hard
// links, or one whose links cannot be counted. A change to it writes every name in place.
bool mayHaveOtherNames(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A file still to be created has no other names. This is tested before the error, which may be
    // set for an absent file too.
    if (status.type() == std::filesystem::file_type::not_found) {
        return false;
    }
    if (error) {
        // When the file cannot be examined, the answer leans to yes, which makes
        // fileChangeRefusal() turn the change down.
        return true;
    }
    // hard_link_count() returns the largest possible number when it fails, which also differs from
    // 1 and so counts as yes. Folders are excluded first, because they commonly have several links
    // without having other names.
    return std::filesystem::is_regular_file(status) &&
           std::filesystem::hard_link_count(path, error) != 1;
}

// Whether `inner` is `outer` or lies in it; both absolute and normal.
bool liesIn(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // Compares whole path parts, not characters: /data/project2 does not lie in /data/project,
    // although its text begins the same way.
    auto innerPart = inner.begin();
    for (const auto& outerPart : outer) {
        if (outerPart.empty()) {
            continue;  // the empty last part of a folder written with a trailing slash
        }
        // The inner path ran out first, or the two part ways here. An inner path that is a parent
        // of the outer one therefore gives false.
        if (innerPart == inner.end() || *innerPart != outerPart) {
            return false;
        }
        ++innerPart;
    }
    return true;
}

// Whether a change at `path` touches `folder`: it lies in it, or holds it (a deleted parent).
bool touches(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // For the folder /home/u/Lib, changes at /home/u/Lib/a and at /home/u both touch it, while one
    // at /home/u/Other does not.
    return liesIn(path, folder) || liesIn(folder, path);
}

// ---- artifacts ----

std::vector<ProjectConversationArtifact> previewFrames(const JSONValue& structured) {
    // Each unusable part costs only the artifacts: the tool call itself is still reported by
    // toolSummary().
    std::vector<ProjectConversationArtifact> result;
    const std::string* requestID = stringMember(structured, "requestID");
    if (requestID == nullptr) {
        return result;
    }
    try {
        // The validator reports a bad identifier by throwing. The exception is stopped here, so
        // that a malformed result does not end the mapping of the whole notification.
        ProjectConversationBounds::validateRequestID(*requestID);
    } catch (const ProjectConversationFailure&) {
        return result;
    }
    const JSONValue* frames = member(structured, "frames");
    if (frames == nullptr || !frames->isArray()) {
        return result;
    }
    // At most the first eight entries are looked at, and those skipped below count towards the
    // eight.
    for (std::size_t index = 0; index < frames->array()->size() && index <= 7; ++index) {
        const JSONValue& frame = (*frames->array())[index];
        const std::string* mime = stringMember(frame, "mimeType");
        if (!frame.isObject() || frame.object()->empty() || mime == nullptr ||
            *mime != "image/png") {
            continue;
        }
        ProjectConversationArtifact artifact;
        // The index is the place in the frames array, not in the result, so a skipped frame leaves
        // a gap. If entry 0 is not a PNG, the first artifact ends in -1 and is named Preview 2.
        // The source below needs the same index to point at the right frame.
        artifact.id = "preview-" + *requestID + "-" + std::to_string(index);
        artifact.kind = ProjectConversationArtifactKind::image;
        artifact.displayName = "Preview " + std::to_string(index + 1);
        artifact.mimeType = "image/png";
        // The size is optional: a frame without it is still listed.
        if (const JSONValue* width = member(frame, "width")) {
            artifact.width = codexIntegerValue(*width);
        }
        if (const JSONValue* height = member(frame, "height")) {
            artifact.height = codexIntegerValue(*height);
        }
        artifact.source = ArtifactPreviewFrameSource{*requestID, static_cast<std::int64_t>(index)};
        result.push_back(std::move(artifact));
    }
    return result;
}

std::vector<ProjectConversationArtifact> renderOutput(const JSONValue& structured) {
    const std::string* state = stringMember(structured, "state");
    const JSONValue* artifactObject = member(structured, "artifact");
    const std::string* jobID = stringMember(structured, "jobID");
    const JSONValue* normalized = member(structured, "normalizedOutput");
    // Each pointer in this chain is looked up only if the one before was found, so the long test
    // below sees null for whatever could not be reached.
    const JSONValue* settings = normalized ? member(*normalized, "settings") : nullptr;
    const std::string* kind = settings ? stringMember(*settings, "kind") : nullptr;
    // All or nothing: a job in another state than succeeded, or a settings kind other than movie
    // and still_image, gives no artifact.
    if (state == nullptr || *state != "succeeded" || artifactObject == nullptr ||
        !artifactObject->isObject() || jobID == nullptr || normalized == nullptr ||
        !normalized->isObject() || settings == nullptr || !settings->isObject() ||
        kind == nullptr || (*kind != "movie" && *kind != "still_image")) {
        return {};
    }
    ProjectConversationArtifact artifact;
    artifact.id = "render-" + *jobID;
    // The kind decides the artifact's type, its name and its MIME type together. A movie is shown
    // as a video of type video/mp4, a still_image as an image of type image/png.
    const bool movie = *kind == "movie";
    artifact.kind =
        movie ? ProjectConversationArtifactKind::video : ProjectConversationArtifactKind::image;
    artifact.displayName = movie ? "Rendered video" : "Rendered image";
    artifact.mimeType = movie ? "video/mp4" : "image/png";
    if (const JSONValue* width = member(*settings, "width")) {
        artifact.width = codexIntegerValue(*width);
    }
    if (const JSONValue* height = member(*settings, "height")) {
        artifact.height = codexIntegerValue(*height);
    }
    artifact.source = ArtifactRenderOutputSource{*jobID, *kind};
    return {artifact};
}

// An entry without a usable id or title is left out, and the rest of the list stays. There is no
// limit on the number here, since artifacts() cuts the list afterwards.
std::vector<ProjectConversationArtifact> audioList(const JSONValue& structured) {
    std::vector<ProjectConversationArtifact> result;
    const JSONValue* audio = member(structured, "audio");
    if (audio == nullptr || !audio->isArray()) {
        return result;
    }
    for (const JSONValue& entry : *audio->array()) {
        const std::string* id = stringMember(entry, "id");
        const std::string* title = stringMember(entry, "title");
        if (id == nullptr || id->empty() || title == nullptr || title->empty()) {
            continue;
        }
        ProjectConversationArtifact artifact;
        artifact.id = "audio-" + *id;
        artifact.kind = ProjectConversationArtifactKind::audio;
        artifact.displayName = prefixCharacters(*title, 256);
        artifact.mimeType = "audio/mpeg";
        if (const JSONValue* duration = member(entry, "durationSeconds")) {
            artifact.durationSeconds = duration->doubleValue();
        }
        artifact.source = ArtifactBundledAudioSource{*id};
        result.push_back(std::move(artifact));
    }
    return result;
}

// Only audioID is required. Without an asset object the artifact is still made, with a general
// name and without type or duration. The id is formed as in audioList(), so a listed id that comes
// back as audioID gives the same artifact id.
std::vector<ProjectConversationArtifact> installedAudio(const JSONValue& structured) {
    const std::string* audioID = stringMember(structured, "audioID");
    if (audioID == nullptr) {
        return {};
    }
    const JSONValue* asset = member(structured, "asset");
    // Guards each lookup below, so an asset that is null or of another type is treated like an
    // absent one.
    const bool hasAsset = asset != nullptr && asset->isObject();
    ProjectConversationArtifact artifact;
    artifact.id = "audio-" + *audioID;
    artifact.kind = ProjectConversationArtifactKind::audio;
    const std::string* name = hasAsset ? stringMember(*asset, "displayName") : nullptr;
    artifact.displayName = prefixCharacters(name ? *name : std::string("Background audio"), 256);
    if (const std::string* type = hasAsset ? stringMember(*asset, "contentType") : nullptr) {
        artifact.mimeType = *type;
    }
    if (const JSONValue* duration = hasAsset ? member(*asset, "durationSeconds") : nullptr) {
        artifact.durationSeconds = duration->doubleValue();
    }
    artifact.source = ArtifactBundledAudioSource{*audioID};
    return {artifact};
}

// ---- approvals ----

// The sentences of a refused approval: the person reads them in the request's row, Codex gets
// them as the answer's error.
constexpr const char* kCommandTooLongRefusal =
    "The command is longer than 128 KiB, too long to show whole, so Mirel refused it.";
constexpr const char* kCommandMissingRefusal =
    "The request names no command Mirel can show, so Mirel refused it.";

// The name goes into the sentence as given. Names taken from a request have been cut to 64
// characters by unknownApprovalField() before they get here.
std::string unknownFieldRefusal(const std::string& field) {
    return "The request asks for something Mirel cannot show (" + field + "), so Mirel refused it.";
}

constexpr const char* kReasonTooLongRefusal =
    "The request's reason is longer than 4000 characters, too long to show whole, so Mirel "
    "refused it.";

// The reason is shown whole under what is asked for, as the command is: one that is not text, or
// too long to show whole, refuses the request instead of being dropped or cut.
std::optional<std::string> reasonRefusal(const JSONValue& params,
                                         std::optional<std::string>& summary) {
    // The return value is the refusal, and the reason goes out through summary, which is left
    // untouched when the request is refused. An absent, null or empty reason is no fault and
    // leaves summary unset.
    const JSONValue* reason = member(params, "reason");
    if (reason == nullptr || reason->isNull()) {
        return std::nullopt;
    }
    if (!reason->isString()) {
        return unknownFieldRefusal("reason");
    }
    if (reason->string()->empty()) {
        return std::nullopt;
    }
    if (!ProjectConversationBounds::isBoundedLength(*reason->string(), 4000, 131072)) {
        return std::string(kReasonTooLongRefusal);
    }
    summary = *reason->string();
    return std::nullopt;
}

// Whatever was filled in before stays, such as the kind, the title and the identifiers, so the
// refused request can still be shown and matched to its turn. The decisions must be cleared
// because the file change branch sets them before its checks.
CodexMappedApproval refusedApproval(CodexMappedApproval approval, std::string refusal) {
    approval.refusal = std::move(refusal);
    approval.availableDecisions.clear();
    return approval;
}

// The first member of `params`, not null, that is not among `known`.
std::optional<std::string> unknownApprovalField(const JSONValue& params,
                                                std::initializer_list<std::string_view> known) {
    // params must be an object, as object() is dereferenced without a test. Members with a null
    // value pass, since they ask for nothing. Only the top level is looked at, so nested values
    // need checks of their own.
    for (const auto& [key, value] : *params.object()) {
        if (!value.isNull() && std::find(known.begin(), known.end(), key) == known.end()) {
            return agent::prefixCharacters(key, 64);
        }
    }
    return std::nullopt;
}

// Why a permission profile may not be granted: one Mirel cannot show, or write access that
// reaches the project library (or a package in it), which Codex's shell never gets.
std::optional<std::string> grantRefusal(const JSONValue& profile, const CodexGrantBounds& bounds) {
    // A profile that has no summary is refused first. approval() depends on this: once nothing is
    // returned from here, it takes the summary as present.
    if (!CodexPermissionProfileValidator::summary(profile)) {
        return std::string(
            "The permissions asked for are not ones Mirel can show, so Mirel refused the "
            "request.");
    }
    std::optional<std::string> reaching;
    // Without a library folder there is nothing to measure against, so the root stands in for it
    // and write access anywhere counts as reaching it.
    if (!bounds.libraryFolder) {
        reaching = CodexPermissionProfileValidator::writeReaching(profile, "/", std::nullopt);
    } else {
        reaching = CodexPermissionProfileValidator::writeReaching(profile, *bounds.libraryFolder,
                                                                  bounds.projectDirectory);
    }
    if (!reaching) {
        return std::nullopt;
    }
    return "The request asks for write access that reaches the project library (" +
           agent::prefixCharacters(*reaching, 300) +
           "); Mirel never grants that to Codex's shell, so it refused the request.";
}

// The line a managed-network approval adds to the permissions: the host and its protocol.
std::optional<std::string> networkContextLine(const JSONValue& context) {
    // The size must be exactly two, so a further member is turned down even when it is null, which
    // hasOnlyMembers() would let pass. An accepted context reads, for example, network host:
    // localhost (http).
    const JSONObject* object = context.object();
    const JSONValue* host = member(context, "host");
    const std::string* protocol = stringMember(context, "protocol");
    if (object == nullptr || object->size() != 2 || !isOneLine(host, 256) || protocol == nullptr ||
        (*protocol != "http" && *protocol != "https" && *protocol != "socks5Tcp" &&
         *protocol != "socks5Udp")) {
        return std::nullopt;
    }
    return "network host: " + *host->string() + " (" + *protocol + ")";
}

// Whether `object` holds no member, not null, beside `known`.
bool hasOnlyMembers(const JSONValue& object, std::initializer_list<std::string_view> known) {
    return !unknownApprovalField(object, known).has_value();
}

constexpr const char* kCommandActionsTooLongRefusal =
    "The actions Codex read in the command are too many or too long to show whole, so Mirel "
    "refused the request.";

// The actions Codex parsed out of the command, each shown on the card: one of another type, with
// a member Mirel does not know or a part it cannot show, refuses the request.
std::optional<std::string> commandActionsRefusal(const JSONValue* value,
                                                 std::vector<RuntimeCommandAction>& actions) {
    // No actions is a valid request. On a refusal, actions keeps the entries read before the one
    // that failed.
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    if (!value->isArray()) {
        return unknownFieldRefusal("commandActions");
    }
    if (value->array()->size() > kMaximumApprovalCommandActions) {
        return std::string(kCommandActionsTooLongRefusal);
    }
    // Adds up the commands of all entries, so many short ones are held to the same limit as one
    // long one.
    std::size_t bytes = 0;
    for (const JSONValue& entry : *value->array()) {
        // The type is looked up only in an object, so once a command has been found the entry is
        // known to be one, as hasOnlyMembers() needs.
        const std::string* type = entry.isObject() ? stringMember(entry, "type") : nullptr;
        const JSONValue* command = type ? member(entry, "command") : nullptr;
        if (command == nullptr || !command->isString()) {
            return unknownFieldRefusal("commandActions");
        }
        bytes += command->string()->size();
        if (bytes > kMaximumApprovalCommandBytes) {
            return std::string(kCommandActionsTooLongRefusal);
        }
        RuntimeCommandAction action{*type, *command->string(), std::nullopt, std::nullopt,
                                    std::nullopt};
        // A one-line member, required or not; false when it is there and cannot be shown.
        const auto oneLine = [&](const char* key, bool required, std::optional<std::string>& out) {
            // out is written only when the part can be shown. An absent or null part is accepted
            // if it is optional, while one that is present but unfit fails in either case.
            const JSONValue* part = member(entry, key);
            if (part == nullptr || part->isNull()) {
                return !required;
            }
            if (!isOneLine(part, 4096)) {
                return false;
            }
            out = *part->string();
            return true;
        };
        // Stays false for a type not listed below, so a new kind of action is refused until it has
        // a branch here.
        bool shown = false;
        // A read must name both its file and its path. The parts of listFiles and search are
        // optional, and an unknown action may carry nothing beside its command.
        if (*type == "read") {
            shown = hasOnlyMembers(entry, {"type", "command", "name", "path"}) &&
                    oneLine("name", true, action.name) && oneLine("path", true, action.path);
        } else if (*type == "listFiles") {
            shown = hasOnlyMembers(entry, {"type", "command", "path"}) &&
                    oneLine("path", false, action.path);
        } else if (*type == "search") {
            shown = hasOnlyMembers(entry, {"type", "command", "path", "query"}) &&
                    oneLine("path", false, action.path) && oneLine("query", false, action.query);
        } else if (*type == "unknown") {
            shown = hasOnlyMembers(entry, {"type", "command"});
        }
        if (!shown) {
            return unknownFieldRefusal("commandActions");
        }
        actions.push_back(std::move(action));
    }
    return std::nullopt;
}

// An argument of a proposed prefix rule as the card shows it: in double quotes, a quote or a
// backslash in it escaped, so that where each word starts and ends is seen.
std::string quotedRuleWord(const std::string& word) {
    // The word say "hi" becomes "say \"hi\"". Without the escapes, a quote inside a word would
    // look like the end of that word.
    std::string quoted = "\"";
    for (const char character : word) {
        if (character == '"' || character == '\\') {
            quoted += '\\';
        }
        quoted += character;
    }
    return quoted + "\"";
}

constexpr const char* kProposedRulesTooLongRefusal =
    "The rules Codex proposes to keep are too many or too long to show whole, so Mirel refused "
    "the request.";

// The lasting rules Codex proposes with the command: a prefix of commands that would run without
// asking, and network hosts always allowed or denied. No answer Mirel gives chooses them (Allow
// answers for this run only) and the card says so; one Mirel cannot show refuses the request.
std::optional<std::string> proposedRulesRefusal(const JSONValue& params,
                                                std::vector<std::string>& rules) {
    if (const JSONValue* prefix = member(params, "proposedExecpolicyAmendment");
        prefix && !prefix->isNull()) {
        // An empty prefix has no words to put on the card, so it is refused like a value that is
        // not a list.
        if (!prefix->isArray() || prefix->array()->empty()) {
            return unknownFieldRefusal("proposedExecpolicyAmendment");
        }
        if (prefix->array()->size() > 256) {
            return std::string(kProposedRulesTooLongRefusal);
        }
        // The prefix git, status gives the line commands starting: "git" "status".
        std::string line = "commands starting: ";
        for (std::size_t index = 0; index < prefix->array()->size(); ++index) {
            const JSONValue& word = (*prefix->array())[index];
            if (!word.isString()) {
                return unknownFieldRefusal("proposedExecpolicyAmendment");
            }
            line += (index == 0 ? "" : " ") + quotedRuleWord(*word.string());
            // Tested after each word, so building stops soon after the limit is passed. The label,
            // the quotes and the escapes count as well.
            if (line.size() > kMaximumApprovalCommandBytes) {
                return std::string(kProposedRulesTooLongRefusal);
            }
        }
        rules.push_back(std::move(line));
    }
    if (const JSONValue* network = member(params, "proposedNetworkPolicyAmendments");
        network && !network->isNull()) {
        if (!network->isArray()) {
            return unknownFieldRefusal("proposedNetworkPolicyAmendments");
        }
        // This limit covers the network rules alone, and the line of the command prefix comes on
        // top. An empty list passes and adds no line.
        if (network->array()->size() > kMaximumApprovalProposedRules) {
            return std::string(kProposedRulesTooLongRefusal);
        }
        for (const JSONValue& entry : *network->array()) {
            const JSONValue* host = entry.isObject() ? member(entry, "host") : nullptr;
            const std::string* action = entry.isObject() ? stringMember(entry, "action") : nullptr;
            // The host is tested first: once it is found, the entry is known to be an object,
            // which hasOnlyMembers() needs. An accepted entry reads, for example, network deny:
            // localhost.
            if (!isOneLine(host, 256) || action == nullptr ||
                (*action != "allow" && *action != "deny") ||
                !hasOnlyMembers(entry, {"host", "action"})) {
                return unknownFieldRefusal("proposedNetworkPolicyAmendments");
            }
            rules.push_back("network " + *action + ": " + *host->string());
        }
    }
    return std::nullopt;
}

// The three outcomes differ: with no list the usual three decisions are offered, something other
// than a list gives nothing, and a list gives the decisions known here, perhaps none. The caller
// refuses the request in the last two cases if no decision is left.
std::optional<std::vector<RuntimeApprovalDecision>> decisionValues(const JSONValue* value) {
    if (value == nullptr || value->isNull()) {
        return std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::decline,
                           RuntimeApprovalDecision::cancel};
    }
    if (!value->isArray()) {
        return std::nullopt;
    }
    std::vector<RuntimeApprovalDecision> result;
    for (const JSONValue& element : *value->array()) {
        const std::string* text = element.string();
        if (text == nullptr) {
            continue;
        }
        std::optional<RuntimeApprovalDecision> decision;
        if (*text == "accept") {
            decision = RuntimeApprovalDecision::accept;
        } else if (*text == "decline") {
            decision = RuntimeApprovalDecision::decline;
        } else if (*text == "cancel") {
            decision = RuntimeApprovalDecision::cancel;
        }
        // Keeps the order of the list and drops words not known here as well as repeats: accept,
        // other, accept, cancel gives accept, cancel.
        if (decision && std::find(result.begin(), result.end(), *decision) == result.end()) {
            result.push_back(*decision);
        }
    }
    return result;
}

// Takes the question whole or not at all: one part that cannot be read gives nothing, and
// approval() then drops the entire request.
std::optional<ConversationChoiceRequest> mappedChoiceRequest(const JSONValue& entry) {
    if (!entry.isObject() || !isToken(member(entry, "id")) ||
        !isBoundedText(member(entry, "header")) || !isBoundedText(member(entry, "question"))) {
        return std::nullopt;
    }
    const JSONValue* isOther = member(entry, "isOther");
    const JSONValue* isSecret = member(entry, "isSecret");
    // The flags may be left out but not set to null, because null is not a boolean. The options
    // below are more lenient and treat null as absent.
    if ((isOther && !isOther->isBool()) || (isSecret && !isSecret->isBool())) {
        return std::nullopt;
    }
    ConversationChoiceRequest request;
    request.id = *stringMember(entry, "id");
    request.title = *stringMember(entry, "header");
    request.prompt = *stringMember(entry, "question");
    const JSONValue* options = member(entry, "options");
    if (options != nullptr && !options->isNull()) {
        if (!options->isArray() || options->array()->size() > 64) {
            return std::nullopt;
        }
        std::set<std::string> labels;
        for (std::size_t index = 0; index < options->array()->size(); ++index) {
            const JSONValue& option = (*options->array())[index];
            // insert() reports whether the label is new. A second option with the same label drops
            // the question, as the user could not tell the two apart.
            if (!option.isObject() || !isBoundedText(member(option, "label")) ||
                !isBoundedText(member(option, "description")) ||
                !labels.insert(*stringMember(option, "label")).second) {
                return std::nullopt;
            }
            // The id is made from the option's place, counted from 0, so the third option is
            // option_2.
            request.options.push_back({"option_" + std::to_string(index),
                                       *stringMember(option, "label"),
                                       *stringMember(option, "description")});
        }
    }
    // A question without options can only be answered in the user's own words, so that is allowed
    // whatever isOther says.
    request.allowsCustomResponse = (isOther && *isOther->boolean()) || request.options.empty();
    request.isSensitive = isSecret && *isSecret->boolean();
    // One question takes exactly one answer.
    request.minimumSelectionCount = 1;
    request.maximumSelectionCount = 1;
    return request;
}

// Accepts only a form with no fields, one that a plain yes or no answers in full. An object type
// with empty properties passes, while one property in it, or a filled required list, does not.
bool isEmptyApprovalSchema(const JSONValue& schema) {
    const JSONObject* object = schema.object();
    if (object == nullptr || object->empty()) {
        return false;
    }
    // A keyword not listed here could demand something the user is never shown, so it rules the
    // schema out.
    for (const auto& [key, value] : *object) {
        if (key != "type" && key != "properties" && key != "required" &&
            key != "additionalProperties") {
            return false;
        }
    }
    const std::string* type = stringMember(schema, "type");
    const JSONValue* properties = member(schema, "properties");
    const JSONValue* required = member(schema, "required");
    const JSONValue* additional = member(schema, "additionalProperties");
    return type && *type == "object" && properties && properties->isObject() &&
           properties->object()->empty() &&
           (required == nullptr || required->isNull() ||
            (required->isArray() && required->array()->empty())) &&
           (additional == nullptr || additional->isNull() ||
            (additional->boolean() && !*additional->boolean()));
}

// Nothing here means only that the approval carries no tool name: mcpToolApproval() goes on
// without it.
std::optional<std::string> mcpToolName(const JSONValue& params, const JSONValue& meta) {
    auto accept = [](const std::string& candidate) -> std::optional<std::string> {
        const JSONValue value(candidate);
        // rfind() from position 0 matches only at the start, so this tests the prefix without
        // searching the rest of the name.
        if (isToken(&value) && candidate.rfind("mirel.", 0) == 0) {
            return candidate;
        }
        return std::nullopt;
    };
    // The name in the metadata wins. params is asked only when the metadata holds no such string,
    // not when the string there is unfit.
    const std::string* candidate = stringMember(meta, "codex_mcp_tool_name");
    if (candidate == nullptr) {
        candidate = stringMember(params, "toolName");
    }
    if (candidate != nullptr) {
        if (auto name = accept(*candidate)) {
            return name;
        }
    }
    // Last resort, also used when the name above was not accepted: the first quoted piece of the
    // message. For Run "mirel.preview.render" now? that is mirel.preview.render. Without a second
    // quote there is no name.
    if (const std::string* message = stringMember(params, "message")) {
        const auto first = message->find('"');
        const auto second =
            first == std::string::npos ? std::string::npos : message->find('"', first + 1);
        if (second != std::string::npos) {
            return accept(message->substr(first + 1, second - first - 1));
        }
    }
    return std::nullopt;
}

std::optional<CodexMappedApproval> mcpToolApproval(const JSONValue& params,
                                                   const std::string& serverName,
                                                   const std::optional<std::string>& thread,
                                                   const std::optional<std::string>& turn) {
    // Stricter than approval(), which skips the comparison when no thread or turn is expected.
    // Here both must be known, as the turn can be taken from them below.
    if (!thread || !turn) {
        return std::nullopt;
    }
    // isToken() takes JSON values, so the two strings are wrapped to be put through the same rule
    // as those in the request.
    const JSONValue threadValue(*thread);
    const JSONValue turnValue(*turn);
    if (!isToken(&threadValue) || !isToken(&turnValue) || !params.isObject()) {
        return std::nullopt;
    }
    const std::string* mode = stringMember(params, "mode");
    const std::string* server = stringMember(params, "serverName");
    // Requests from any other MCP server end here and give nothing.
    if (mode == nullptr || *mode != "form" || server == nullptr || *server != serverName) {
        return std::nullopt;
    }
    const JSONValue* threadID = member(params, "threadId");
    if (!isToken(threadID) || *threadID->string() != *thread ||
        !isBoundedText(member(params, "message"))) {
        return std::nullopt;
    }
    const JSONValue* schema = member(params, "requestedSchema");
    // A form that asks for input cannot be answered by a decision alone, so it is not mapped as an
    // approval.
    if (schema == nullptr || !isEmptyApprovalSchema(*schema)) {
        return std::nullopt;
    }
    const JSONValue* meta = member(params, "_meta");
    const std::string* approvalKind = meta ? stringMember(*meta, "codex_approval_kind") : nullptr;
    if (meta == nullptr || !meta->isObject() || approvalKind == nullptr ||
        *approvalKind != "mcp_tool_call") {
        return std::nullopt;
    }
    // The turn may be left out of the request, unlike the thread, and the expected one is used
    // then. If it is given, it has to match.
    const JSONValue* turnID = member(params, "turnId");
    if (turnID != nullptr && !turnID->isNull() &&
        (!isToken(turnID) || *turnID->string() != *turn)) {
        return std::nullopt;
    }
    CodexMappedApproval approval;
    // Stays in place when the metadata names no usable call, so itemID is never empty.
    approval.itemID = "mirel_mcp_tool_call";
    // The first of the two keys that holds a string settles the matter. If that string is not a
    // valid token the loop still ends, and the default stays.
    for (const char* key : {"codex_mcp_tool_call_id", "codex_call_id"}) {
        if (const JSONValue* candidate = member(*meta, key); candidate && candidate->isString()) {
            if (isToken(candidate)) {
                approval.itemID = *candidate->string();
            }
            break;
        }
    }
    approval.threadID = *thread;
    approval.turnID = *turn;
    approval.kind = RuntimeApprovalKind::mcpTool;
    approval.toolName = mcpToolName(params, *meta);
    approval.title = "Allow this Mirel operation?";
    approval.summary = *stringMember(params, "message");
    approval.availableDecisions = {RuntimeApprovalDecision::cancel,
                                   RuntimeApprovalDecision::decline,
                                   RuntimeApprovalDecision::accept};
    approval.responseShape = CodexMCPToolElicitationShape{};
    return approval;
}

}  // namespace

// Keep this list in step with approval(): its last branch makes no test of the method and takes
// whatever is left for a permissions request. A method added here without a branch there would be
// handled as one.
bool CodexAppServerEventMapper::isApprovalMethod(const std::string& method) {
    return method == "item/commandExecution/requestApproval" ||
           method == "item/fileChange/requestApproval" ||
           method == "item/permissions/requestApproval" || method == "item/tool/requestUserInput" ||
           method == "mcpServer/elicitation/request";
}

// The error may be an object with a message or a bare string. Anything else, and an empty message,
// gives the fallback, so the failure has text to show. Only the text from Codex is cut.
ProjectConversationFailure CodexAppServerEventMapper::runtimeFailure(const JSONValue* error,
                                                                     const std::string& fallback) {
    std::optional<std::string> message;
    if (error != nullptr) {
        if (const std::string* text = stringMember(*error, "message")) {
            message = *text;
        } else if (const std::string* text = error->string()) {
            message = *text;
        }
    }
    const std::string text =
        message && !message->empty() ? prefixCharacters(*message, 4000) : fallback;
    return {Code::runtimeFailed, text, true, false, "Review the Codex status and retry."};
}

// A status that is absent or unknown ends the turn as failed with a protocol error, so that it
// does not seem to run on. The error is read only for a failed turn and is ignored for the other
// statuses.
std::pair<ProjectConversationTurnState, std::optional<ProjectConversationFailure>>
CodexAppServerEventMapper::turnCompletion(const JSONValue* status, const JSONValue* error) {
    const std::string* text = status ? status->string() : nullptr;
    if (text && *text == "completed") {
        return {ProjectConversationTurnState::completed, std::nullopt};
    }
    if (text && *text == "failed") {
        return {ProjectConversationTurnState::failed,
                runtimeFailure(error, "The Codex turn failed.")};
    }
    if (text && *text == "interrupted") {
        return {ProjectConversationTurnState::cancelled, std::nullopt};
    }
    return {ProjectConversationTurnState::failed,
            ProjectConversationFailure(Code::runtimeProtocolError,
                                       "Codex returned an invalid turn completion status.", true,
                                       false, "Restart the Codex connection and retry.")};
}

// Returns nothing for a method or an item it has no event for. The identifiers in the message come
// before those of the context, except where a branch below says otherwise. The time passed in is
// used only for tool summaries.
std::optional<CodexMappedEvent> CodexAppServerEventMapper::notification(
    const std::string& method, const JSONValue& rawParams, const CodexEventContext& context,
    RuntimeDate now) {
    // Parameters that are not an object are read as empty, so each lookup below simply finds
    // nothing.
    const JSONValue& params = objectOrEmpty(rawParams);
    const auto paramThread = stringValue(member(params, "threadId"));
    const auto paramTurn = stringValue(member(params, "turnId"));
    const auto thread = paramThread ? paramThread : context.threadID;
    const auto turn = paramTurn ? paramTurn : context.turnID;
    CodexMappedEvent event;
    event.threadID = thread;
    event.turnID = turn;
    // These two carry the turn as an object with its own id. That id replaces the one set above,
    // and if it is not there the context's turn is used, not turnId.
    if (method == "turn/started" || method == "turn/completed") {
        const JSONValue* turnObject = member(params, "turn");
        const auto turnID = turnObject ? stringValue(member(*turnObject, "id")) : std::nullopt;
        event.turnID = turnID ? turnID : context.turnID;
        if (method == "turn/started") {
            event.kind = Kind::turnStarted;
            event.turnState = ProjectConversationTurnState::running;
        } else {
            event.kind = Kind::turnCompleted;
            const bool isObject = turnObject != nullptr && turnObject->isObject();
            // A turn that is not an object passes null for both values, which turnCompletion()
            // reports as failed with a protocol error.
            auto [state, failure] =
                turnCompletion(isObject ? member(*turnObject, "status") : nullptr,
                               isObject ? member(*turnObject, "error") : nullptr);
            event.turnState = state;
            event.failure = failure;
        }
        return event;
    }
    if (method == "item/agentMessage/delta") {
        event.kind = Kind::assistantTextDelta;
        event.itemID = stringValue(member(params, "itemId"));
        if (const auto delta = stringValue(member(params, "delta"))) {
            // The limit holds for one delta, not for the message they add up to. A delta that is
            // not text still gives an event, only without text.
            event.text = prefixCharacters(*delta, 32000);
        }
        return event;
    }
    if (method == "item/started" || method == "item/completed") {
        const JSONValue* item = member(params, "item");
        const std::string* id = item ? stringMember(*item, "id") : nullptr;
        const std::string* type = item ? stringMember(*item, "type") : nullptr;
        // The id and the type are both needed: one ties the start of an item to its completion,
        // the other selects the branch.
        if (item == nullptr || !item->isObject() || id == nullptr || type == nullptr) {
            return std::nullopt;
        }
        const bool completed = method == "item/completed";
        event.itemID = *id;
        if (*type == "agentMessage") {
            // The start of a message is passed over: its text comes through the deltas and, whole,
            // with the completion.
            if (!completed) {
                return std::nullopt;
            }
            event.kind = Kind::assistantMessageCompleted;
            if (const auto text = stringValue(member(*item, "text"))) {
                event.text = prefixCharacters(*text, 32000);
            }
            return event;
        }
        // A tool summary needs a turn even when neither the message nor the context names one,
        // hence the fixed word at the end.
        const std::string toolTurn =
            paramTurn ? *paramTurn : context.turnID.value_or("unknown_turn");
        auto summary = toolSummary(*item, *type, *id, toolTurn, completed, now);
        if (!summary) {
            return std::nullopt;
        }
        event.kind = completed ? Kind::toolCompleted : Kind::toolStarted;
        event.tool = std::move(summary);
        return event;
    }
    if (method == "warning") {
        event.kind = Kind::warning;
        // The turn is taken from the context even if the message names another, while the thread
        // may still come from the message.
        event.turnID = context.turnID;
        event.text = cutNonEmpty(member(params, "message"), 4000);
        return event;
    }
    if (method == "configWarning") {
        event.kind = Kind::warning;
        // Both identifiers are taken from the context here, so any in the message are ignored.
        event.threadID = context.threadID;
        event.turnID = context.turnID;
        event.text = cutNonEmpty(member(params, "summary"), 4000);
        return event;
    }
    if (method == "error") {
        const JSONValue* willRetry = member(params, "willRetry");
        const ProjectConversationFailure failure =
            runtimeFailure(member(params, "error"), "Codex reported an error.");
        // Only a JSON true counts as a retry. An absent flag, false, or the word true as a string
        // all lead to the failed event, which sets no turn state.
        if (willRetry && willRetry->boolean() && *willRetry->boolean()) {
            // Codex retries on its own (the model service is gone, say): the turn goes on, and
            // the warning carries the retryable failure so the panel can say Codex is retrying.
            event.kind = Kind::warning;
            event.text = failure.message;
            event.failure = failure;
            event.failure->retryable = true;
            event.turnState = ProjectConversationTurnState::running;
        } else {
            event.kind = Kind::failed;
            event.failure = failure;
        }
        return event;
    }
    return std::nullopt;
}

// Serves the start and the completion of an item alike. The state is settled in steps: an error
// reported in the result first, then the item's status, and last the kind of notification.
std::optional<ProjectConversationToolSummary> CodexAppServerEventMapper::toolSummary(
    const JSONValue& item, const std::string& type, const std::string& itemID,
    const std::string& turnID, bool completed, RuntimeDate now) {
    ProjectConversationToolSummary summary;
    std::string fullToolName;
    if (type == "mcpToolCall") {
        summary.kind = ProjectConversationToolKind::mcp;
        summary.serverName = stringValue(member(item, "server"));
        // The name is kept in full in this variable because artifacts() compares it further down.
        // The summary gets a copy of at most 256 characters.
        fullToolName = stringValue(member(item, "tool")).value_or("MCP tool");
        // A read that names one part of the project says so on its card.
        if (const JSONValue* arguments = member(item, "arguments");
            arguments != nullptr && arguments->isObject()) {
            // A section that is not a short single line is left out, without any effect on the
            // rest of the summary.
            if (const JSONValue* section = member(*arguments, "section"); isToken(section)) {
                summary.section = *section->string();
            }
        }
    } else if (type == "commandExecution") {
        summary.kind = ProjectConversationToolKind::command;
        summary.serverName = "codex";
        fullToolName = "Command";
    } else if (type == "fileChange") {
        summary.kind = ProjectConversationToolKind::fileChange;
        summary.serverName = "codex";
        fullToolName = "File changes";
    } else if (type == "webSearch") {
        summary.kind = ProjectConversationToolKind::webSearch;
        summary.serverName = "codex";
        fullToolName = "Web search";
    } else {
        // Other item types have no card, and notification() then returns no event for them.
        return std::nullopt;
    }
    summary.toolName = prefixCharacters(fullToolName, 256);
    summary.id = itemID;
    summary.turnID = turnID;

    const JSONValue* result = member(item, "result");
    // An empty result object counts as no result, so it can neither report an error nor carry
    // artifacts.
    const bool resultCounts = result != nullptr && result->isObject() && !result->object()->empty();
    const JSONValue* structured = nullptr;
    if (resultCounts) {
        // Both spellings are accepted, and the first wins if both hold an object. If it holds
        // something else, the second is tried.
        structured = objectMember(*result, "structuredContent")
                         ? member(*result, "structuredContent")
                         : (objectMember(*result, "structured_content")
                                ? member(*result, "structured_content")
                                : nullptr);
    }
    bool reportsError = false;
    if (resultCounts) {
        // A true under either spelling is enough. A false under one does not undo a true under the
        // other.
        for (const char* key : {"isError", "is_error"}) {
            const JSONValue* flag = member(*result, key);
            reportsError = reportsError || (flag && flag->boolean() && *flag->boolean());
        }
    }
    // The result's own error comes before the status: a call marked completed whose result has
    // isError set to true is shown as failed.
    if (reportsError) {
        summary.state = ProjectConversationToolState::failed;
    } else {
        const std::string* status = stringMember(item, "status");
        if (status && *status == "failed") {
            summary.state = ProjectConversationToolState::failed;
        } else if (status && *status == "declined") {
            summary.state = ProjectConversationToolState::declined;
        } else if (status && (*status == "cancelled" || *status == "interrupted")) {
            summary.state = ProjectConversationToolState::cancelled;
        } else if (status && *status == "completed") {
            summary.state = ProjectConversationToolState::completed;
        } else {
            // An absent or unfamiliar status is read from the notification itself: running at the
            // start, completed at the end.
            summary.state = completed ? ProjectConversationToolState::completed
                                      : ProjectConversationToolState::running;
        }
    }
    // The start is not remembered from the earlier notification, so a completed item has the same
    // time in both fields. How long it took is told by durationMs alone.
    summary.startedAt = now;
    if (completed) {
        summary.completedAt = now;
    }
    if (const JSONValue* duration = member(item, "durationMs")) {
        summary.durationMilliseconds = codexIntegerValue(*duration);
    }
    std::optional<std::string> failureMessage;
    // The sources are tried from the most direct to the least: the error as text, its message, and
    // then, only if the result reports an error, the structured error and the content.
    if (const std::string* error = stringMember(item, "error")) {
        failureMessage = *error;
    } else if (const JSONValue* errorObject = member(item, "error");
               errorObject && stringMember(*errorObject, "message")) {
        failureMessage = *stringMember(*errorObject, "message");
    } else if (reportsError) {
        // reportsError can be true only when result is a filled object, so result may be
        // dereferenced in this branch without another test.
        const JSONValue* structuredError = structured ? member(*structured, "error") : nullptr;
        if (structuredError && stringMember(*structuredError, "message")) {
            failureMessage = *stringMember(*structuredError, "message");
        } else if (const JSONValue* content = member(*result, "content");
                   content && content->isArray()) {
            // The first entry that carries a text: an image or resource entry before it is
            // passed over.
            for (const JSONValue& entry : *content->array()) {
                if (const std::string* text =
                        entry.isObject() ? stringMember(entry, "text") : nullptr) {
                    failureMessage = *text;
                    break;
                }
            }
        }
    }
    // An empty message is treated like none, so the card shows no blank failure.
    if (failureMessage && !failureMessage->empty()) {
        summary.failureMessage = prefixCharacters(*failureMessage, 4000);
    }
    // An item that has only started has no output to show, and the content of a result that
    // reports an error describes the error.
    if (completed && !reportsError) {
        summary.artifacts = artifacts(fullToolName, structured);
    }
    return summary;
}

// The tool name must match exactly, which is why the caller passes it uncut. Other tools end with
// an empty list and so with nothing.
std::optional<std::vector<ProjectConversationArtifact>> CodexAppServerEventMapper::artifacts(
    const std::string& toolName, const JSONValue* structured) {
    if (structured == nullptr || !structured->isObject()) {
        return std::nullopt;
    }
    std::vector<ProjectConversationArtifact> result;
    if (toolName == "mirel.preview.render") {
        result = previewFrames(*structured);
    } else if (toolName == "mirel.render.status") {
        result = renderOutput(*structured);
    } else if (toolName == "mirel.catalog.background_audio.list") {
        result = audioList(*structured);
    } else if (toolName == "mirel.scene.background_audio.install") {
        result = installedAudio(*structured);
    }
    // In practice this limit bites for the audio list: previews stop at eight, and the other two
    // tools give one artifact at most.
    if (result.size() > 16) {
        result.resize(16);
    }
    // Nothing is returned in place of an empty list, so a list that is present holds at least one
    // artifact.
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// One path that cannot be shown voids the whole list, since a list with a gap would hide a file
// from the user. The limit counts changes, and a move adds two paths, so the result can be up to
// twice as long.
std::optional<std::vector<std::string>> CodexAppServerEventMapper::changedFiles(
    const JSONValue& container) {
    const JSONValue* changes = member(container, "changes");
    if (changes == nullptr || !changes->isArray() || changes->array()->empty() ||
        changes->array()->size() > kMaximumApprovalFiles) {
        return std::nullopt;
    }
    std::vector<std::string> files;
    for (const JSONValue& change : *changes->array()) {
        const JSONValue* path = change.isObject() ? member(change, "path") : nullptr;
        if (!isOneLine(path, 4096)) {
            return std::nullopt;
        }
        files.push_back(*path->string());
        // A moved file is written at its target as well, which the change names only there.
        const JSONValue* kind = member(change, "kind");
        // Moving /p/a to /p/b gives both paths, in that order. Both matter, because
        // fileChangeRefusal() can only judge the paths it is given.
        const JSONValue* target =
            kind != nullptr && kind->isObject() ? member(*kind, "move_path") : nullptr;
        if (target != nullptr && !target->isNull()) {
            if (!isOneLine(target, 4096)) {
                return std::nullopt;
            }
            files.push_back(*target->string());
        }
    }
    return files;
}

// Identity comes first: the request must belong to the expected thread and turn before its content
// is looked at. An expected value that is absent matches any request, except for MCP tools.
std::optional<CodexMappedApproval> CodexAppServerEventMapper::approval(
    const std::string& method, const JSONValue& params, const std::string& expectedMCPServerName,
    const std::optional<std::string>& expectedThreadID,
    const std::optional<std::string>& expectedTurnID, const CodexGrantBounds& bounds) {
    // Handled before the common checks because those require an itemId, while this kind takes its
    // item from the metadata.
    if (method == "mcpServer/elicitation/request") {
        return mcpToolApproval(params, expectedMCPServerName, expectedThreadID, expectedTurnID);
    }
    if (!isApprovalMethod(method) || !params.isObject()) {
        return std::nullopt;
    }
    const JSONValue* thread = member(params, "threadId");
    const JSONValue* turn = member(params, "turnId");
    const JSONValue* item = member(params, "itemId");
    if (!isToken(thread) || !isToken(turn) || !isToken(item)) {
        return std::nullopt;
    }
    // A request from another thread or turn gives nothing instead of a refusal, so it leaves no
    // card in this conversation.
    if ((expectedThreadID && *thread->string() != *expectedThreadID) ||
        (expectedTurnID && *turn->string() != *expectedTurnID)) {
        return std::nullopt;
    }
    // The identifiers are filled in before any branch can refuse, so a refused approval also names
    // its thread, turn and item.
    CodexMappedApproval approval;
    approval.threadID = *thread->string();
    approval.turnID = *turn->string();
    approval.itemID = *item->string();
    if (method == "item/commandExecution/requestApproval") {
        approval.kind = RuntimeApprovalKind::commandExecution;
        approval.title = "Allow command execution?";
        approval.responseShape = CodexDecisionShape{};
        // Every field is shown on the card or refuses the request. The proposed rules take effect
        // only with a decision that chooses them, which is never offered: the card says so.
        if (auto field = unknownApprovalField(
                params, {"kind", "threadId", "turnId", "itemId", "startedAtMs", "approvalId",
                         "environmentId", "reason", "command", "cwd", "commandActions",
                         "availableDecisions", "proposedExecpolicyAmendment",
                         "proposedNetworkPolicyAmendments", "additionalPermissions",
                         "networkApprovalContext"})) {
            return refusedApproval(std::move(approval), unknownFieldRefusal(*field));
        }
        // Left out or null is accepted, and otherwise the value must be exactly command. The
        // environment below follows the same pattern with local.
        if (const JSONValue* kind = member(params, "kind");
            kind && !kind->isNull() && !(kind->string() && *kind->string() == "command")) {
            return refusedApproval(std::move(approval), unknownFieldRefusal("kind"));
        }
        if (const JSONValue* environment = member(params, "environmentId");
            environment && !environment->isNull() &&
            !(environment->string() && *environment->string() == "local")) {
            return refusedApproval(std::move(approval), unknownFieldRefusal("environmentId"));
        }
        // The command is what the user consents to: it is shown whole, whatever the reason says,
        // and a request whose command cannot be shown whole is refused.
        const JSONValue* command = member(params, "command");
        // Only the length is tested here. A command that is absent, empty or not text is caught a
        // few lines below with its own sentence.
        if (command && command->isString() &&
            command->string()->size() > kMaximumApprovalCommandBytes) {
            return refusedApproval(std::move(approval), kCommandTooLongRefusal);
        }
        // Read here but handed to the approval only at the end of the branch, so an early return
        // cannot leave decisions on it.
        auto decisions = decisionValues(member(params, "availableDecisions"));
        if (command == nullptr || !command->isString() || command->string()->empty()) {
            return refusedApproval(std::move(approval), kCommandMissingRefusal);
        }
        // Answers offered, none of them one Mirel gives (a lasting rule, "Always allow").
        if (!decisions || decisions->empty()) {
            return refusedApproval(std::move(approval), unknownFieldRefusal("availableDecisions"));
        }
        approval.command = *command->string();
        // The folder it runs in is shown on one line, or the request is refused.
        if (const JSONValue* cwd = member(params, "cwd"); cwd && !cwd->isNull()) {
            if (!isOneLine(cwd, 4096)) {
                return refusedApproval(std::move(approval), unknownFieldRefusal("cwd"));
            }
            approval.workingDirectory = *cwd->string();
        }
        // What the command runs with beyond its sandbox is listed as a permission request's is.
        std::vector<std::string> granted;
        // The same bounds apply as for a separate permissions request, so a command cannot gain
        // write access that such a request would be denied.
        if (const JSONValue* extra = member(params, "additionalPermissions");
            extra && !extra->isNull()) {
            if (auto refusal = grantRefusal(*extra, bounds)) {
                return refusedApproval(std::move(approval), std::move(*refusal));
            }
            // grantRefusal() has already turned down a profile without a summary, so this test
            // only unwraps the value.
            if (auto lines = CodexPermissionProfileValidator::summary(*extra)) {
                granted.push_back(*lines);
            }
        }
        if (const JSONValue* network = member(params, "networkApprovalContext");
            network && !network->isNull()) {
            auto line = networkContextLine(*network);
            if (!line) {
                return refusedApproval(std::move(approval),
                                       unknownFieldRefusal("networkApprovalContext"));
            }
            granted.push_back(std::move(*line));
        }
        if (auto refusal =
                commandActionsRefusal(member(params, "commandActions"), approval.commandActions)) {
            return refusedApproval(std::move(approval), std::move(*refusal));
        }
        if (auto refusal = proposedRulesRefusal(params, approval.proposedRules)) {
            return refusedApproval(std::move(approval), std::move(*refusal));
        }
        if (!granted.empty()) {
            // One entry per line, the permission profile before the network host.
            // requestedPermissions stays unset when neither was asked for.
            std::string lines;
            for (const std::string& part : granted) {
                lines += (lines.empty() ? "" : "\n") + part;
            }
            approval.requestedPermissions = std::move(lines);
        }
        if (auto refusal = reasonRefusal(params, approval.summary)) {
            return refusedApproval(std::move(approval), std::move(*refusal));
        }
        // Set last, so an approval of this kind that offers decisions has come through each check
        // above.
        approval.availableDecisions = *decisions;
        return approval;
    }
    if (method == "item/fileChange/requestApproval") {
        approval.kind = RuntimeApprovalKind::fileChange;
        approval.title = "Allow file changes?";
        // Set before the checks, unlike in the command branch. refusedApproval() takes them away
        // again when one of the checks fails.
        approval.availableDecisions = {RuntimeApprovalDecision::accept,
                                       RuntimeApprovalDecision::decline,
                                       RuntimeApprovalDecision::cancel};
        approval.responseShape = CodexDecisionShape{};
        if (auto field =
                unknownApprovalField(params, {"threadId", "turnId", "itemId", "startedAtMs",
                                              "environmentId", "reason", "changes", "grantRoot"})) {
            return refusedApproval(std::move(approval), unknownFieldRefusal(*field));
        }
        // A root asks for writes under it for the rest of the session: never granted.
        if (const JSONValue* root = member(params, "grantRoot"); root && !root->isNull()) {
            return refusedApproval(std::move(approval), unknownFieldRefusal("grantRoot"));
        }
        if (const JSONValue* environment = member(params, "environmentId");
            environment && !environment->isNull() &&
            !(environment->string() && *environment->string() == "local")) {
            return refusedApproval(std::move(approval), unknownFieldRefusal("environmentId"));
        }
        if (auto refusal = reasonRefusal(params, approval.summary)) {
            return refusedApproval(std::move(approval), std::move(*refusal));
        }
        // The files come with the request when Codex sends them there, otherwise from the file
        // change item it started before asking (the client adds those).
        if (member(params, "changes") != nullptr) {
            // Once the member is there, it must be a readable list. A null, empty or overlong one
            // gives nothing at all, not a refusal and not a request without files.
            auto files = changedFiles(params);
            if (!files) {
                return std::nullopt;
            }
            approval.changedFiles = std::move(*files);
        }
        // changedFiles may still be empty at this point. fileChangeRefusal() finds nothing wrong
        // with an empty list, so the files have to be added before it is asked.
        return approval;
    }
    if (method == "item/tool/requestUserInput") {
        // isBlocking has to be present and a boolean, but either value is accepted. The number of
        // questions must lie between 1 and 8.
        const JSONValue* blocking = member(params, "isBlocking");
        const JSONValue* questions = member(params, "questions");
        if (blocking == nullptr || !blocking->isBool() || questions == nullptr ||
            !questions->isArray() || questions->array()->empty() ||
            questions->array()->size() > 8) {
            return std::nullopt;
        }
        std::set<std::string> identifiers;
        for (const JSONValue& entry : *questions->array()) {
            auto request = mappedChoiceRequest(entry);
            // insert() fails for an id already seen. Two questions with the same id could not be
            // told apart in the answer, so the request is dropped.
            if (!request || !identifiers.insert(request->id).second) {
                return std::nullopt;
            }
            approval.choiceRequests.push_back(std::move(*request));
        }
        approval.kind = RuntimeApprovalKind::choice;
        // A single question lends the card its own title and prompt. With several, a general title
        // stands above them, and the texts stay in choiceRequests.
        if (approval.choiceRequests.size() == 1) {
            approval.title = approval.choiceRequests.front().title;
            approval.summary = approval.choiceRequests.front().prompt;
        } else {
            approval.title = "More information is needed";
        }
        // Cancel is the only decision on offer, because choosing an answer is not a decision of
        // this kind. The response shape keeps its own copy of the questions.
        approval.availableDecisions = {RuntimeApprovalDecision::cancel};
        approval.responseShape = CodexUserInputShape{approval.choiceRequests};
        return approval;
    }
    // item/permissions/requestApproval
    approval.kind = RuntimeApprovalKind::permissions;
    // No test of the method is needed here: isApprovalMethod() let five through, and the other
    // four have returned above.
    approval.title = "Allow additional permissions?";
    if (auto field =
            unknownApprovalField(params, {"threadId", "turnId", "itemId", "startedAtMs",
                                          "environmentId", "cwd", "reason", "permissions"})) {
        return refusedApproval(std::move(approval), unknownFieldRefusal(*field));
    }
    if (const JSONValue* environment = member(params, "environmentId");
        environment && !environment->isNull() &&
        !(environment->string() && *environment->string() == "local")) {
        return refusedApproval(std::move(approval), unknownFieldRefusal("environmentId"));
    }
    const JSONValue* permissions = member(params, "permissions");
    // A null profile gets past the field check above, which ignores nulls, so it is caught here
    // together with an absent one.
    if (permissions == nullptr || permissions->isNull()) {
        return refusedApproval(std::move(approval), unknownFieldRefusal("permissions"));
    }
    // Dereferenced below without a test. That holds only because grantRefusal() turns down a
    // profile that has no summary, so its call must stay between the two.
    const auto profileSummary = CodexPermissionProfileValidator::summary(*permissions);
    if (auto refusal = grantRefusal(*permissions, bounds)) {
        return refusedApproval(std::move(approval), std::move(*refusal));
    }
    // What is asked for is shown on its own, the reason under it, so no reason hides it.
    approval.requestedPermissions = *profileSummary;
    if (auto refusal = reasonRefusal(params, approval.summary)) {
        return refusedApproval(std::move(approval), std::move(*refusal));
    }
    // For this turn only: a grant for the session would outlive Stop, so none is offered. Turning
    // it down grants nothing and the turn goes on (as the real CLI takes any answer but a grant),
    // so it is a decline, never a Cancel, which stops the turn on every other card.
    approval.availableDecisions = {RuntimeApprovalDecision::accept,
                                   RuntimeApprovalDecision::decline};
    // Carries the requested profile itself, the same value that was summarised and checked above,
    // so what is answered does not drift from what was shown.
    approval.responseShape = CodexPermissionsShape{*permissions};
    return approval;
}

// The first file that fails refuses the whole change, as it is approved or refused in one piece.
// The answer describes the disk at the time of the call: links or folders changed later are not
// seen.
std::optional<std::string> CodexAppServerEventMapper::fileChangeRefusal(
    const std::vector<std::string>& files, const CodexGrantBounds& bounds) {
    const auto shown = [](const std::string& file) { return prefixCharacters(file, 300); };
    const auto unplaceable = [&](const std::string& file) {
        return "Mirel cannot tell where the change writes (" + shown(file) +
               "), so it refused the change.";
    };
    const auto folder = [](const std::optional<std::filesystem::path>& path)
        -> std::optional<std::filesystem::path> {
        // A relative folder would depend on this process's current directory, so it counts as
        // unusable. Folders go through landingPath() like the files do, since a link on one side
        // only would keep two names of the same place from matching.
        if (!path || path->is_relative()) {
            return std::nullopt;
        }
        return landingPath(path->string(), std::nullopt);
    };
    const auto library = folder(bounds.libraryFolder);
    const auto data = folder(bounds.dataFolder);
    const auto runtime = folder(bounds.runtimeFolder);
    const auto working = folder(bounds.projectDirectory);
    for (const std::string& file : files) {
        const auto path = landingPath(file, working);
        // Refuses when the places cannot be compared. A library folder is required, while the data
        // and runtime folders count against the change only if they were given and could not be
        // resolved. An unusable project folder matters here for relative paths alone.
        if (!path || !library || (bounds.dataFolder && !data) ||
            (bounds.runtimeFolder && !runtime)) {
            return unplaceable(file);
        }
        // Comes before the data folder test, whose exception for the project folder therefore
        // cannot open anything inside the library.
        if (touches(*path, *library)) {
            return "The change writes into the project library (" + shown(file) +
                   "); Codex changes a project only through Mirel's tools, so Mirel refused the "
                   "change.";
        }
        // With the data in /d and the project in /d/p, a change at /d/p/a passes, while /d/x is
        // refused. So is /d itself, which holds the data without lying in /d/p. The runtime folder
        // has no such exception.
        if ((data && touches(*path, *data) && !(working && liesIn(*path, *working))) ||
            (runtime && touches(*path, *runtime))) {
            return "The change writes into Mirel's own data (" + shown(file) +
                   "); Codex never changes that, so Mirel refused the change.";
        }
        // Comparing paths cannot reveal a second hard link, which may lie in one of the folders
        // just checked. The file is refused as one whose place cannot be told.
        if (mayHaveOtherNames(*path)) {
            return unplaceable(file);
        }
    }
    // Nothing was found against any of the files. This is no approval in itself: the user's
    // decision is still needed.
    return std::nullopt;
}

}  // namespace mirel::runtimehost
