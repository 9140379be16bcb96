/*
 * Checks that the background files of a template package are exactly those its scene document
 * records. validate takes the records from the document and, for each, finds the file, compares
 * its size and then its SHA-256 digest, and adds the size to a running total. Content that does
 * not match ends as an integrity failure, while a file system call that fails is thrown as a
 * filesystem_error, so callers can tell the two apart.
 */
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateAssetValidator.h"

#include <sys/stat.h>

#include <cerrno>

#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalogScanner.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/OperationCancelled.h"

namespace fs = std::filesystem;

namespace mirel::dashboard::BundledDashboardTemplateAssetValidator {

namespace {

namespace Scanner = BundledDashboardTemplateCatalogScanner;

[[noreturn]] void failIntegrity() {
    throw BundledDashboardTemplateCatalogFailure(
        BundledDashboardTemplateCatalogLoadError::integrity);
}

struct stat linkStatus(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // A missing file therefore surfaces as a file system error with its errno, not as an
        // integrity failure.
        throw fs::filesystem_error("lstat", path, std::error_code(errno, std::generic_category()));
    }
    return status;
}

// "Assets/Backgrounds/<file>", walked one piece at a time from the package folder: each piece
// must stay in its parent and none may be a symbolic link.
fs::path resolvedFile(const std::string& relativePath, const fs::path& packageURL) {
    const auto pieces = Scanner::pathComponents(relativePath);
    if (!pieces || pieces->size() != 3 || (*pieces)[0] != "Assets" ||
        (*pieces)[1] != "Backgrounds") {
        failIntegrity();
    }
    fs::path current = Scanner::standardized(packageURL);
    for (const std::string& piece : *pieces) {
        const fs::path next = Scanner::standardized(current / piece);
        if (next.parent_path() != current) {
            failIntegrity();
        }
        // Checking at every step also catches a linked "Assets" or "Backgrounds" folder, which a
        // look at the final file alone would miss.
        if (S_ISLNK(linkStatus(next).st_mode) || !Scanner::resolvesToItself(next)) {
            failIntegrity();
        }
        current = next;
    }
    return current;
}

}  // namespace

void validate(const scene::SceneDocument& document, const fs::path& packageURL,
              std::stop_token stop) {
    std::vector<scene::SceneBackgroundAssetRecord> records;
    try {
        records = scene::SceneBackgroundAssetProjection::validatedRecords(document);
    } catch (const std::exception&) {
        failIntegrity();
    }
    // The counts must agree, so an asset in the document that has no validated record fails the
    // package before any file is looked at.
    if (records.size() > kMaximumAssets || records.size() != document.assets.size()) {
        failIntegrity();
    }
    std::uint64_t total = 0;
    for (const scene::SceneBackgroundAssetRecord& record : records) {
        support::throwIfCancelled(stop);
        const fs::path file = resolvedFile(record.relativePath, packageURL);
        const struct stat status = linkStatus(file);
        const auto size = static_cast<std::uint64_t>(status.st_size);
        // The recorded count is tested for being positive before the cast, since -1 would turn
        // into a huge unsigned number. Comparing sizes first also spares hashing a file that
        // cannot match.
        if (!S_ISREG(status.st_mode) || size == 0 || record.byteCount <= 0 ||
            size != static_cast<std::uint64_t>(record.byteCount)) {
            failIntegrity();
        }
        std::string digest;
        try {
            digest = Scanner::sha256(file, stop);
        } catch (const BundledDashboardTemplateCatalogFailure&) {
            // A file that exists but cannot be opened is the platform's failure here.
            throw fs::filesystem_error("open", file,
                                       std::make_error_code(std::errc::permission_denied));
        }
        if (digest != record.sha256) {
            failIntegrity();
        }
        total += size;
        // A total equal to the limit passes; one byte more fails.
        if (total > kMaximumTotalBytes) {
            failIntegrity();
        }
    }
}

}  // namespace mirel::dashboard::BundledDashboardTemplateAssetValidator
