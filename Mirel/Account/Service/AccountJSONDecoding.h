#pragma once

#include <string>

namespace mirel::account {

// Throws scene::JSONDecodingFailure: the account record's JSON is corrupted, as `detail` says.
[[noreturn]] void throwCorruptedAccountJSON(std::string detail);

}  // namespace mirel::account
