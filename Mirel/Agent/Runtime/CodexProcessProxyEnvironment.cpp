/*
 * Decides which proxy a Codex process gets and writes it into that process's environment. The
 * resolver turns the desktop's entries into URLs and, if at least one is usable, takes the
 * desktop's settings as a whole; otherwise it reads the process's own proxy variables. The two
 * sources are not mixed. Either result is validated before it is returned, and merging validates
 * again because the struct's fields can be set freely.
 */
#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

#include "Mirel/Agent/Runtime/DesktopProxySettings.h"
#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/Support/UnicodeText.h"

// POSIX leaves this declaration to the program. It must stay outside the namespaces to name the C
// library's variable.
extern char** environ;

namespace mirel::agent {

namespace {

ProjectConversationFailure invalidProxyFailure() {
    return {ProjectConversationFailure::Code::runtimeProxyUnavailable,
            "Mirel could not use the configured network proxy.", false, true,
            "Check the system proxy settings and retry."};
}

// For a desktop proxy that is switched on but gives no usable URL, when the process variables
// offer no proxy either. A value that breaks the rules gets invalidProxyFailure instead.
ProjectConversationFailure unreadableSystemProxyFailure() {
    return {ProjectConversationFailure::Code::runtimeProxyUnavailable,
            "Mirel could not read the configured system network proxy.", false, true,
            "Review the system network proxy settings and retry."};
}

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char outside ASCII may have.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An empty value passes; processValue drops blank ones before asking.
bool isValidNoProxy(const std::string& value) {
    return support::graphemeClusterCount(value) <= 8192 && !containsProcessControlCharacter(value);
}

std::optional<std::string> candidateValue(const SystemProxyEntry& entry, const char* scheme,
                                          bool& enabled) {
    if (!entry.enabled) {
        return std::nullopt;
    }
    // Set before the checks below, so that an entry that is on but incomplete still counts as
    // enabled. current() needs this to tell a broken setting from no proxy at all.
    enabled = true;
    if (!entry.host || !entry.port || *entry.port < 1 || *entry.port > 65535) {
        return std::nullopt;
    }
    const std::string host = support::trimmingWhitespaceAndNewlines(*entry.host);
    if (host.empty()) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(QString::fromStdString(host));
    // The range check above ran on the 64-bit value, so this narrowing cannot change the port.
    url.setPort(static_cast<int>(*entry.port));
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url.toString().toStdString();
}

// The upper-case name is tried first. A blank or invalid value does not end the search but falls
// through to the lower-case name, and if neither is usable the variable counts as unset rather
// than as an error.
std::optional<std::string> processValue(const ProcessEnvironment& environment, const char* upper,
                                        const char* lower, bool isProxyURL) {
    for (const char* name : {upper, lower}) {
        const auto found = environment.find(name);
        if (found == environment.end()) {
            continue;
        }
        const std::string trimmed = support::trimmingWhitespaceAndNewlines(found->second);
        if (trimmed.empty()) {
            continue;
        }
        if (isProxyURL ? isValidProxyURL(trimmed) : isValidNoProxy(trimmed)) {
            return trimmed;
        }
    }
    return std::nullopt;
}

}  // namespace

bool containsProcessControlCharacter(const std::string& text) {
    return support::containsControlOrFormatCharacter(text);
}

bool isValidProxyURL(const std::string& value) {
    if (support::graphemeClusterCount(value) > 2048 || containsProcessControlCharacter(value)) {
        return false;
    }
    // Strict mode makes Qt reject malformed text, where its default mode would try to repair it
    // and so accept a value other than the one passed on.
    const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const std::string scheme = lowercased(url.scheme().toStdString());
    if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h") {
        return false;
    }
    if (url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        return false;
    }
    const QString path = url.path();
    if (!path.isEmpty() && path != QStringLiteral("/")) {
        return false;
    }
    // QUrl reports -1 when the URL names no port, which is allowed. Port 0 is refused.
    const int port = url.port();
    return port == -1 || (port >= 1 && port <= 65535);
}

// Absent fields pass, so an empty struct is valid and stands for "no proxy".
void CodexProcessProxyEnvironment::validate() const {
    for (const auto* field : {&httpProxy, &httpsProxy, &allProxy}) {
        if (*field && !isValidProxyURL(**field)) {
            throw invalidProxyFailure();
        }
    }
    if (noProxy && !isValidNoProxy(*noProxy)) {
        throw invalidProxyFailure();
    }
}

ProcessEnvironment CodexProcessProxyEnvironment::merging(ProcessEnvironment environment) const {
    validate();
    // Both spellings go before anything is written, so a field that is absent here cannot survive
    // as an inherited value. With only httpProxy set, an inherited ALL_PROXY is gone from the
    // result.
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy"}) {
        environment.erase(name);
    }
    const std::pair<const std::optional<std::string>*, std::pair<const char*, const char*>>
        fields[] = {
            {&httpProxy, {"HTTP_PROXY", "http_proxy"}},
            {&httpsProxy, {"HTTPS_PROXY", "https_proxy"}},
            {&allProxy, {"ALL_PROXY", "all_proxy"}},
            {&noProxy, {"NO_PROXY", "no_proxy"}},
        };
    // Programs differ in which spelling they read, so both get the same value.
    for (const auto& [field, names] : fields) {
        if (*field) {
            environment[names.first] = **field;
            environment[names.second] = **field;
        }
    }
    return environment;
}

// An empty `settings` is replaced here by the desktop source, while an empty `environment` stays
// empty and makes current() read the real process environment.
CodexProcessProxyEnvironmentResolver::CodexProcessProxyEnvironmentResolver(
    SettingsSource settings, std::function<ProcessEnvironment()> environment)
    : settings_(settings ? std::move(settings) : desktopProxySettingsSource()),
      environment_(std::move(environment)) {}

ProcessEnvironment CodexProcessProxyEnvironmentResolver::currentProcessEnvironment() {
    ProcessEnvironment result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Only the first '=' separates name from value, so "A=b=c" gives "A" and "b=c". An entry
        // without one is skipped, and for a repeated name emplace keeps the first value.
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            result.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return result;
}

// Reads both sources anew on each call, so a changed desktop setting takes effect the next time it
// is called.
CodexProcessProxyEnvironment CodexProcessProxyEnvironmentResolver::current() const {
    const SystemProxySettings settings = settings_ ? settings_() : SystemProxySettings{};
    const ProcessEnvironment environment =
        environment_ ? environment_() : currentProcessEnvironment();

    bool anyEnabled = false;
    const auto http = candidateValue(settings.http, "http", anyEnabled);
    // The scheme says how the proxy itself is reached, not which traffic it carries, so the entry
    // for HTTPS traffic also gets an "http" URL.
    const auto https = candidateValue(settings.https, "http", anyEnabled);
    const auto socks = candidateValue(settings.socks, "socks5", anyEnabled);

    // One usable entry is enough to ignore the process variables, NO_PROXY included; other desktop
    // entries that were on but unusable are simply left out.
    if (http || https || socks) {
        CodexProcessProxyEnvironment result{http, https, socks, std::nullopt};
        if (settings.exceptions) {
            std::string joined;
            for (const std::string& entry : *settings.exceptions) {
                const std::string trimmed = support::trimmingWhitespaceAndNewlines(entry);
                // A blank or unprintable exception is skipped by itself, so it does not make
                // validate() reject the whole result.
                if (trimmed.empty() || containsProcessControlCharacter(trimmed)) {
                    continue;
                }
                if (!joined.empty()) {
                    joined += ',';
                }
                joined += trimmed;
            }
            if (!joined.empty()) {
                // The same limit as in isValidNoProxy, so a very long exception list is shortened
                // instead of refused.
                result.noProxy = prefixCharacters(joined, 8192);
            }
        }
        // candidateValue checks only that Qt accepts the URL; the stricter rules of
        // isValidProxyURL are applied here.
        result.validate();
        return result;
    }

    CodexProcessProxyEnvironment result{
        processValue(environment, "HTTP_PROXY", "http_proxy", true),
        processValue(environment, "HTTPS_PROXY", "https_proxy", true),
        processValue(environment, "ALL_PROXY", "all_proxy", true),
        processValue(environment, "NO_PROXY", "no_proxy", false)};
    // Failing here keeps Codex from quietly connecting directly although the user switched a proxy
    // on. With no desktop entry enabled, a result without a proxy is normal and is returned.
    if (!result.hasProxy() && anyEnabled) {
        throw unreadableSystemProxyFailure();
    }
    result.validate();
    return result;
}

}  // namespace mirel::agent
