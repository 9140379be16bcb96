/*
 * Turns a stop request into an exception, checked only at the moment throwIfCancelled is called.
 */
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {

const char* OperationCancelled::what() const noexcept {
    return "The operation was cancelled.";
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
}

}  // namespace mirel::support
