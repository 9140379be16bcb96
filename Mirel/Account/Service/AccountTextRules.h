#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::account {

// The shape rules the account code applies to identifiers, tokens and addresses.
namespace AccountTextRules {

// 1 to 19 ASCII digits without a leading zero, not above 9223372036854775807.
bool isCanonicalSnowflake(std::string_view text);
// 32 to 128 characters, each a Unicode letter, mark or number, "_" or "-"; no trimming.
bool isOpaqueToken(std::string_view text);
// 8 to 96 characters, each a Unicode letter, mark or number, ".", "_", ":" or "-".
bool isValidRequestID(std::string_view text);
// Trimmed and lower-cased (what the client sends).
std::string normalizedEmailText(std::string_view email);
// The normalised address when it is acceptable: at most 128 characters, an "@" that is not the
// first character with a "." after it, no white space inside.
std::optional<std::string> normalizedEmail(std::string_view email);
// Exactly 6 characters, each with a Unicode numeric type.
bool isVerificationCode(std::string_view code);
// "request_" followed by a new lower-case UUID.
std::string makeRequestID();
// Lower-cased UTF-8 (full Unicode simple lower-casing).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

}  // namespace AccountTextRules

}  // namespace mirel::account
