/*
 * Turns the catalog folder into an index of verified templates. scan checks the folders and the
 * manifest first, and a failure there ends it with an exception; the listed entries then go
 * through descriptor one by one, where a failure costs only that entry and leaves a warning, while
 * a stop request ends the whole scan. descriptor works from the manifest's text towards the disk:
 * it checks the fields, builds paths one component at a time, checks type, size and links,
 * compares digests, and only then decodes the document and checks its media. The path and text
 * helpers keep no state between calls.
 */
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalogScanner.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <vector>

#include "Mirel/Dashboard/Templates/BundledDashboardTemplateAssetValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UnicodeText.h"

namespace fs = std::filesystem;

namespace mirel::dashboard {

const char* BundledDashboardTemplateCatalogFailure::what() const noexcept {
    return error == BundledDashboardTemplateCatalogLoadError::unavailable
               ? "The bundled template catalog is unavailable."
               : "The bundled template catalog failed integrity validation.";
}

namespace BundledDashboardTemplateCatalogScanner {

namespace {

using Error = BundledDashboardTemplateCatalogLoadError;

// Being marked noreturn, it lets callers use a pointer or optional right after a check that ends
// in fail.
[[noreturn]] void fail(Error error) {
    throw BundledDashboardTemplateCatalogFailure(error);
}

constexpr std::size_t kChunkBytes = 1048576;
constexpr std::string_view kChecksumPrefix = "sha256:";

// The manifest as decoded; a missing key or a value of the wrong type fails the whole manifest.
struct ManifestTemplateEntry {
    std::string id;
    std::string name;
    // Unset when the key is absent or null.
    std::optional<std::string> localizedName;
    std::string previewPath;
    std::string previewChecksum;
    std::string templatePath;
    std::string templateChecksum;
    // The exact size the document must have on disk, not an upper limit.
    std::int64_t templateByteCount = 0;
};

struct Catalog {
    std::int64_t schemaVersion = 0;
    std::string packID;
    std::string packVersion;
    std::string licenseReference;
    std::vector<ManifestTemplateEntry> templates;
};

const scene::JSONValue& manifestMember(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr) {
        fail(Error::integrity);
    }
    return *value;
}

std::string manifestText(const scene::JSONObject& object, std::string_view key) {
    const std::string* value = manifestMember(object, key).string();
    if (value == nullptr) {
        fail(Error::integrity);
    }
    return *value;
}

std::int64_t integer(const scene::JSONObject& object, std::string_view key) {
    const auto value = manifestMember(object, key).int64Value();
    if (!value) {
        fail(Error::integrity);
    }
    return *value;
}

// Checks only the shape of the manifest. One entry with a missing key or a wrong type fails
// everything, whereas a well-formed entry with unacceptable values is dropped alone, later, by
// scan. Keys not read here are ignored.
Catalog decodeCatalog(std::string_view bytes) {
    scene::JSONValue root;
    try {
        root = scene::LosslessJSONValueCodec::decode(bytes);
    } catch (const std::exception&) {
        fail(Error::integrity);
    }
    const scene::JSONObject* object = root.object();
    if (object == nullptr) {
        fail(Error::integrity);
    }
    Catalog catalog;
    catalog.schemaVersion = integer(*object, "schemaVersion");
    catalog.packID = manifestText(*object, "packID");
    catalog.packVersion = manifestText(*object, "packVersion");
    catalog.licenseReference = manifestText(*object, "licenseReference");
    const scene::JSONArray* entries = manifestMember(*object, "templates").array();
    if (entries == nullptr) {
        fail(Error::integrity);
    }
    for (const scene::JSONValue& value : *entries) {
        const scene::JSONObject* fields = value.object();
        if (fields == nullptr) {
            fail(Error::integrity);
        }
        ManifestTemplateEntry entry;
        entry.id = manifestText(*fields, "id");
        entry.name = manifestText(*fields, "name");
        // The one optional key: absent and null both mean no localised name, but any other value
        // that is not a string fails the manifest.
        if (const scene::JSONValue* localized = fields->find("localizedName");
            localized != nullptr && !localized->isNull()) {
            if (localized->string() == nullptr) {
                fail(Error::integrity);
            }
            entry.localizedName = *localized->string();
        }
        entry.previewPath = manifestText(*fields, "previewPath");
        entry.previewChecksum = manifestText(*fields, "previewChecksum");
        entry.templatePath = manifestText(*fields, "templatePath");
        entry.templateChecksum = manifestText(*fields, "templateChecksum");
        entry.templateByteCount = integer(*fields, "templateByteCount");
        catalog.templates.push_back(std::move(entry));
    }
    return catalog;
}

// Accepts exactly 71 characters, the 7 of the prefix and 64 digits. Upper-case digits are refused
// because digests are later compared as plain strings with the lower-case output of sha256.
bool isChecksum(std::string_view value) {
    if (value.size() != kChecksumPrefix.size() + 64 || !value.starts_with(kChecksumPrefix)) {
        return false;
    }
    return std::all_of(value.begin() + kChecksumPrefix.size(), value.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Changes only A to Z, so the result does not depend on the locale; all other bytes pass through
// as they are.
std::string lowercasedASCII(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return value;
}

// Verifies one entry and builds its package description. Checks on the manifest's text come before
// those that touch the disk, and sizes are checked before hashing, so a bad entry is dropped
// before the costlier steps. Failures leave as exceptions, which scan turns into warnings.
BundledProjectTemplateDescriptor descriptor(const ManifestTemplateEntry& entry,
                                            const Catalog& catalog, const fs::path& root,
                                            const std::stop_token& stop) {
    // A missing localised name passes, but an empty one fails, since bounded refuses empty text.
    if (!isSafeID(entry.id) || !bounded(entry.name, 120) ||
        (entry.localizedName && !bounded(*entry.localizedName, 120))) {
        fail(Error::integrity);
    }
    if (!isChecksum(entry.previewChecksum) || !isChecksum(entry.templateChecksum)) {
        fail(Error::integrity);
    }
    // The lower bound is tested first, so a negative count never reaches the cast, where it would
    // become a huge unsigned value.
    if (entry.templateByteCount < 1 ||
        static_cast<std::uint64_t>(entry.templateByteCount) > kMaximumTemplateBytes) {
        fail(Error::integrity);
    }

    const auto preview = pathComponents(entry.previewPath);
    if (!preview || preview->size() != 2 || (*preview)[0] != "Previews") {
        fail(Error::integrity);
    }
    const fs::path previews = directChild("Previews", root);
    // Each folder is checked before a child path is built on it, so a missing folder is reported
    // as unavailable and a linked one as an integrity failure.
    validateDirectory(previews);
    const fs::path previewFile = directChild((*preview)[1], previews);
    validateRegularFile(previewFile, std::nullopt, kMaximumPreviewBytes);
    static const std::set<std::string, std::less<>> kExtensions{"jpg", "jpeg", "png", "heic",
                                                                "heif"};
    // extension() keeps the dot, so "a.PNG" gives ".PNG", then "PNG", and matches as "png". A name
    // without an extension leaves an empty string, which is not in the set.
    std::string extension = previewFile.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    if (!kExtensions.contains(lowercasedASCII(extension))) {
        fail(Error::integrity);
    }
    if (sha256(previewFile, stop) != entry.previewChecksum) {
        fail(Error::integrity);
    }

    // The package folder must carry the entry's own identifier: for the id "demo" the only
    // accepted path is "Templates/demo.mirel/project.json". Two entries with different identifiers
    // therefore cannot share a package.
    const auto document = pathComponents(entry.templatePath);
    if (!document || document->size() != 3 || (*document)[0] != "Templates" ||
        (*document)[1] != entry.id + ".mirel" || (*document)[2] != "project.json") {
        fail(Error::integrity);
    }
    const fs::path templates = directChild("Templates", root);
    validateDirectory(templates);
    const fs::path package = directChild((*document)[1], templates);
    validateDirectory(package);
    const fs::path documentFile = directChild("project.json", package);
    // Unlike the preview, the document has a size in the manifest, and the file must match it to
    // the byte.
    validateRegularFile(documentFile, static_cast<std::uint64_t>(entry.templateByteCount),
                        kMaximumTemplateBytes);
    if (sha256(documentFile, stop) != entry.templateChecksum) {
        fail(Error::integrity);
    }

    // Decoding waits for the digest comparison, so a document with the wrong digest is dropped
    // without being parsed.
    const std::string bytes = support::readFileSafely(documentFile, package, kMaximumTemplateBytes);
    const scene::SceneDocument decoded = scene::SceneDocumentCodec().decode(
        bytes, scene::SceneDocumentCodec::IdentityContext::templateProject);
    BundledDashboardTemplateAssetValidator::validate(decoded, package, stop);

    DashboardTemplateSummary summary;
    summary.id = entry.id;
    summary.name = entry.name;
    summary.localizedName = entry.localizedName;
    summary.source = "Mirel";
    summary.packID = catalog.packID;
    summary.packVersion = catalog.packVersion;
    summary.licenseReference = catalog.licenseReference;
    summary.preview = DashboardPreviewReference{DashboardPreviewSource::bundledTemplate, entry.id,
                                                entry.previewPath};
    // The digest is stored without its prefix, the form installedDescriptor compares with. The
    // summary is moved out last, after its fields are filled.
    return {std::move(summary), package, entry.templateChecksum.substr(kChecksumPrefix.size())};
}

}  // namespace

// Works on the text of the path alone and does not resolve links. "/a/b/../c/" becomes "/a/c/" and
// then "/a/c". Dropping the final slash matters because parent_path() of "/a/c/" is "/a/c", not
// "/a", which would upset the parent comparisons made with these paths. The root "/" has no
// relative part and stays as it is.
fs::path standardized(const fs::path& path) {
    fs::path normal = fs::absolute(path).lexically_normal();
    if (normal.has_relative_path() && !normal.has_filename()) {
        normal = normal.parent_path();
    }
    return normal;
}

// A link anywhere along the path makes the two forms differ, not just one in the last component. A
// path that cannot be resolved, for example because it does not exist, also gives false. realpath
// needs a buffer of PATH_MAX bytes when the caller supplies one.
bool resolvesToItself(const fs::path& path) {
    char resolved[PATH_MAX];
    const fs::path standard = standardized(path);
    return ::realpath(standard.c_str(), resolved) != nullptr && fs::path(resolved) == standard;
}

void validateDirectory(const fs::path& folder) {
    struct stat status {};
    // The standardised path has no trailing slash; with one, lstat would follow a link to a folder
    // instead of reporting the link itself.
    if (::lstat(standardized(folder).c_str(), &status) != 0) {
        fail(Error::unavailable);
    }
    if (!S_ISDIR(status.st_mode) || !resolvesToItself(folder)) {
        fail(Error::integrity);
    }
}

// Returns the size found. Empty files are refused even when no size is expected, and the maximum
// applies even when one is.
std::uint64_t validateRegularFile(const fs::path& file, std::optional<std::uint64_t> expectedBytes,
                                  std::uint64_t maximumBytes) {
    struct stat status {};
    if (::lstat(standardized(file).c_str(), &status) != 0) {
        fail(Error::unavailable);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (!S_ISREG(status.st_mode) || size == 0 || size > maximumBytes ||
        (expectedBytes && size != *expectedBytes) || !resolvesToItself(file)) {
        fail(Error::integrity);
    }
    return size;
}

// The name check already keeps separators and ".." out; comparing the parent afterwards confirms
// on the finished path that it lies exactly one level below the folder.
fs::path directChild(std::string_view name, const fs::path& folder) {
    if (!isSafeComponent(name)) {
        fail(Error::integrity);
    }
    const fs::path parent = standardized(folder);
    const fs::path child = standardized(parent / std::string(name));
    if (child.parent_path() != parent) {
        fail(Error::integrity);
    }
    return child;
}

std::string sha256(const fs::path& file, std::stop_token stop) {
    // O_NOFOLLOW makes the open fail when the last component is a link, so such a file is reported
    // as unavailable here.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        fail(Error::unavailable);
    }
    support::FileDescriptor owned(descriptor);
    support::SHA256Hasher hasher;
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        support::throwIfCancelled(stop);
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0) {
            // A read interrupted by a signal has delivered nothing, so it is repeated after
            // another look at the stop token.
            if (errno == EINTR) {
                continue;
            }
            // A failed read is not a catalog failure by type; during a scan it reaches the general
            // handler and becomes an integrity warning for the entry.
            throw fs::filesystem_error("read", file,
                                       std::error_code(errno, std::generic_category()));
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    return std::string(kChecksumPrefix) + hasher.finalizeHex();
}

// The limit counts grapheme clusters, not bytes: an "e" followed by a combining accent counts as
// one. UTF-8 validity is tested first, so the trimming and counting work on well-formed text.
bool bounded(std::string_view text, std::size_t maximum) {
    if (text.empty() || !support::isValidUTF8(text) ||
        support::trimmingWhitespaceAndNewlines(text) != text) {
        return false;
    }
    return support::graphemeClusterCount(text) <= maximum;
}

// Dots are allowed singly, so "grid-1.2" passes while "a..b" fails. The result is used as part of
// a folder name and as a map key.
bool isSafeID(std::string_view text) {
    return bounded(text, 180) && text != "." && text != ".." &&
           text.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(text, "-_.");
}

bool isSafeComponent(std::string_view text) {
    return !text.empty() && text != "." && text != ".." && support::isValidUTF8(text) &&
           support::graphemeClusterCount(text) <= 240 &&
           text.find_first_of("/\\:") == std::string_view::npos &&
           !support::containsControlOrFormatCharacter(text);
}

// The last piece is checked like the others, so an empty path, a leading or trailing slash and a
// doubled slash all produce an empty piece and give nothing: "a//b" stops at its second piece.
std::optional<std::vector<std::string>> pathComponents(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isSafeComponent(piece)) {
            return std::nullopt;
        }
        pieces.emplace_back(piece);
        if (slash == std::string_view::npos) {
            return pieces;
        }
        start = slash + 1;
    }
}

BundledDashboardTemplateCatalogIndex scan(const std::optional<fs::path>& resourceRoot,
                                          const fs::path& catalogDirectory, std::stop_token stop) {
    if (!resourceRoot) {
        fail(Error::unavailable);
    }
    // The root is checked before the catalog folder, so a missing root is reported as unavailable
    // before the two paths are compared.
    validateDirectory(*resourceRoot);
    const fs::path root = standardized(catalogDirectory);
    // Compares text only; validateDirectory below then makes sure the folder exists and is not
    // reached through a link.
    if (root.parent_path() != standardized(*resourceRoot) ||
        root.filename() != "DashboardTemplates") {
        fail(Error::integrity);
    }
    validateDirectory(root);

    const fs::path manifest = directChild("catalog.json", root);
    validateRegularFile(manifest, std::nullopt, kMaximumManifestBytes);
    std::string bytes;
    try {
        bytes = support::readFileSafely(manifest, root, kMaximumManifestBytes);
    } catch (const support::SafeFileReadFailure& failure) {
        // The size was within the limit a moment ago, so this means the file grew in between.
        // Other read failures keep their own type and pass to the caller.
        if (failure.reason() == support::SafeFileReadFailureReason::tooLarge) {
            fail(Error::integrity);
        }
        throw;
    }
    const Catalog catalog = decodeCatalog(bytes);
    // These values describe the pack as a whole, so one bad value rejects the manifest instead of
    // a single entry. A list of 500 entries passes; an empty list or one of 501 does not.
    if (catalog.schemaVersion != 3 || catalog.packID != "mirel.templates" ||
        !bounded(catalog.packVersion, 80) || !bounded(catalog.licenseReference, 240) ||
        catalog.templates.empty() || catalog.templates.size() > kMaximumEntries) {
        fail(Error::integrity);
    }

    BundledDashboardTemplateCatalogIndex index;
    std::set<std::string, std::less<>> seen;
    const auto warn = [&index](DashboardContentWarningCode code, std::optional<std::string> item) {
        index.snapshot.warnings.push_back({code, std::move(item)});
    };
    for (const ManifestTemplateEntry& entry : catalog.templates) {
        support::throwIfCancelled(stop);
        // The identifier has not passed its check, so the warning is given without it.
        if (!isSafeID(entry.id)) {
            warn(DashboardContentWarningCode::resourceIntegrityFailed, std::nullopt);
            continue;
        }
        // The identifier is recorded before the entry is verified, so the first occurrence
        // decides: when it fails, a later entry with the same identifier is still left out, with a
        // warning of its own.
        if (!seen.insert(entry.id).second) {
            warn(DashboardContentWarningCode::resourceIntegrityFailed, entry.id);
            continue;
        }
        try {
            BundledProjectTemplateDescriptor built = descriptor(entry, catalog, root, stop);
            // The summary is copied into the list before the whole description is moved into the
            // map; the other way round it would be copied from a moved-from object.
            index.snapshot.items.push_back(built.summary);
            index.descriptors.emplace(entry.id, std::move(built));
        } catch (const support::OperationCancelled&) {
            // Passed on instead of becoming a warning, so a stopped scan never returns a partly
            // filled index.
            throw;
        } catch (const BundledDashboardTemplateCatalogFailure& failure) {
            warn(failure.error == Error::unavailable
                     ? DashboardContentWarningCode::templateResourceUnavailable
                     : DashboardContentWarningCode::resourceIntegrityFailed,
                 entry.id);
        } catch (const std::exception&) {
            warn(DashboardContentWarningCode::resourceIntegrityFailed, entry.id);
        }
    }
    // Having no usable template is not an exception: the index is returned empty, with this
    // warning for the pack after those for the entries.
    if (index.descriptors.empty()) {
        warn(DashboardContentWarningCode::resourceIntegrityFailed, catalog.packID);
    }
    return index;
}

}  // namespace BundledDashboardTemplateCatalogScanner

}  // namespace mirel::dashboard
