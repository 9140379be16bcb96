#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirel::support {

// The length of a UUID's canonical text.
inline constexpr std::size_t kUUIDTextLength = 36;

// A random (version 4, RFC 4122 variant) identifier in canonical text with upper-case digits:
// "8-4-4-4-12" hexadecimal groups, 36 characters.
std::string makeUUIDString();
// The same with lower-case digits.
std::string makeLowercaseUUIDString();

// True for 36 characters of hexadecimal digits (either case) with hyphens at positions 8, 13,
// 18 and 23. Any version and variant.
bool isCanonicalUUID(std::string_view text);

// Fills `size` bytes at `destination` from the system's cryptographic random source.
void fillRandomBytes(unsigned char* destination, std::size_t size);

}  // namespace mirel::support
