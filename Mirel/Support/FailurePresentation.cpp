/*
 * Rethrows a held exception so that the handlers can tell a cancellation from any other failure.
 */
#include "Mirel/Support/FailurePresentation.h"

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {

bool isOperationCancelled(const std::exception_ptr& failure) {
    // Rethrowing a null pointer is undefined behaviour.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace mirel::support
