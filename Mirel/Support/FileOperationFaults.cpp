/*
 * Answers each consultation from one process-wide table that holds a countdown for every step,
 * beside a separate table of counters. Arming and clearing change the countdowns under a mutex and
 * then recompute one summary flag; consult reads that flag before it locks, so an unarmed process
 * never waits on the mutex here. The counters are independent atomics, untouched by arming or
 * clearing. The text names of the steps are defined here too.
 */
#include "Mirel/Support/FileOperationFaults.h"

#include <array>
#include <atomic>
#include <mutex>

namespace mirel::support {

std::string_view toString(FileOperationStep step) {
    switch (step) {
        case FileOperationStep::open:
            return "open";
        case FileOperationStep::read:
            return "read";
        case FileOperationStep::write:
            return "write";
        case FileOperationStep::fsync:
            return "fsync";
        case FileOperationStep::close:
            return "close";
        case FileOperationStep::rename:
            return "rename";
        case FileOperationStep::fsyncDirectory:
            return "fsyncDirectory";
        case FileOperationStep::createDirectory:
            return "createDirectory";
        case FileOperationStep::setPermissions:
            return "setPermissions";
        case FileOperationStep::remove:
            return "remove";
        case FileOperationStep::lock:
            return "lock";
        case FileOperationStep::inspect:
            return "inspect";
    }
    // Reached only by a value that is no enumerator. With no default label, a compiler can still
    // warn when a new step lacks a case.
    return "unknown";
}

namespace {

// A default-constructed Arming is the disarmed state; clearing a step, or firing a one-time fault,
// assigns exactly that.
struct Arming {
    bool armed = false;
    bool persistent = false;
    int remainingPasses = 0;
    int errnoValue = 0;
};

// The arrays are indexed by the enumerator's value, so kFileOperationStepCount must grow with the
// enum or a new step would index past their end.
struct FaultState {
    std::mutex mutex;
    std::array<Arming, kFileOperationStepCount> armings{};
    std::atomic<bool> anyArmed{false};
    std::array<std::atomic<long long>, kFileOperationStepCount> counts{};

    // Call with the mutex held after every change to an `armed` field: a flag left false would
    // make consult skip an armed step.
    void refreshAnyArmedLocked() {
        bool any = false;
        for (const Arming& arming : armings) {
            any = any || arming.armed;
        }
        anyArmed.store(any, std::memory_order_release);
    }
};

FaultState& state() {
    static FaultState instance;
    return instance;
}

std::size_t indexOf(FileOperationStep step) {
    return static_cast<std::size_t>(step);
}

void arm(FileOperationStep step, int afterCount, int errnoValue, bool persistent) {
    FaultState& s = state();
    std::lock_guard lock(s.mutex);
    // A negative count means no passes. An errno of 0 becomes EIO because consult returns 0 for
    // "go ahead", so a fault carrying 0 would go unnoticed.
    s.armings[indexOf(step)] = Arming{true, persistent, afterCount < 0 ? 0 : afterCount,
                                      errnoValue == 0 ? EIO : errnoValue};
    s.refreshAnyArmedLocked();
}

}  // namespace

void FileOperationFaultInjector::failAt(FileOperationStep step, int afterCount, int errnoValue) {
    arm(step, afterCount, errnoValue, false);
}

void FileOperationFaultInjector::failAlwaysFrom(FileOperationStep step, int afterCount,
                                                int errnoValue) {
    arm(step, afterCount, errnoValue, true);
}

void FileOperationFaultInjector::clear() {
    FaultState& s = state();
    std::lock_guard lock(s.mutex);
    s.armings.fill(Arming{});
    s.refreshAnyArmedLocked();
}

void FileOperationFaultInjector::clear(FileOperationStep step) {
    FaultState& s = state();
    std::lock_guard lock(s.mutex);
    s.armings[indexOf(step)] = Arming{};
    s.refreshAnyArmedLocked();
}

bool FileOperationFaultInjector::isArmed(FileOperationStep step) {
    FaultState& s = state();
    std::lock_guard lock(s.mutex);
    return s.armings[indexOf(step)].armed;
}

long long FileOperationFaultInjector::consultationCount(FileOperationStep step) {
    return state().counts[indexOf(step)].load(std::memory_order_relaxed);
}

void FileOperationFaultInjector::resetCounts() {
    for (auto& count : state().counts) {
        count.store(0, std::memory_order_relaxed);
    }
}

int FileOperationFaultInjector::consult(FileOperationStep step) noexcept {
    FaultState& s = state();
    // Counted ahead of the flag test, so consultations are counted even while nothing is armed.
    s.counts[indexOf(step)].fetch_add(1, std::memory_order_relaxed);
    if (!s.anyArmed.load(std::memory_order_acquire)) {
        return 0;
    }
    // The flag speaks for all steps together, so this step's own slot still has to be checked
    // under the lock.
    std::lock_guard lock(s.mutex);
    Arming& arming = s.armings[indexOf(step)];
    if (!arming.armed) {
        return 0;
    }
    // With afterCount 2, two consultations lower the count to 1 and then 0 and pass; the third
    // falls through and fails. A persistent arming stays at 0 and so fails each time.
    if (arming.remainingPasses > 0) {
        --arming.remainingPasses;
        return 0;
    }
    // Copied first, since resetting the slot below wipes the value.
    const int errnoValue = arming.errnoValue;
    if (!arming.persistent) {
        arming = Arming{};
        s.refreshAnyArmedLocked();
    }
    return errnoValue;
}

ScopedFileOperationFault::ScopedFileOperationFault(FileOperationStep step, int afterCount,
                                                   int errnoValue)
    : step_(step) {
    FileOperationFaultInjector::failAt(step, afterCount, errnoValue);
}

// Disarms the step whatever armed it last; an arming that this object replaced does not come back.
ScopedFileOperationFault::~ScopedFileOperationFault() {
    FileOperationFaultInjector::clear(step_);
}

}  // namespace mirel::support
