#include "Mirel/Engine/GL/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Mirel/Engine/EngineFailure.h"

namespace mirel::engine {
namespace {

std::string eglErrorText(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string("The graphics system could not ") + step + " (EGL error " + code + ").";
}

// Initialising an EGL display is reference counted per display; one shared initialisation avoids
// one renderer's teardown terminating the display another renderer still uses.
EGLDisplay surfacelessDisplay() {
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    std::call_once(once, [] {
        const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (extensions == nullptr ||
            std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) {
            failure = "The graphics system has no surfaceless platform for off-screen rendering.";
            return;
        }
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            failure = "The graphics system cannot open a platform display.";
            return;
        }
        EGLDisplay candidate =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (candidate == EGL_NO_DISPLAY || eglInitialize(candidate, &major, &minor) != EGL_TRUE) {
            failure = eglErrorText("open its off-screen display");
            return;
        }
        display = candidate;
    });
    if (display == EGL_NO_DISPLAY) {
        throw EngineFailure("graphics_unavailable", failure);
    }
    return display;
}

}  // namespace

GLContext::GLContext() {
    EGLDisplay display = surfacelessDisplay();
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        throw EngineFailure("graphics_unavailable", eglErrorText("select desktop OpenGL"));
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A surfaceless context may need no config at all; take one when the driver offers it.
    if (eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE || count == 0) {
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        throw EngineFailure("graphics_unavailable", eglErrorText("create an OpenGL 3.3 context"));
    }
    display_ = display;
    context_ = context;
}

GLContext::~GLContext() {
    if (context_ != nullptr) {
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
    }
}

void GLContext::makeCurrent() {
    // The bound API is per thread; a context may be used from a thread that never chose one.
    eglBindAPI(EGL_OPENGL_API);
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
        throw EngineFailure("graphics_unavailable", eglErrorText("make its context current"));
    }
}

void GLContext::release() {
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace mirel::engine
