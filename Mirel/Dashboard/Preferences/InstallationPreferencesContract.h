#pragma once

#include <cstdint>
#include <string_view>

namespace mirel::dashboard {

struct InstallationPreferencesSnapshot;

// The checks every installation-preferences use case and the store apply. Each returns normally
// or throws InstallationPreferencesFailure; none has side effects.
namespace InstallationPreferencesContract {

// The revision is 0 or more ("store_corrupt" otherwise) and the overrides pass the command
// catalog's validation (any failure of which becomes "store_corrupt" too).
void validate(const InstallationPreferencesSnapshot& snapshot);

// 8 to 96 characters, each a letter or digit of any script or one of ".", "_", ":", "-";
// "invalid_argument" otherwise.
void validateRequestID(std::string_view requestID);

// An expected revision is 0 or more; "invalid_argument" otherwise.
void validateExpectedRevision(std::int64_t expectedRevision);

}  // namespace InstallationPreferencesContract

}  // namespace mirel::dashboard
