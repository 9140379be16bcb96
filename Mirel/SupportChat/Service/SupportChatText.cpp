/*
 * Copies the text and lower-cases it byte by byte; the unsigned char parameter keeps bytes above
 * 0x7F valid for std::tolower.
 */
#include "Mirel/SupportChat/Service/SupportChatText.h"

#include <algorithm>
#include <cctype>

namespace mirel::supportchat {

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace mirel::supportchat
