/*
 * Opens media files by descriptor and normalises their names; openRegularFile builds on
 * openForReading and judges what was actually opened.
 */
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::repository::MediaFileAccess {

std::filesystem::path standardized(const std::filesystem::path& path) {
    std::error_code error;
    // If the absolute path cannot be formed, the path is normalised as given, so the result may
    // then be relative.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    std::string text = absolute.lexically_normal().string();
    // The length test keeps the root "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

support::FileDescriptor openForReading(const std::filesystem::path& path) {
    // An injected fault sets errno just as a real failed open would.
    if (const int injected =
            support::FileOperationFaultInjector::consult(support::FileOperationStep::open)) {
        errno = injected;
        return {};
    }
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return support::FileDescriptor(descriptor);
}

std::optional<RegularFile> openRegularFile(const std::filesystem::path& path) {
    RegularFile file;
    file.descriptor = openForReading(path);
    // The status comes from the descriptor, not the path, so it describes the opened file even if
    // the name is replaced meanwhile.
    if (!file.descriptor || ::fstat(file.descriptor.get(), &file.status) != 0 ||
        !S_ISREG(file.status.st_mode)) {
        return std::nullopt;
    }
    // Regular files never block; clearing the flag keeps later reads plain.
    const int flags = ::fcntl(file.descriptor.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(file.descriptor.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return file;
}

// Gives "mov" for "clip.MOV" and "" for a file named ".mov". Only ASCII letters are folded,
// whatever the locale.
std::string lowercasedExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty() && extension.front() == '.') {
        extension.erase(0, 1);
    }
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

}  // namespace mirel::repository::MediaFileAccess
