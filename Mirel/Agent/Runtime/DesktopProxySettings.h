#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"

namespace mirel::agent {

// One value of the desktop's settings store, in the type the store keeps it.
using DesktopSettingValue = std::variant<std::string, std::int64_t, std::vector<std::string>>;

// Reads keys of the desktop's settings store (GNOME's GSettings on Linux).
class DesktopSettingsReading {
public:
    virtual ~DesktopSettingsReading() = default;
    // Nothing when the schema or key is unknown or holds another type.
    virtual std::optional<DesktopSettingValue> value(std::string_view schema,
                                                     std::string_view key) const = 0;
};

// The GNOME proxy settings ("org.gnome.system.proxy" and its "http", "https" and "socks"
// children) as the resolver's entries. Only the "manual" mode names proxies: an entry is enabled
// when its host is set, and its port is the stored one (0 when unset, which the resolver treats as
// unusable); the ignore-hosts list is the exceptions. Automatic configuration by a proxy script
// cannot be turned into proxy variables and, like "none", yields no entries. Proxy credentials are
// never read: a proxy URL in the environment carries none.
SystemProxySettings gnomeProxySettings(const DesktopSettingsReading& reader);

// The desktop's settings store through GIO, or null when GIO is not available or the GNOME proxy
// schema is not installed.
std::unique_ptr<DesktopSettingsReading> makeDesktopSettingsReader();

// Reads the desktop's proxy settings anew at every call; no entries without a settings store.
CodexProcessProxyEnvironmentResolver::SettingsSource desktopProxySettingsSource();

}  // namespace mirel::agent
