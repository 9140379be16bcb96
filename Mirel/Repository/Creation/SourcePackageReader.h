#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::repository {

// Reads a project package the library does not own (a package to import, a template): its
// location, its scene document and the asset files it lists. Nothing here writes. Every file is
// reached without symbolic links below the package and must be a regular file, so a hostile
// package cannot redirect a read outside itself or stall it on a FIFO or device.
class SourcePackageReader {
public:
    static constexpr std::uint64_t kMaximumDocumentBytes = 67108864;
    static constexpr std::size_t kHashBlockBytes = 1048576;

    // The local path of a "file:" URL (percent-decoded; "file:///p" and "file://localhost/p"), or
    // an absolute path given as is. Throws "The selected item is not a readable Mirel project
    // package." for anything else.
    static std::filesystem::path pathFromFileURL(std::string_view url);

    // Standardised lexically, then with the symbolic links of its path resolved.
    static std::filesystem::path resolvedLocation(const std::filesystem::path& location);

    // A "mirel" folder (extension in any case) that is not a symbolic link; else
    // unsupported_format. An error reading the entry (a missing package included) is a
    // FileOperationFailure.
    static void validateSourcePackage(const std::filesystem::path& package);

    // The bytes of the package's "project.json": a regular file directly in the package, no
    // symbolic link, 1 byte to 64 MiB; else "The selected Mirel project is invalid.". A read error
    // of the system (permissions) is a FileOperationFailure.
    static std::string readSourceDocument(const std::filesystem::path& package);

    // The file an asset entry names, links resolved: a file URL inside the "Assets" folder (or, for
    // a file URL elsewhere, the file of the same name in "Assets"), or a package-relative path
    // without ".." pieces. "Assets" must be a real folder of the package and the result a regular
    // file inside it; else "The selected Mirel project is invalid.".
    static std::filesystem::path sourceAssetURL(std::string_view uri,
                                                const std::filesystem::path& sourcePackage,
                                                const std::filesystem::path& sourceAssets);

    struct OpenedFile {
        support::FileDescriptor descriptor;
        std::uint64_t size = 0;
    };
    // Opens `file` for reading by the safe-read rules relative to `root` (no link below the root,
    // a regular file, inside it) and binds the open descriptor to the checked file by device and
    // inode. A file that is no longer such a file throws "A source asset changed while it was
    // being imported."; a system error (permissions) a FileOperationFailure.
    static OpenedFile openSourceFile(const std::filesystem::path& file,
                                     const std::filesystem::path& root);

    // The lower-case hexadecimal SHA-256 of the file, read in 1 MiB blocks with `stop` checked
    // before every block. With `authoredChecksum` ("sha256:" and hexadecimal in either case, or
    // bare hexadecimal) the digest must match, else "A packaged asset failed checksum
    // validation.". `byteCount` receives the number of bytes hashed.
    static std::string validatedSHA256(const std::filesystem::path& file,
                                       const std::filesystem::path& root,
                                       std::optional<std::string_view> authoredChecksum,
                                       std::stop_token stop, std::uint64_t* byteCount = nullptr);

    // 1 to 180 characters, no "..", only letters and digits of any script, "-", "_" and ".".
    static bool isSafeImportedFilename(std::string_view name);
};

}  // namespace mirel::repository
