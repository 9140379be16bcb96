#include "Mirel/Engine/GL/GLDriverLock.h"

#include <mutex>

namespace mirel::engine {
namespace {

std::mutex& driverMutex() {
    static std::mutex mutex;
    return mutex;
}

// How many scopes of the thread hold the driver; the first takes the mutex, the last gives it.
thread_local int heldDepth = 0;

}  // namespace

GLDriverScope::GLDriverScope() {
    if (heldDepth++ == 0) {
        driverMutex().lock();
    }
}

GLDriverScope::~GLDriverScope() {
    if (--heldDepth == 0) {
        driverMutex().unlock();
    }
}

bool GLDriverScope::isHeldByThisThread() {
    return heldDepth > 0;
}

GLDriverPause::GLDriverPause() : depth_(heldDepth) {
    if (depth_ > 0) {
        heldDepth = 0;
        driverMutex().unlock();
    }
}

GLDriverPause::~GLDriverPause() {
    if (depth_ > 0) {
        driverMutex().lock();
        heldDepth = depth_;
    }
}

}  // namespace mirel::engine
