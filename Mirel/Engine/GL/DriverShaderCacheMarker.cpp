/*
 * Names an empty file after a SHA-256 digest and uses its presence as a yes-or-no record. The
 * constructor hashes the driver's two strings and the embedded shaders into the path, write
 * creates the file there, and isPresent looks for it. The static checks need no digest: they look
 * through a folder for a marker of any name. Presence and absence checks both consult the Mesa
 * switches first, so a disabled driver cache gives the same answer whatever is on disk.
 */
#include "Mirel/Engine/GL/DriverShaderCacheMarker.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/ShaderSources.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::engine {
namespace {

// Whether an environment variable is set to one of the values Mesa reads as true.
bool driverFlagSet(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    if (value == nullptr) {
        return false;
    }
    const std::string text(value);
    return text == "1" || text == "true" || text == "yes" || text == "y";
}

bool driverCacheOff() {
    // Mesa has two names for this switch, and either one being set is enough.
    return driverFlagSet("MESA_SHADER_CACHE_DISABLE") || driverFlagSet("MESA_GLSL_CACHE_DISABLE");
}

std::filesystem::path markersDirectory() {
    return support::cachesDirectory() / "GraphicsShaders";
}

std::string_view glString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // glGetString returns null on an error, which becomes an empty view here. The text belongs to
    // the driver; the constructor hashes it at once and keeps no view of it.
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace

DriverShaderCacheMarker DriverShaderCacheMarker::forCurrentContext(
    const std::filesystem::path& directory) {
    return DriverShaderCacheMarker(directory, glString(GL_RENDERER), glString(GL_VERSION));
}

DriverShaderCacheMarker DriverShaderCacheMarker::forCurrentContext() {
    return forCurrentContext(markersDirectory());
}

bool DriverShaderCacheMarker::noneIn(const std::filesystem::path& directory) {
    // With the driver's cache off isPresent answers true for every marker, so no marker can be
    // called sure to be absent.
    if (driverCacheOff()) {
        return false;
    }
    std::error_code error;
    auto it = std::filesystem::directory_iterator(directory, error);
    if (error) {
        // No folder is a new home; one that cannot be read says nothing.
        return error == std::errc::no_such_file_or_directory;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error || it->path().extension() == ".marker") {
            return false;
        }
    }
    return true;
}

bool DriverShaderCacheMarker::noneInCachesFolder() {
    return noneIn(markersDirectory());
}

DriverShaderCacheMarker::DriverShaderCacheMarker(const std::filesystem::path& directory,
                                                 std::string_view renderer,
                                                 std::string_view version) {
    support::SHA256Hasher hasher;
    // Each text with its length in front, so no two lists of texts hash alike.
    const auto add = [&hasher](std::string_view text) {
        // For example "ab", "c" is hashed as "2:ab1:c" and "a", "bc" as "1:a2:bc"; without the
        // lengths both would be "abc".
        hasher.update(std::to_string(text.size()) + ":");
        hasher.update(text);
    };
    add(renderer);
    add(version);
    // Names and order count as well as sources: renaming or reordering shaders also changes the
    // digest, and so the file looked for.
    for (const EmbeddedShader& shader : embeddedShaders()) {
        add(shader.name);
        add(shader.source);
    }
    file_ = directory / (hasher.finalizeHex() + ".marker");
}

bool DriverShaderCacheMarker::isPresent() const {
    if (driverCacheOff()) {
        return true;
    }
    std::error_code error;
    // Taking an error code keeps this from throwing; a path that cannot be examined counts as
    // absent.
    return std::filesystem::is_regular_file(file_, error);
}

void DriverShaderCacheMarker::write() const {
    try {
        std::error_code error;
        std::filesystem::create_directories(file_.parent_path(), error);
        // The content is empty because only the file's existence and name carry meaning.
        support::writeFileAtomically(file_, "", 0600);
    } catch (const std::exception&) {
        // Only a head start is lost.
    }
}

}  // namespace mirel::engine
