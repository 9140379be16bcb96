#pragma once

#include <string>
#include <string_view>

namespace mirel::account {

// The sentence of a failure the account service raises, by its key in the Account string table.
// Failures carry the service's Simplified Chinese sentence in every interface language: they are
// compared, stored and forwarded as they are, and a view shows them unchanged. A missing key
// yields the key itself. Callable from any thread.
std::string accountServiceText(std::string_view key);

}  // namespace mirel::account
