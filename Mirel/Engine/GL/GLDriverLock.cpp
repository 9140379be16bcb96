#include "Mirel/Engine/GL/GLDriverLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace mirel::engine {
namespace {

std::mutex& driverMutex() {
    static std::mutex mutex;
    return mutex;
}

// How many scopes of the thread hold the driver; the first takes the mutex, the last gives it.
thread_local int heldDepth = 0;

// Threads blocked taking the driver, and how many times it has been taken: a thread letting
// others in knows one did when the count moves.
std::atomic<int> waitingThreads = 0;
std::atomic<std::uint64_t> timesTaken = 0;

void takeDriver() {
    ++waitingThreads;
    driverMutex().lock();
    --waitingThreads;
    ++timesTaken;
}

}  // namespace

GLDriverScope::GLDriverScope() {
    if (heldDepth++ == 0) {
        takeDriver();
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

void GLDriverScope::letWaitingThreadsIn() {
    if (heldDepth == 0 || waitingThreads.load() == 0) {
        return;
    }
    const std::uint64_t seen = timesTaken.load();
    driverMutex().unlock();
    // A mutex given up is often taken again by the thread that gave it before a sleeping
    // waiter wakes: it waits for the waiter to have it (or for no one to wait any more).
    while (timesTaken.load() == seen && waitingThreads.load() > 0) {
        std::this_thread::yield();
    }
    takeDriver();
}

GLDriverPause::GLDriverPause() : depth_(heldDepth) {
    if (depth_ > 0) {
        heldDepth = 0;
        driverMutex().unlock();
    }
}

GLDriverPause::~GLDriverPause() {
    if (depth_ > 0) {
        takeDriver();
        heldDepth = depth_;
    }
}

}  // namespace mirel::engine
