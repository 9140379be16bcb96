#pragma once

#include <exception>
#include <string>
#include <utility>

namespace mirel::engine {

// A failure of the engine's CPU side (bad image data, a model file that cannot be read, a font
// that cannot be found), with a stable code and an English sentence.
class EngineFailure : public std::exception {
public:
    EngineFailure(std::string code, std::string message)
        : code(std::move(code)), message(std::move(message)) {}

    std::string code;     // "model_malformed"
    std::string message;  // "The model file is not a valid glTF binary."
    const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace mirel::engine
