/*
 * Looks a shader up by name among the sources embedded in the build and pastes the files it
 * includes in place of their include lines, depth first.
 */
#include "Mirel/Engine/GL/ShaderLibrary.h"

#include <set>
#include <sstream>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/ShaderSources.h"

namespace mirel::engine {
namespace {

std::string_view rawSource(std::string_view fileName) {
    for (const EmbeddedShader& shader : embeddedShaders()) {
        if (shader.name == fileName) {
            return shader.source;
        }
    }
    throw EngineFailure("shader_missing",
                        "The shader \"" + std::string(fileName) + "\" is not part of this build.");
}

void expand(std::string_view fileName, std::set<std::string>& included, std::string& out) {
    // The name goes in before its lines are read, so files that include each other end here
    // instead of recursing forever.
    if (!included.insert(std::string(fileName)).second) {
        return;
    }
    std::istringstream lines{std::string(rawSource(fileName))};
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view kInclude = "#include \"";
        if (line.starts_with(kInclude)) {
            // For `#include "Common.glsl"` the prefix takes 10 characters and the closing quote is
            // at 21, which leaves the 11 of the name.
            const auto end = line.find('"', kInclude.size());
            expand(std::string_view(line).substr(kInclude.size(), end - kInclude.size()), included,
                   out);
            continue;
        }
        out += line;
        out += '\n';
    }
}

}  // namespace

std::string ShaderLibrary::source(std::string_view fileName) {
    std::set<std::string> included;
    std::string out;
    expand(fileName, included, out);
    return out;
}

}  // namespace mirel::engine
