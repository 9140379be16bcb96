/*
 * Builds file URL text from local paths by escaping the path's bytes one at a time, without
 * interpreting their character encoding.
 */
#include "Mirel/Repository/Library/FileURL.h"

namespace mirel::repository::FileURL {

std::string percentEncodedPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    // Unsigned, so that bytes above 127 give a table index from 0 to 15 below: 0xC3 becomes "%C3",
    // a space "%20".
    for (unsigned char c : path) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string fileURLText(const std::filesystem::path& path, bool isDirectory) {
    std::string text = "file://" + percentEncodedPath(path.string());
    if (isDirectory && (text.empty() || text.back() != '/')) {
        text += '/';
    }
    return text;
}

}  // namespace mirel::repository::FileURL
