#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Mirel/Engine/GL/GLObject.h"

namespace mirel::engine {

// A linked vertex + fragment program built from the embedded shader files, with `#define`s put
// in front of both stages (the variants of one shader). Uniform locations are looked up once.
class ShaderProgram {
public:
    ShaderProgram() = default;
    // Throws EngineFailure with the driver's log when a stage does not compile or link.
    ShaderProgram(std::string_view vertexFile, std::string_view fragmentFile,
                  const std::vector<std::string>& defines = {});

    void use() const;
    GLuint name() const { return program_.get(); }
    explicit operator bool() const { return static_cast<bool>(program_); }

    void set(const char* uniform, int value);
    void set(const char* uniform, float value);
    void set(const char* uniform, float x, float y);
    void set(const char* uniform, float x, float y, float z);
    void set(const char* uniform, float x, float y, float z, float w);
    void setVec3Array(const char* uniform, const float* values, int count);
    void setVec4Array(const char* uniform, const float* values, int count);
    void setMatrix(const char* uniform, const float* columnMajor4x4);
    void setMatrix3(const char* uniform, const float* columnMajor3x3);

private:
    GLint location(const char* uniform);
    GLProgramName program_;
    std::unordered_map<std::string, GLint> locations_;
};

}  // namespace mirel::engine
