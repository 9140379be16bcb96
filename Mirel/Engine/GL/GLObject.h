/*
 * Gives each kind of OpenGL object a move-only owner whose type carries its delete call. The
 * `make...Name` functions generate raw names, which a caller wraps at once in the matching alias;
 * from then on destruction, reassignment or `reset` deletes them. Name 0 means nothing is owned.
 * OpenGL deletes in the calling thread's current context, so owners must go while theirs is
 * current.
 */
#pragma once

#include <utility>

#include "Mirel/Engine/GL/GL.h"

namespace mirel::engine {

// An owned OpenGL object name, deleted with `Delete` when the owner goes. Moves, never copies.
template <void (*Delete)(GLuint)>
class GLObject {
public:
    GLObject() = default;
    explicit GLObject(GLuint name) : name_(name) {}
    ~GLObject() { reset(); }
    // The source is left with 0, so its destructor deletes nothing and the name keeps one owner.
    GLObject(GLObject&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    GLObject& operator=(GLObject&& other) noexcept {
        // Without this test, moving an object onto itself would delete its name and leave it
        // empty.
        if (this != &other) {
            reset();
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    // Clearing the name makes a second call, or the destructor after it, do nothing.
    void reset() {
        if (name_ != 0) {
            Delete(name_);
            name_ = 0;
        }
    }

private:
    GLuint name_ = 0;
};

namespace gl_delete {
inline void texture(GLuint name) {
    glDeleteTextures(1, &name);
}
inline void framebuffer(GLuint name) {
    glDeleteFramebuffers(1, &name);
}
inline void renderbuffer(GLuint name) {
    glDeleteRenderbuffers(1, &name);
}
inline void buffer(GLuint name) {
    glDeleteBuffers(1, &name);
}
inline void vertexArray(GLuint name) {
    glDeleteVertexArrays(1, &name);
}
// Programs are deleted by value, one at a time, unlike the count-and-array calls above.
inline void program(GLuint name) {
    glDeleteProgram(name);
}
}  // namespace gl_delete

using GLTextureName = GLObject<gl_delete::texture>;
using GLFramebufferName = GLObject<gl_delete::framebuffer>;
using GLRenderbufferName = GLObject<gl_delete::renderbuffer>;
using GLBufferName = GLObject<gl_delete::buffer>;
using GLVertexArrayName = GLObject<gl_delete::vertexArray>;
using GLProgramName = GLObject<gl_delete::program>;

// Returns a bare name that nothing deletes until a GLObject takes it.
inline GLuint makeTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}
inline GLuint makeFramebufferName() {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}
inline GLuint makeBufferName() {
    GLuint name = 0;
    glGenBuffers(1, &name);
    return name;
}
inline GLuint makeVertexArrayName() {
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return name;
}

}  // namespace mirel::engine
