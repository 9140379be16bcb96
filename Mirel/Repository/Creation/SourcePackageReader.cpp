/*
 * Turns a location chosen by the user into a checked path, then reads the package's document and
 * the assets it names. A caller usually goes from URL to path, validates the package, reads the
 * document, maps each asset entry to a file and hashes that file. Methods share no state and hand
 * on plain paths, so a file can change between two calls; opening therefore repeats the checks
 * rather than relying on earlier ones. Failures fall into two groups: content that breaks the
 * rules becomes a project failure, while an error of the system keeps its step, path and error
 * number.
 */
#include "Mirel/Repository/Creation/SourcePackageReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/HexDigits.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using support::FileOperationFailure;
using support::FileOperationStep;
using support::SafeFileReadFailure;
using support::SafeFileReadFailureReason;

namespace {

constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kChecksumPrefix = "sha256:";

// The casts matter: std::tolower is undefined for a negative char, which bytes above 127 can be.
// The size test comes first so that std::equal cannot run past a short text.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Decodes one pass only: "%41" becomes 4 * 16 + 1 = 65, "A", and "%2541" becomes "%41", not "A". A
// "%" without two hexadecimal digits after it makes the whole text invalid instead of being kept
// as it is.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded.push_back(text[index]);
            continue;
        }
        if (index + 2 >= text.size() || support::hexDigitValue(text[index + 1]) < 0 ||
            support::hexDigitValue(text[index + 2]) < 0) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(support::hexDigitValue(text[index + 1]) * 16 +
                                            support::hexDigitValue(text[index + 2])));
        // Skips the two digits; the loop's own step skips the "%".
        index += 2;
    }
    // A "%00" would end the path early once it reaches a system call as a C string, so the file
    // opened would differ from the path that was checked.
    if (decoded.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decoded;
}

std::string lowercasedASCII(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Lexically inside `base` (both standardised), without touching the disk.
bool isLexicallyInside(const fs::path& candidate, const fs::path& base) {
    // The added slash keeps siblings out: "/p/Assets2/a" does not start with "/p/Assets/". The
    // base itself does not count as inside, since the text must be longer than the prefix.
    const std::string prefix = base.string() + "/";
    const std::string text = candidate.string();
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

fs::path SourcePackageReader::pathFromFileURL(std::string_view url) {
    std::string_view rest = url;
    if (startsWithIgnoringCase(rest, kFileScheme)) {
        rest.remove_prefix(kFileScheme.size());
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            const std::size_t pathStart = rest.find('/');
            if (pathStart == std::string_view::npos) {
                throw ProjectCreationFailures::sourceNotAPackage();
            }
            const std::string_view host = rest.substr(0, pathStart);
            if (!host.empty() && lowercasedASCII(host) != "localhost") {
                throw ProjectCreationFailures::sourceNotAPackage();
            }
            rest.remove_prefix(pathStart);
        }
        // The query and fragment are cut before decoding, so that an escaped "?" or "#" stays part
        // of the name: "/a%3Fb?x" gives "/a?b".
        rest = rest.substr(0, rest.find_first_of("?#"));
        auto decoded = percentDecoded(rest);
        if (!decoded || decoded->empty() || decoded->front() != '/') {
            throw ProjectCreationFailures::sourceNotAPackage();
        }
        return fs::path(*decoded);
    }
    // A plain path is taken literally: "%", "?" and "#" are ordinary characters of a file name
    // here and are not decoded.
    if (rest.empty() || rest.front() != '/' || rest.find('\0') != std::string_view::npos) {
        throw ProjectCreationFailures::sourceNotAPackage();
    }
    return fs::path(std::string(rest));
}

fs::path SourcePackageReader::resolvedLocation(const fs::path& location) {
    return ProjectLibraryLayout::resolvingSymlinks(ProjectLibraryLayout::standardized(location));
}

void SourcePackageReader::validateSourcePackage(const fs::path& package) {
    // lstat looks at the entry itself, so a symbolic link to a folder fails the folder test below.
    // A caller that wants to accept a linked location has to resolve it before this call.
    struct stat status {};
    if (::lstat(package.c_str(), &status) != 0) {
        // A path that names nothing is told as missing, not as a library that cannot be read.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw ProjectCreationFailures::sourcePackageMissing();
        }
        throw FileOperationFailure(FileOperationStep::inspect, package, errno);
    }
    if (lowercasedASCII(package.extension().string()) != ProjectLibraryLayout::kPackageExtension ||
        package.stem().empty() || !S_ISDIR(status.st_mode)) {
        throw ProjectCreationFailures::sourceNotAPackage();
    }
}

std::string SourcePackageReader::readSourceDocument(const fs::path& package) {
    const fs::path document = package / ProjectLibraryLayout::kDocumentFileName;
    std::string bytes;
    try {
        bytes = support::readFileSafely(document, package, kMaximumDocumentBytes);
    } catch (const SafeFileReadFailure& failure) {
        // Only a failure that carries a system error number is passed on as a file error. The
        // other refusals of the safe read say that the package breaks the rules, and so count as
        // an invalid project.
        if (failure.reason() == SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw FileOperationFailure(FileOperationStep::read, failure.path(),
                                       failure.errorNumber());
        }
        throw ProjectCreationFailures::sourceProjectInvalid();
    }
    if (bytes.empty()) {
        throw ProjectCreationFailures::sourceProjectInvalid();
    }
    return bytes;
}

// Works in three steps: check the "Assets" folder, derive one candidate from either form of the
// entry, then check that candidate on disk. Both forms meet in the same final checks, so a new
// form of entry must also leave its result in `candidate`.
fs::path SourcePackageReader::sourceAssetURL(std::string_view uri, const fs::path& sourcePackage,
                                             const fs::path& sourceAssets) {
    const fs::path package = ProjectLibraryLayout::standardized(sourcePackage);
    const fs::path assets = ProjectLibraryLayout::standardized(sourceAssets);
    struct stat status {};
    // Without this check a linked "Assets" folder would become the root of the checks below, and
    // files elsewhere would pass as being inside it.
    if (::lstat(assets.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        !isLexicallyInside(assets, package)) {
        throw ProjectCreationFailures::sourceProjectInvalid();
    }
    fs::path candidate;
    if (startsWithIgnoringCase(uri, kFileScheme)) {
        fs::path located;
        try {
            located = resolvedLocation(pathFromFileURL(uri));
        } catch (const scene::ProjectOperationFailure&) {
            // The failure for a bad URL speaks of the item the user selected; here the bad URL
            // stands in the document, so it is told as an invalid project.
            throw ProjectCreationFailures::sourceProjectInvalid();
        }
        if (isLexicallyInside(located, assets)) {
            candidate = located;
        } else {
            // A package moved since the entry was written still holds the file in its "Assets".
            const std::string name = located.filename().string();
            // A path such as "/" has no file name, and a dot name would lead to a folder instead
            // of a file.
            if (name.empty() || name == "." || name == "..") {
                throw ProjectCreationFailures::sourceProjectInvalid();
            }
            candidate = assets / name;
        }
    } else {
        // Parent components are refused before standardising, which would fold them away:
        // "Assets/x/../a" is rejected even though it would end inside the folder.
        if (uri.empty() || uri.front() == '/' || ProjectLibraryLayout::hasParentComponent(uri) ||
            uri.find('\0') != std::string_view::npos) {
            throw ProjectCreationFailures::sourceProjectInvalid();
        }
        candidate = ProjectLibraryLayout::standardized(package / std::string(uri));
    }
    // Catches relative entries that stay in the package but miss the assets, such as
    // "project.json".
    if (!isLexicallyInside(candidate, assets)) {
        throw ProjectCreationFailures::sourceProjectInvalid();
    }
    std::optional<support::SafeFileStatus> found;
    try {
        // No symbolic link anywhere below "Assets", and a regular file.
        found = support::statFileSafely(candidate, assets);
    } catch (const SafeFileReadFailure& failure) {
        if (failure.reason() == SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw FileOperationFailure(FileOperationStep::inspect, failure.path(),
                                       failure.errorNumber());
        }
        throw ProjectCreationFailures::sourceProjectInvalid();
    }
    if (!found) {
        throw ProjectCreationFailures::sourceProjectInvalid();
    }
    return candidate;
}

// Checks the path, opens it, then compares the two results. The check alone would leave a gap in
// which the file could be replaced, and the open alone would not notice a link in a folder on the
// way, because O_NOFOLLOW covers the last component only.
SourcePackageReader::OpenedFile SourcePackageReader::openSourceFile(const fs::path& file,
                                                                    const fs::path& root) {
    std::optional<support::SafeFileStatus> checked;
    try {
        checked = support::statFileSafely(file, root);
    } catch (const SafeFileReadFailure& failure) {
        if (failure.reason() == SafeFileReadFailureReason::unreadable &&
            failure.errorNumber() != 0) {
            throw FileOperationFailure(FileOperationStep::inspect, failure.path(),
                                       failure.errorNumber());
        }
        throw RepositoryFailures::sourceAssetChanged();
    }
    if (!checked) {
        throw RepositoryFailures::sourceAssetChanged();
    }
    if (int injected = support::FileOperationFaultInjector::consult(FileOperationStep::open)) {
        throw FileOperationFailure(FileOperationStep::open, file, injected);
    }
    OpenedFile opened;
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the file's place;
    // the regular-file test after fstat then refuses it.
    opened.descriptor.reset(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.descriptor) {
        // These errors mean that the entry found a moment ago is now a link, a special file or
        // gone, so they are told as a change of the source and not as a system error.
        if (errno == ELOOP || errno == ENXIO || errno == ENOENT || errno == ENOTDIR) {
            throw RepositoryFailures::sourceAssetChanged();
        }
        throw FileOperationFailure(FileOperationStep::open, file, errno);
    }
    struct stat status {};
    if (::fstat(opened.descriptor.get(), &status) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, file, errno);
    }
    // The descriptor must be the very file the checked walk found.
    if (!S_ISREG(status.st_mode) || status.st_dev != checked->device ||
        status.st_ino != checked->inode) {
        throw RepositoryFailures::sourceAssetChanged();
    }
    // The size comes from the open descriptor and so belongs to the file that will be read. It is
    // the size at opening; the file may still grow or shrink afterwards.
    opened.size = static_cast<std::uint64_t>(status.st_size);
    return opened;
}

std::string SourcePackageReader::validatedSHA256(const fs::path& file, const fs::path& root,
                                                 std::optional<std::string_view> authoredChecksum,
                                                 std::stop_token stop, std::uint64_t* byteCount) {
    OpenedFile opened = openSourceFile(file, root);
    support::SHA256Hasher hasher;
    std::vector<char> block(kHashBlockBytes);
    std::uint64_t total = 0;
    while (true) {
        support::throwIfCancelled(stop);
        if (int injected = support::FileOperationFaultInjector::consult(FileOperationStep::read)) {
            throw FileOperationFailure(FileOperationStep::read, file, injected);
        }
        // A read may return fewer bytes than the block holds; only a count of 0 ends the loop. An
        // interrupted read is tried again after another look at `stop`.
        const ssize_t count = ::read(opened.descriptor.get(), block.data(), block.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileOperationFailure(FileOperationStep::read, file, errno);
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(block.data(), static_cast<std::size_t>(count)));
        total += static_cast<std::uint64_t>(count);
    }
    // A cancellation that arrives during the last read still ends in cancellation, not in a digest
    // or a checksum failure.
    support::throwIfCancelled(stop);
    std::string digest = hasher.finalizeHex();
    if (authoredChecksum) {
        std::string_view expected = *authoredChecksum;
        // The prefix is matched in lower case only, while the digits may be in either case:
        // "sha256:AB..." is compared as "ab...". On a mismatch the method throws before
        // `byteCount` is written, so the caller's variable keeps its old value.
        if (expected.starts_with(kChecksumPrefix)) {
            expected.remove_prefix(kChecksumPrefix.size());
        }
        if (lowercasedASCII(expected) != digest) {
            throw ProjectCreationFailures::packagedAssetChecksumFailed();
        }
    }
    if (byteCount != nullptr) {
        *byteCount = total;
    }
    return digest;
}

bool SourcePackageReader::isSafeImportedFilename(std::string_view name) {
    // Refuses two dots in a row anywhere, so "a..b" fails as well as "..".
    if (name.empty() || name.find("..") != std::string_view::npos) {
        return false;
    }
    auto scalars = support::decodeUTF8(name);
    // The limit counts code points, not bytes: 180 letters "é" pass although they take 360 bytes
    // in UTF-8. Text that is not valid UTF-8 is refused.
    if (!scalars || scalars->empty() || scalars->size() > 180) {
        return false;
    }
    // A list of allowed characters, so slashes, spaces, control characters and NUL are refused
    // without being named.
    return std::all_of(scalars->begin(), scalars->end(), [](char32_t scalar) {
        return scalar == '-' || scalar == '_' || scalar == '.' ||
               u_isalnum(static_cast<UChar32>(scalar));
    });
}

}  // namespace mirel::repository
