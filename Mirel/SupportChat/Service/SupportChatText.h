#pragma once

#include <string>
#include <string_view>

namespace mirel::supportchat {

// `text` with its ASCII letters in lower case (content types and product codes compare so).
std::string asciiLowercased(std::string_view text);

}  // namespace mirel::supportchat
