#pragma once

#include <string>
#include <string_view>

namespace mirel::account {

// The sentence of a failure the account service raises, by its key in the Account string table,
// in the interface language at the moment the failure is raised (a view shows it unchanged). A
// missing key yields the key itself. Callable from any thread.
std::string accountServiceText(std::string_view key);

}  // namespace mirel::account
