#pragma once

#include <stdexcept>
#include <string>

namespace mirel::engine {

// A failure of the graphics system: no display or context, a shader that does not compile, a
// framebuffer the driver refuses, an image that cannot be decoded. Carries a stable code.
class GLFailure : public std::runtime_error {
public:
    GLFailure(std::string code, const std::string& message)
        : std::runtime_error(message), code(std::move(code)) {}
    std::string code;
};

}  // namespace mirel::engine
