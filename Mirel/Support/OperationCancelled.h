#pragma once

#include <exception>
#include <stop_token>

namespace mirel::support {

// Thrown when a blocking operation notices that its stop token was triggered.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// Throws OperationCancelled when `stop` has been requested.
void throwIfCancelled(const std::stop_token& stop);

}  // namespace mirel::support
