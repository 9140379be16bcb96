/*
 * Decides whether the context can draw with reversed depth and switches the clip range for the
 * length of a scope. A mapping should pass through supportedDepthMapping before it reaches
 * DepthMappingScope, which calls glClipControl without checking.
 */
#include "Mirel/Engine/Passes/DepthMapping.h"

#include <cstring>

#include "Mirel/Engine/GL/GL.h"

namespace mirel::engine {
namespace {

bool hasClipControl() {
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Version 4.5 gives 45 and passes; 4.1 gives 41 and falls through to the extension list.
    if (major * 10 + minor >= 45) {
        return true;
    }
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

DepthMapping supportedDepthMapping(DepthMapping preferred) {
    if (preferred == DepthMapping::reversed && hasClipControl()) {
        return DepthMapping::reversed;
    }
    return DepthMapping::conventional;
}

DepthMappingScope::DepthMappingScope(DepthMapping mapping)
    : changed_(mapping == DepthMapping::reversed) {
    // Conventional mapping makes no call at all, so it works where glClipControl does not exist.
    if (changed_) {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    }
}

DepthMappingScope::~DepthMappingScope() {
    if (changed_) {
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
}

}  // namespace mirel::engine
