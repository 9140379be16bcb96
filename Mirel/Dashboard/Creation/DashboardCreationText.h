#pragma once

#include <exception>
#include <stop_token>
#include <string_view>

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::dashboard::DashboardCreationText {

// Not empty, at most `maximumCharacters` user-perceived characters and 1024 UTF-8 bytes, and no
// scalar of category Cc or Cf. Nothing is trimmed.
bool isBounded(std::string_view text, std::size_t maximumCharacters);

// Bounded, without "..", and made only of letters, marks, digits, "-", "_" and ".".
bool isSafeIdentifier(std::string_view text, std::size_t maximumCharacters);

// A device, variant, colour or scene resource identifier as the dashboard accepts it: bounded to
// 240 characters.
bool isUsableCatalogIdentifier(std::string_view text);

// Throws the shared cancelled project failure when `stop` has been requested.
void throwIfCancelled(const std::stop_token& stop);

// The one place where a creation use case maps what reached it: a cancellation of the running
// task (wherever it surfaced) becomes the shared cancelled failure, a project failure passes
// unchanged, a scene failure is converted when `convertsDomainFailures`, and anything else
// becomes `fallback`.
[[noreturn]] void rethrowMapped(const std::exception_ptr& failure, const std::stop_token& stop,
                                const scene::ProjectOperationFailure& fallback,
                                bool convertsDomainFailures = false);

}  // namespace mirel::dashboard::DashboardCreationText
