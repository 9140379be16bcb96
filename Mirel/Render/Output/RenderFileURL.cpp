#include "Mirel/Render/Output/RenderFileURL.h"

#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Support/HexDigits.h"

namespace mirel::render::RenderFileURL {

std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    // Normalising keeps a final slash, so "/a/b/../c/" first becomes "/a/c/" and then "/a/c". The
    // size test leaves the root "/" intact.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string fromPath(const std::filesystem::path& path, bool isDirectory) {
    return repository::FileURL::fileURLText(standardizedPath(path), isDirectory);
}

std::optional<std::filesystem::path> toPath(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(kScheme.size());
    if (rest.substr(0, 9) == "localhost") {
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t index = 0; index < rest.size(); ++index) {
        char character = rest[index];
        // Tested before decoding, so a raw "?" or "#" is refused while "%3F" yields a question
        // mark in the path.
        if (character == '?' || character == '#') {
            return std::nullopt;
        }
        if (character == '%') {
            if (index + 2 >= rest.size()) {
                return std::nullopt;
            }
            const int high = support::hexDigitValue(rest[index + 1]);
            const int low = support::hexDigitValue(rest[index + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            character = static_cast<char>(high * 16 + low);
            index += 2;
        }
        // Tested after decoding, so it catches "%00" as well.
        if (character == '\0') {
            return std::nullopt;
        }
        path.push_back(character);
    }
    return standardizedPath(path);
}

bool sameLocation(std::string_view lhs, std::string_view rhs) {
    const auto left = toPath(lhs);
    const auto right = toPath(rhs);
    return left && right && *left == *right;
}

}  // namespace mirel::render::RenderFileURL
