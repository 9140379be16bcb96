#pragma once

#include <span>
#include <string_view>

namespace mirel::engine {

struct EmbeddedShader {
    std::string_view name;
    std::string_view source;
};

// Generated at build time from the files in Mirel/Engine/Shaders.
std::span<const EmbeddedShader> embeddedShaders();

}  // namespace mirel::engine
