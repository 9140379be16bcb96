/*
 * Makes sure Codex has the application's plugin, by running codex commands and judging their JSON
 * output. The ensure method checks where the application runs from and whether Codex is present,
 * then reads the plugin list. Only when the plugin is not listed does install add the marketplace,
 * if needed, and the plugin, then read the list again as proof. An entry from another source stops
 * the setup instead of being replaced. Command and parsing errors become one failure type with a
 * message and advice, while cancellation travels as its own exception until the use case converts
 * it.
 */
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"

#include <QUrl>

#include <algorithm>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::agent {

using Failure = LocalCodexPluginInstallationFailure;
using scene::JSONValue;

namespace {

// Serves both as the argument of "plugin add" and for the exact, case-sensitive match against
// pluginId in the list, so the two uses cannot drift apart.
constexpr const char* kPluginID = "mirel@mirel";
constexpr const char* kMarketplaceName = "mirel";

Failure invalidStatus() {
    return {Failure::Code::invalidResponse, "Codex returned an invalid Plugin status response.",
            "Update Codex, then retry from Mirel.", true};
}
Failure marketplaceConflict() {
    return {Failure::Code::marketplaceConflict,
            "A different Codex marketplace is already using the Mirel name.",
            "Review the Mirel marketplace in Codex before retrying.", false};
}

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Gives null both for a value that is not an object and for a missing key, so one null check
// covers both. A key that holds JSON null is a different case, which is why callers also ask
// isNull().
const JSONValue* member(const JSONValue& value, std::string_view key) {
    const auto* object = value.object();
    return object ? object->find(key) : nullptr;
}

struct PluginRecord {
    std::optional<std::string> version;
    bool installed = false;
    bool enabled = false;
    // The first string is the sourceType, the second the source text; empty when Codex gave no
    // source.
    std::optional<std::pair<std::string, std::string>> source;
};

// An absent or null source is accepted and yields nothing, but one that is present must hold two
// strings. Both list readers call this for each record before looking at its name or ID, so a
// malformed source on an unrelated entry fails the whole list.
std::optional<std::pair<std::string, std::string>> marketplaceSource(const JSONValue& record) {
    const JSONValue* source = member(record, "marketplaceSource");
    if (source == nullptr || source->isNull()) {
        return std::nullopt;
    }
    const JSONValue* type = member(*source, "sourceType");
    const JSONValue* text = member(*source, "source");
    if (type == nullptr || !type->isString() || text == nullptr || !text->isString()) {
        throw invalidStatus();
    }
    return std::pair{*type->string(), *text->string()};
}

// The output of a JSON command; anything else is an invalid status.
JSONValue decodedCodexStatus(const std::string& text) {
    try {
        return scene::LosslessJSONValueCodec::decode(text);
    } catch (...) {
        throw invalidStatus();
    }
}

std::vector<std::string> pluginListArguments() {
    return {"plugin", "list", "--json"};
}

// The application's plugin in the output of "plugin list", when Codex lists it. Throws the
// invalid status for a malformed list or the plugin listed twice, and the marketplace conflict
// when it is not installed from the official marketplace.
std::optional<PluginRecord> listedMirelPlugin(const std::string& output,
                                              const CodexPluginMarketplaceSource& marketplace) {
    const JSONValue envelope = decodedCodexStatus(output);
    const JSONValue* installed = member(envelope, "installed");
    if (installed == nullptr || !installed->isArray()) {
        throw invalidStatus();
    }
    std::vector<PluginRecord> matches;
    for (const JSONValue& record : *installed->array()) {
        const JSONValue* id = member(record, "pluginId");
        const JSONValue* isInstalled = member(record, "installed");
        const JSONValue* enabled = member(record, "enabled");
        const JSONValue* version = member(record, "version");
        // Only version may be missing or null. The other three must be present with the right
        // type, even in records of other plugins.
        if (id == nullptr || !id->isString() || isInstalled == nullptr || !isInstalled->isBool() ||
            enabled == nullptr || !enabled->isBool() ||
            (version != nullptr && !version->isNull() && !version->isString())) {
            throw invalidStatus();
        }
        const auto source = marketplaceSource(record);
        if (*id->string() == kPluginID) {
            matches.push_back(
                {version && version->isString() ? std::optional(*version->string()) : std::nullopt,
                 *isInstalled->boolean(), *enabled->boolean(), source});
        }
    }
    if (matches.size() > 1) {
        throw invalidStatus();
    }
    // Not being listed is an ordinary answer here: ensure takes it as the cue to install, while
    // install takes it as a missing confirmation.
    if (matches.empty()) {
        return std::nullopt;
    }
    const PluginRecord& record = matches.front();
    // A record marked as not installed, or one without a source, counts as a conflict too.
    // Whatever is returned is therefore installed and official, and callers need to test only
    // enabled.
    if (!record.installed || !record.source ||
        !marketplace.isOfficial(record.source->first, record.source->second)) {
        throw marketplaceConflict();
    }
    return record;
}

// Whether the output of "plugin marketplace list" holds the application's marketplace (false:
// Codex has none of that name). Throws the invalid status for a malformed list or the name
// listed twice, and the marketplace conflict when the name points somewhere else.
bool listsOfficialMirelMarketplace(const std::string& output,
                                   const CodexPluginMarketplaceSource& marketplace) {
    const JSONValue marketplaces = decodedCodexStatus(output);
    const JSONValue* list = member(marketplaces, "marketplaces");
    if (list == nullptr || !list->isArray()) {
        throw invalidStatus();
    }
    int matching = 0;
    bool official = false;
    for (const JSONValue& record : *list->array()) {
        const JSONValue* name = member(record, "name");
        if (name == nullptr || !name->isString()) {
            throw invalidStatus();
        }
        const auto source = marketplaceSource(record);
        if (*name->string() == kMarketplaceName) {
            ++matching;
            // Holds the value of the last match, which is enough because several matches are
            // rejected below. A match without a source gives false and ends as a conflict.
            official = source && marketplace.isOfficial(source->first, source->second);
        }
    }
    if (matching > 1) {
        throw invalidStatus();
    }
    if (matching == 1 && !official) {
        throw marketplaceConflict();
    }
    return matching == 1;
}

ProcessEnvironment codexProcessEnvironment(
    const LocalCodexPluginInstaller::Environment& environment) {
    try {
        return environment.processEnvironment();
    } catch (...) {
        throw Failure(Failure::Code::commandFailed,
                      "Mirel could not prepare the local Codex environment.",
                      "Check the system proxy settings, then retry.", true);
    }
}

// An empty version, one of more than 128 grapheme clusters or one with a control character is
// dropped without an error, so the plugin's state is still reported. Exactly 128 clusters pass.
std::optional<std::string> cleanedVersion(const std::optional<std::string>& version) {
    if (!version || version->empty() || support::graphemeClusterCount(*version) > 128 ||
        containsProcessControlCharacter(*version)) {
        return std::nullopt;
    }
    return version;
}

}  // namespace

bool CodexPluginMarketplaceSource::isOfficial(const std::string& sourceType,
                                              const std::string& source) const {
    if (lowercased(sourceType) != "git") {
        return false;
    }
    const QUrl url(QString::fromStdString(source), QUrl::StrictMode);
    // A port, user name, password, query or fragment rejects the source even when host and path
    // match. QUrl gives port -1 only when none is written, so an explicit 443 is refused as well.
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https") ||
        url.host().toLower().toStdString() != lowercased(host) || url.port() != -1 ||
        !url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() ||
        url.hasFragment()) {
        return false;
    }
    // Slashes go before the suffix: "/Acme/Tools.git/" becomes "/acme/tools.git/", then
    // "/acme/tools.git", then "/acme/tools", which matches account "acme" and repository "tools".
    // A path such as "/acme/tools/.git" keeps its last slash and does not match.
    std::string path = lowercased(url.path().toStdString());
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".git") == 0) {
        path.resize(path.size() - 4);
    }
    return path == "/" + lowercased(account) + "/" + lowercased(repository);
}

LocalCodexPluginInstaller::LocalCodexPluginInstaller(
    Environment environment, std::shared_ptr<CodexPluginCommandRunner> runner)
    : environment_(std::move(environment)), runner_(std::move(runner)) {}

std::string LocalCodexPluginInstaller::command(const std::filesystem::path& codex,
                                               const std::vector<std::string>& arguments,
                                               const ProcessEnvironment& environment,
                                               std::stop_token stop) {
    try {
        return runner_->run(codex, arguments, environment, stop);
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (const CodexPluginCommandFailure& failure) {
        // The runner can fail for another reason, such as a failed launch, while a stop is already
        // requested; cancellation then wins over the failure.
        support::throwIfCancelled(stop);
        if (failure.kind == CodexPluginCommandFailure::Kind::timedOut) {
            throw Failure(Failure::Code::commandFailed,
                          "Codex did not finish the Mirel Plugin setup in time.",
                          "Check the network and proxy settings, then retry.", true);
        }
        if (failure.kind == CodexPluginCommandFailure::Kind::invalidOutput) {
            throw invalidStatus();
        }
        // Reached for launchFailed and nonzeroExit, which share this message.
        throw Failure(Failure::Code::commandFailed,
                      "Codex could not complete the Mirel Plugin setup.",
                      "Check the Codex installation and network, then retry.", true);
    }
}

EnsureLocalCodexPluginResult LocalCodexPluginInstaller::ensure(const EnsureLocalCodexPluginRequest&,
                                                               std::stop_token stop) {
    support::throwIfCancelled(stop);
    const auto now = [] { return std::chrono::system_clock::now(); };
    // Compares normalised text only: "/opt/x/../mirel" equals "/opt/mirel", but a symbolic link to
    // the same file does not match. The check stands before the first command, so a copy in
    // another place changes nothing in Codex.
    if (environment_.applicationExecutable.lexically_normal() !=
        environment_.supportedApplicationExecutable.lexically_normal()) {
        return {LocalCodexPluginInstallationState::applicationLocationUnsupported, std::nullopt,
                false, now()};
    }
    const auto codex = environment_.locateCodex();
    if (!codex) {
        return {LocalCodexPluginInstallationState::codexNotInstalled, std::nullopt, false, now()};
    }
    // Built once and handed on to install, so all commands of one setup run with the same proxy
    // and environment values.
    const ProcessEnvironment environment = codexProcessEnvironment(environment_);
    // A listed plugin ends the work here. A disabled one is reported as disabled and not switched
    // on, and the false in the result, unlike the true from install, tells that this call added
    // nothing.
    if (const auto record = listedMirelPlugin(
            command(*codex, pluginListArguments(), environment, stop), environment_.marketplace)) {
        return {record->enabled ? LocalCodexPluginInstallationState::ready
                                : LocalCodexPluginInstallationState::disabled,
                cleanedVersion(record->version), false, now()};
    }
    return install(*codex, environment, stop);
}

EnsureLocalCodexPluginResult LocalCodexPluginInstaller::install(
    const std::filesystem::path& codex, const ProcessEnvironment& environment,
    std::stop_token stop) {
    if (!listsOfficialMirelMarketplace(
            command(codex, {"plugin", "marketplace", "list", "--json"}, environment, stop),
            environment_.marketplace)) {
        // The JSON answer is not used, as a failed command throws. If the setup stops after this
        // step, a later call finds the marketplace listed and goes straight to adding the plugin.
        command(codex,
                {"plugin", "marketplace", "add", environment_.marketplace.shortForm(), "--ref",
                 "main", "--json"},
                environment, stop);
    }
    support::throwIfCancelled(stop);
    command(codex, {"plugin", "add", kPluginID, "--json"}, environment, stop);
    // Exit status 0 from "plugin add" is not taken as proof. The list is read again under the same
    // rules as in ensure, so a wrong source still throws the conflict here, and a plugin that is
    // missing or disabled fails below.
    const auto confirmed = listedMirelPlugin(
        command(codex, pluginListArguments(), environment, stop), environment_.marketplace);
    if (!confirmed || !confirmed->enabled) {
        throw Failure(Failure::Code::invalidResponse,
                      "Codex did not confirm the Mirel Plugin installation.",
                      "Retry from Mirel after Codex is available.", true);
    }
    return {LocalCodexPluginInstallationState::ready, cleanedVersion(confirmed->version), true,
            std::chrono::system_clock::now()};
}

EnsureLocalCodexPluginUseCase::EnsureLocalCodexPluginUseCase(
    std::shared_ptr<LocalCodexPluginInstalling> installer)
    : installer_(std::move(installer)) {}

// Turns both signs of cancellation, a requested stop and OperationCancelled, into a single failure
// with the code cancelled. Other exceptions from the installer pass through unchanged.
EnsureLocalCodexPluginResult EnsureLocalCodexPluginUseCase::execute(
    const EnsureLocalCodexPluginRequest& request, std::stop_token stop) const {
    const Failure cancelled(Failure::Code::cancelled, "The Mirel Plugin setup was cancelled.",
                            std::nullopt, true);
    if (stop.stop_requested()) {
        throw cancelled;
    }
    try {
        auto result = installer_->ensure(request, stop);
        // A stop that arrives while the installer finishes discards its result. Nothing is rolled
        // back, so a plugin added by then stays in Codex and the next call can find it listed.
        if (stop.stop_requested()) {
            throw cancelled;
        }
        return result;
    } catch (const support::OperationCancelled&) {
        throw cancelled;
    }
}

}  // namespace mirel::agent
