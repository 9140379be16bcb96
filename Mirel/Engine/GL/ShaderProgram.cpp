/*
 * Compiles a vertex and a fragment stage from the embedded sources, links them into one program
 * and sets its uniforms by name. The constructor does all the building, so an object made from
 * shader files holds a linked program or was never made. The setters find their uniform through a
 * cache of locations and write to whichever program is in use, so use() has to come before them.
 * All of it but the default constructor needs a current GL context.
 */
#include "Mirel/Engine/GL/ShaderProgram.h"

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/ShaderLibrary.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::engine {
namespace {

GLuint compile(GLenum stage, std::string_view file, const std::vector<std::string>& defines) {
    // GLSL wants #version ahead of everything but blanks and comments, so the defines follow it
    // and the file's text comes last; a shader file can't carry a #version of its own.
    std::string text = "#version 330 core\n";
    for (const std::string& define : defines) {
        text += "#define " + define + "\n";
    }
    text += ShaderLibrary::source(file);
    // Created only after source() has returned, so an unknown file throws with no GL shader to
    // clean up.
    const GLuint shader = glCreateShader(stage);
    const char* sources[] = {text.c_str()};
    glShaderSource(shader, 1, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        throw EngineFailure("shader_compile_failed",
                            "The shader \"" + std::string(file) + "\" did not compile: " + log);
    }
    return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(std::string_view vertexFile, std::string_view fragmentFile,
                             const std::vector<std::string>& defines) {
    const support::PerformanceTraceSpan traced("shader.build");
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexFile, defines);
    GLuint fragment = 0;
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragmentFile, defines);
    } catch (...) {
        // The vertex stage is a bare GL name without an owner, so it is deleted by hand when the
        // second stage throws.
        glDeleteShader(vertex);
        throw;
    }
    program_ = GLProgramName(glCreateProgram());
    glAttachShader(program_.get(), vertex);
    glAttachShader(program_.get(), fragment);
    glLinkProgram(program_.get());
    // Deleting an attached shader only marks it; GL frees it once the program goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_.get(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program_.get(), GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program_.get(), length, nullptr, log.data());
        throw EngineFailure("shader_link_failed", "The shaders \"" + std::string(vertexFile) +
                                                      "\" and \"" + std::string(fragmentFile) +
                                                      "\" did not link: " + log);
    }
}

void ShaderProgram::use() const {
    glUseProgram(program_.get());
}

GLint ShaderProgram::location(const char* uniform) {
    auto found = locations_.find(uniform);
    if (found == locations_.end()) {
        // A uniform the linker dropped gives -1, which is cached too; GL ignores writes to
        // location -1.
        found = locations_.emplace(uniform, glGetUniformLocation(program_.get(), uniform)).first;
    }
    return found->second;
}

// Sampler uniforms take their texture unit through this overload. The argument's type picks the GL
// call: a float uniform needs 1.0f, as a plain 1 would go out as an int, which GL refuses.
void ShaderProgram::set(const char* uniform, int value) {
    glUniform1i(location(uniform), value);
}
void ShaderProgram::set(const char* uniform, float value) {
    glUniform1f(location(uniform), value);
}
void ShaderProgram::set(const char* uniform, float x, float y) {
    glUniform2f(location(uniform), x, y);
}
void ShaderProgram::set(const char* uniform, float x, float y, float z) {
    glUniform3f(location(uniform), x, y, z);
}
void ShaderProgram::set(const char* uniform, float x, float y, float z, float w) {
    glUniform4f(location(uniform), x, y, z, w);
}
// `count` is in vectors, not floats: a count of 4 reads 12 floats.
void ShaderProgram::setVec3Array(const char* uniform, const float* values, int count) {
    glUniform3fv(location(uniform), count, values);
}
void ShaderProgram::setVec4Array(const char* uniform, const float* values, int count) {
    glUniform4fv(location(uniform), count, values);
}
void ShaderProgram::setMatrix(const char* uniform, const float* columnMajor4x4) {
    glUniformMatrix4fv(location(uniform), 1, GL_FALSE, columnMajor4x4);
}
void ShaderProgram::setMatrix3(const char* uniform, const float* columnMajor3x3) {
    glUniformMatrix3fv(location(uniform), 1, GL_FALSE, columnMajor3x3);
}

}  // namespace mirel::engine
