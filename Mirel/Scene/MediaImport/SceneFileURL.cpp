#include "Mirel/Scene/MediaImport/SceneFileURL.h"

#include "Mirel/Support/HexDigits.h"

namespace mirel::scene::SceneFileURL {

namespace {

constexpr std::string_view kScheme = "file://";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string text(const std::filesystem::path& path) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string url(kScheme);
    for (const char c : path.native()) {
        // A plain char may be signed, and a byte from 0x80 up would then be negative and give a
        // bad index into the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            url.push_back(c);
        } else {
            url.push_back('%');
            // The high half comes first: a space, 0x20, becomes "%20".
            url.push_back(kDigits[byte >> 4U]);
            url.push_back(kDigits[byte & 0x0FU]);
        }
    }
    return url;
}

std::filesystem::path path(std::string_view text) {
    if (text.substr(0, kScheme.size()) != kScheme) {
        return {};
    }
    std::string_view rest = text.substr(kScheme.size());
    constexpr std::string_view kLocalhost = "localhost";
    if (rest.substr(0, kLocalhost.size()) == kLocalhost) {
        rest.remove_prefix(kLocalhost.size());
    }
    if (rest.empty() || rest.front() != '/') {
        return {};
    }
    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t index = 0; index < rest.size(); ++index) {
        char c = rest[index];
        if (c == '%') {
            // Both digits must exist: in "/a%4" the "%" is at index 2, and 2 + 2 reaches the size
            // 4, so the text is refused.
            if (index + 2 >= rest.size()) {
                return {};
            }
            const int high = support::hexDigitValue(rest[index + 1]);
            const int low = support::hexDigitValue(rest[index + 2]);
            if (high < 0 || low < 0) {
                return {};
            }
            c = static_cast<char>(high * 16 + low);
            index += 2;
        }
        // Tested after decoding, so that it catches "%00" as well as a raw NUL.
        if (c == '\0') {
            return {};
        }
        decoded.push_back(c);
    }
    return decoded;
}

std::filesystem::path standardized(const std::filesystem::path& path) {
    if (path.empty()) {
        return path;
    }
    std::string text = path.lexically_normal().native();
    // The size test keeps the root "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isLocalFile(const std::filesystem::path& path, std::size_t maximumBytes) {
    return !path.empty() && path.is_absolute() && path.native().size() <= maximumBytes;
}

}  // namespace mirel::scene::SceneFileURL
