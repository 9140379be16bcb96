#pragma once

#include <cstddef>
#include <string_view>

#include "Mirel/Scene/Library/ResourceAccessAuthorizationRequest.h"

namespace mirel::downloads::ResourceAccessValidation {

// The text bound check every identifier and short text from the service passes: not empty, at
// most `maximumCharacters` user-perceived characters and 1024 UTF-8 bytes, no scalar of
// category Cc or Cf. Nothing is trimmed.
bool isBounded(std::string_view text, std::size_t maximumCharacters);

// The resource code rule: bounded to 128 characters, no "..", and only letters, marks and
// numbers of any script, "-", "_" and ".".
bool resourceCodeIsSafe(std::string_view code);

// Throws ProjectOperationFailure resource_access_denied "The resource identifier is invalid."
// for a code that breaks the rule, else the request identifier's own failure.
void validate(const scene::ResourceAccessAuthorizationRequest& request);

}  // namespace mirel::downloads::ResourceAccessValidation
