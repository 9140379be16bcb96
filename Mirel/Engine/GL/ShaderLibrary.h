#pragma once

#include <string>
#include <string_view>

namespace mirel::engine {

// The GLSL sources compiled into the library from Mirel/Engine/Shaders at build time.
class ShaderLibrary {
public:
    // The source of a shader file with its `#include "Name.glsl"` lines expanded (each file once).
    // Throws EngineFailure for an unknown name.
    static std::string source(std::string_view fileName);
};

}  // namespace mirel::engine
