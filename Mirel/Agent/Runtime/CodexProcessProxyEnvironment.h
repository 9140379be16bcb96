#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirel::agent {

using ProcessEnvironment = std::map<std::string, std::string>;

// The proxy variables handed to every Codex process. Decoding does not validate; `validate` and
// `merging` do.
struct CodexProcessProxyEnvironment {
    std::optional<std::string> httpProxy;   // HTTP_PROXY
    std::optional<std::string> httpsProxy;  // HTTPS_PROXY
    std::optional<std::string> allProxy;    // ALL_PROXY
    std::optional<std::string> noProxy;     // NO_PROXY

    friend bool operator==(const CodexProcessProxyEnvironment&,
                           const CodexProcessProxyEnvironment&) = default;

    // Throws the invalid proxy failure (ProjectConversationFailure, "runtime_proxy_unavailable").
    void validate() const;
    // The environment with all eight proxy variables removed and the present fields written under
    // their upper- and lower-case names. Throws like validate().
    ProcessEnvironment merging(ProcessEnvironment environment) const;
    // Whether a proxy is in use (one of the three proxy URLs; noProxy alone does not count).
    bool hasProxy() const { return httpProxy || httpsProxy || allProxy; }
};

// Whether a proxy URL passes the rules: at most 2,048 characters without control characters, a
// scheme http/https/socks5/socks5h, a host, no credentials, query or fragment, an empty or "/"
// path and a port 1-65535 when given.
bool isValidProxyURL(const std::string& value);

// True when some scalar is of category Cc or Cf (ill-formed text counts as containing one).
bool containsProcessControlCharacter(const std::string& text);

// One entry of the desktop's proxy settings.
struct SystemProxyEntry {
    bool enabled = false;
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
};

// What the desktop reports about its proxy settings.
struct SystemProxySettings {
    SystemProxyEntry http;
    SystemProxyEntry https;
    SystemProxyEntry socks;
    std::optional<std::vector<std::string>> exceptions;
};

// Finds the proxy settings for Codex: the desktop's proxies when it has usable ones, else the
// process's proxy variables.
class CodexProcessProxyEnvironmentResolver {
public:
    using SettingsSource = std::function<SystemProxySettings()>;

    // `settings` reads the desktop's settings (GNOME's proxy settings by default, see
    // desktopProxySettingsSource); `environment` the process's.
    explicit CodexProcessProxyEnvironmentResolver(
        SettingsSource settings = {}, std::function<ProcessEnvironment()> environment = {});

    // Throws ProjectConversationFailure ("runtime_proxy_unavailable").
    CodexProcessProxyEnvironment current() const;

    static ProcessEnvironment currentProcessEnvironment();

private:
    SettingsSource settings_;
    std::function<ProcessEnvironment()> environment_;
};

}  // namespace mirel::agent
