#include "Mirel/Engine/GL/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/GLDriverLock.h"

namespace mirel::engine {
namespace {

std::string eglErrorText(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string("The graphics system could not ") + step + " (EGL error " + code + ").";
}

EGLDisplay sharedDisplay = EGL_NO_DISPLAY;

// The file names of the shared objects loaded in the process.
std::set<std::string> loadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            }
            return 0;
        },
        &names);
    return names;
}

// Keeps the graphics driver the display loaded (every object loaded since `before`) for the life
// of the process: terminating the display would otherwise unload it during exit, and the leak
// checker, no longer able to see the driver's globals, would report what they still point to.
void keepObjectsLoadedSince(const std::set<std::string>& before) {
    for (const std::string& name : loadedObjects()) {
        if (!before.contains(name)) {
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
}

// At exit the shared display is terminated, which destroys the driver's screen and joins its
// threads (llvmpipe's rasteriser and compute pools, the shader cache queue) while the process is
// still whole, instead of leaving them to wind down while exit handlers (the leak checker's among
// them) run. A context still current on some thread keeps its resources until it is released, as
// EGL defines.
void terminateSharedDisplay() {
    if (sharedDisplay != EGL_NO_DISPLAY) {
        eglMakeCurrent(sharedDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(sharedDisplay);
        eglReleaseThread();
    }
}

// Initialising an EGL display is reference counted per display; one shared initialisation avoids
// one renderer's teardown terminating the display another renderer still uses. It lasts until the
// process exits.
// Held while a thread starts the driver (initialises the shared display).
std::timed_mutex& driverStart() {
    static auto* const mutex = new std::timed_mutex;
    return *mutex;
}

EGLDisplay surfacelessDisplay() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        const std::lock_guard starting(driverStart());
        const std::set<std::string> before = loadedObjects();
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
        sharedDisplay = candidate;
        keepObjectsLoadedSince(before);
        std::atexit(terminateSharedDisplay);
    });
    if (sharedDisplay == EGL_NO_DISPLAY) {
        throw EngineFailure("graphics_unavailable", failure);
    }
    return sharedDisplay;
}

}  // namespace

void waitUntilNoDriverStarts(std::chrono::milliseconds bound) {
    std::unique_lock waited(driverStart(), std::defer_lock);
    (void)waited.try_lock_for(bound);
}

GLContext::GLContext() {
    // The driver lists every context of the display; one made or destroyed while another draws
    // is read half made or after it is gone.
    const GLDriverScope driver;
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
    const GLDriverScope driver;
    if (context_ != nullptr) {
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
    }
}

void GLContext::makeCurrent() {
    // Binding a context, and unbinding it (which flushes what it drew), is work on the driver.
    const GLDriverScope driver;
    // The bound API is per thread; a context may be used from a thread that never chose one.
    eglBindAPI(EGL_OPENGL_API);
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
        throw EngineFailure("graphics_unavailable", eglErrorText("make its context current"));
    }
}

void GLContext::release() {
    const GLDriverScope driver;
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace mirel::engine
