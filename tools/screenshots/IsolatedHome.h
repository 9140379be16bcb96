#pragma once

#include <stdlib.h>

#include <QByteArray>
#include <filesystem>
#include <string>

namespace mirel::screenshots {

// Points the per-user data, cache and configuration folders at a fresh temporary home named after
// `name`, so that a drawing reads and writes none of the user's own. Call before the application
// is made. Returns the home.
inline std::filesystem::path isolateHome(const std::string& name) {
    std::string pattern = "/tmp/mirel-" + name + "-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(pattern.data());
    for (const char* folder : {"data", "cache", "config"})
        std::filesystem::create_directories(home / folder);
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / "data").string()));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / "cache").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
    return home;
}

}  // namespace mirel::screenshots
