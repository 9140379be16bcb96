/*
 * Loads dashboard images in stages: the memory cache first, then a local file or the disk copy of
 * a downloaded preview, then the preview service. The blocking entry points clamp the requested
 * size, build a cache key, and store what they decoded under that key. The cached lookups must
 * build identical keys or they will miss. Local files are read after their resolved path is shown
 * to lie inside a configured folder. Stop tokens are checked between the slow steps, and a failure
 * ends as an empty optional.
 */
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"

#include <sys/stat.h>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <fstream>

#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::dashboard {

namespace {

namespace fs = std::filesystem;

// The memory cache repeats this scheme, with its colon, to find these entries on invalidation, so
// the two spellings must change together.
constexpr std::string_view kResourcePreviewScheme = "mirel-resource-preview";
// Keeps joined fields apart: "a" + "bc" and "ab" + "c" would otherwise give the same identity.
constexpr char kUnitSeparator = '\x1f';

// Not empty, not absolute, and no ".." piece (empty pieces are ignored).
bool isSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    // Walks the pieces between slashes: "a/../b" gives "a", then "..", and is refused there. Names
    // that merely start with dots, such as "..a", pass.
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash, find gives npos, and the minimum turns that into the end of the
        // text.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        // After the last piece this is size + 1, which ends the loop. A trailing slash yields one
        // more, empty piece first.
        start = end + 1;
    }
    return true;
}

// The path with symbolic links resolved and standardised; none when it cannot be resolved.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    // The part of the path that exists is resolved and a missing tail is kept as text, so a file
    // that does not exist still gets a path here and fails later, when it is decoded.
    fs::path result = fs::weakly_canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return result.lexically_normal();
}

// Whether `candidate` lies strictly inside `base` (the base itself is outside).
bool liesInside(const fs::path& candidate, const fs::path& base) {
    // A comparison of text, so both paths must already be resolved. The added slash makes the
    // match end at a folder boundary: without it, "/a/thumbs2/x.png" would count as inside
    // "/a/thumbs".
    std::string baseText = base.string();
    if (baseText.empty() || baseText.back() != '/') {
        baseText += '/';
    }
    const std::string candidateText = candidate.string();
    return candidateText.size() > baseText.size() && candidateText.rfind(baseText, 0) == 0;
}

// Asks the reader for the size before decoding, so that a large picture can be reduced while it is
// read: 4000x3000 with a limit of 1200 is requested as 1200x900. Smaller pictures are not
// enlarged.
std::optional<QImage> decode(QImageReader& reader, int maximumPixelSize) {
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maximumPixelSize || size.height() > maximumPixelSize)) {
        // Integer scaling can bring a thin side to zero: 5000x2 at 128 gives 128x0, which is
        // raised to 128x1.
        reader.setScaledSize(size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    // Formats that cannot scale while decoding come back at full size.
    if (image.width() > maximumPixelSize || image.height() > maximumPixelSize) {
        // Also catches pictures whose reader could not tell their size beforehand.
        image = image.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

// The memory cache takes its budget from configuration_, which therefore has to stay declared
// before it. The media directory is normalised once because the disk methods compare it with a
// file's normalised parent: "/a/./cache" becomes "/a/cache".
DashboardThumbnailLoader::DashboardThumbnailLoader(Configuration configuration)
    : configuration_(std::move(configuration)), memoryCache_(configuration_.byteBudget) {
    configuration_.derivedMediaCacheDirectory =
        configuration_.derivedMediaCacheDirectory.lexically_normal();
}

DashboardThumbnailLoader::~DashboardThumbnailLoader() {
    // This only asks the workers to stop. The waiting follows in the destructor of work_, so the
    // request has to come first for them to return early.
    stop_.request_stop();
}

// Loads and lookups share this clamp, so their keys agree: 64 and 100 both become 128, 720 stays,
// and 5000 becomes 1200.
int DashboardThumbnailLoader::clampedSize(int maximumPixelSize) {
    return std::clamp(maximumPixelSize, kMinimumPixelSize, kMaximumPixelSize);
}

std::optional<QImage> DashboardThumbnailLoader::decodedImage(const fs::path& file,
                                                             int maximumPixelSize) {
    QImageReader reader(QString::fromStdString(file.string()));
    return decode(reader, maximumPixelSize);
}

std::optional<QImage> DashboardThumbnailLoader::decodedImage(const std::string& bytes,
                                                             int maximumPixelSize) {
    // Wraps the caller's bytes without copying them, so `bytes` has to stay alive and unchanged
    // while the reader uses the buffer.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    std::optional<QImage> image = decode(reader, maximumPixelSize);
    if (image) {
        image->detach();  // the bytes belong to the caller
    }
    return image;
}

std::optional<QImage> DashboardThumbnailLoader::cachedImage(
    const DashboardPreviewReference& reference, int maximumPixelSize) {
    return memoryCache_.image(
        DashboardThumbnailCacheKey::preview(reference, clampedSize(maximumPixelSize)));
}

// Mirrors the keys of deviceImage: the resolved path for a file URL, the URL text otherwise.
// Resolving consults the file system but does not read the picture. The resources folder is not
// checked here, because deviceImage stores no file from outside it.
std::optional<QImage> DashboardThumbnailLoader::cachedDeviceImage(const std::string& url,
                                                                  int maximumPixelSize) {
    std::string key = url;
    const QUrl parsed(QString::fromStdString(url));
    if (parsed.isLocalFile()) {
        const std::optional<fs::path> file = resolved(parsed.toLocalFile().toStdString());
        if (!file) {
            return std::nullopt;
        }
        key = file->string();
    }
    return memoryCache_.image(
        DashboardThumbnailCacheKey::device(key, clampedSize(maximumPixelSize)));
}

void DashboardThumbnailLoader::invalidatePreviewImages() {
    // Memory only: the derived media files stay on disk, and the next load of a resource preview
    // tries them before fetching.
    memoryCache_.invalidatePreviewCache();
}

std::optional<QImage> DashboardThumbnailLoader::image(const DashboardPreviewReference& reference,
                                                      int maximumPixelSize, std::stop_token stop) {
    const int size = clampedSize(maximumPixelSize);
    const auto key = DashboardThumbnailCacheKey::preview(reference, size);
    // A hit is returned even when a stop has been requested.
    if (std::optional<QImage> cached = memoryCache_.image(key)) {
        return cached;
    }
    std::optional<QImage> image;
    if (reference.source == DashboardPreviewSource::resourceCatalog) {
        // Names the disk copy. deviceImage uses its URL as the identity instead, so a preview
        // reached both ways is kept in two files.
        const std::string identity = std::string("resource_catalog") + kUnitSeparator +
                                     reference.identifier + kUnitSeparator + reference.relativePath;
        image = resourceCatalogImage(identity, reference.relativePath, size, stop);
    } else if (const std::optional<fs::path> file = resolvedFile(reference)) {
        image = decodedImage(*file, size);
    }
    // An image finished after a stop request is neither returned nor cached.
    if (!image || stop.stop_requested()) {
        return std::nullopt;
    }
    memoryCache_.insert(*image, key);
    return image;
}

// Checks the path twice: first as text, then with links resolved. If "a" in the base links to
// "/other", then "a/b.png" has no ".." but resolves to "/other/b.png" and is refused. A link that
// stays inside the base passes.
std::optional<fs::path> DashboardThumbnailLoader::resolvedFile(
    const DashboardPreviewReference& reference) {
    std::optional<fs::path> base;
    switch (reference.source) {
        case DashboardPreviewSource::bundledTemplate:
            base = configuration_.templateCatalogDirectory;
            break;
        case DashboardPreviewSource::projectThumbnail:
            base = configuration_.projectThumbnailDirectory;
            break;
        // Catalog previews have no local folder, so the base stays empty and the result is none.
        case DashboardPreviewSource::resourceCatalog:
            break;
    }
    if (!base || !isSafeRelativePath(reference.relativePath)) {
        return std::nullopt;
    }
    // Both sides are resolved, so a base folder that is itself reached through a link still
    // matches its own files.
    const std::optional<fs::path> resolvedBase = resolved(*base);
    const std::optional<fs::path> candidate = resolved(*base / reference.relativePath);
    if (!resolvedBase || !candidate || !liesInside(*candidate, *resolvedBase)) {
        return std::nullopt;
    }
    return candidate;
}

// Serves two kinds of URL: a resource preview goes through the disk copy and the service, a file
// URL is read directly from the resources folder. Other URLs give none.
std::optional<QImage> DashboardThumbnailLoader::deviceImage(const std::string& url,
                                                            int maximumPixelSize,
                                                            std::stop_token stop) {
    const int size = clampedSize(maximumPixelSize);
    const QUrl parsed(QString::fromStdString(url));
    if (parsed.scheme().toStdString() == kResourcePreviewScheme) {
        const auto key = DashboardThumbnailCacheKey::device(url, size);
        if (std::optional<QImage> cached = memoryCache_.image(key)) {
            return cached;
        }
        std::optional<QImage> image =
            resourceCatalogImage(url, parsed.path().toStdString(), size, stop);
        if (image) {
            memoryCache_.insert(*image, key);
        }
        return image;
    }
    if (!parsed.isLocalFile() || !configuration_.bundleResourceRoot) {
        return std::nullopt;
    }
    const std::optional<fs::path> file = resolved(parsed.toLocalFile().toStdString());
    const std::optional<fs::path> root = resolved(*configuration_.bundleResourceRoot);
    // Comes before the cache lookup, so a path outside the root is refused whatever the cache
    // holds.
    if (!file || !root || !liesInside(*file, *root)) {
        return std::nullopt;
    }
    // Keyed by the resolved path, so different URLs that lead to one file share an entry.
    // cachedDeviceImage has to do the same.
    const auto key = DashboardThumbnailCacheKey::device(file->string(), size);
    if (std::optional<QImage> cached = memoryCache_.image(key)) {
        return cached;
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    std::optional<QImage> image = decodedImage(*file, size);
    if (!image || stop.stop_requested()) {
        return std::nullopt;
    }
    memoryCache_.insert(*image, key);
    return image;
}

// ---- Downloaded resource previews ----

std::optional<fs::path> DashboardThumbnailLoader::derivedMediaFile(
    const std::string& identity) const {
    // An identity of 2048 bytes still gets a file; one of 2049 does not, and its preview is
    // fetched whenever memory has no copy.
    if (identity.empty() || identity.size() > kMaximumIdentityBytes) {
        return std::nullopt;
    }
    // Hashing keeps slashes and other characters of the identity out of the file name, so the file
    // sits directly in the cache directory.
    return configuration_.derivedMediaCacheDirectory /
           ("resource-preview-" + support::sha256Hex(identity) + ".media");
}

std::optional<std::string> DashboardThumbnailLoader::cachedDerivedMedia(
    const fs::path& file) const {
    if (file.parent_path().lexically_normal() != configuration_.derivedMediaCacheDirectory) {
        return std::nullopt;
    }
    std::error_code error;
    // Looks at the entry itself without following it, so a symbolic link is not a regular file and
    // is refused.
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(file, error);
    // The size is limited before the buffer is allocated. `error` is tested first because a failed
    // file_size returns a huge number.
    if (error || size < 1 || size > kMaximumDerivedMediaBytes) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Fails when the file could not be opened or now holds fewer bytes than were measured, so a
    // partial read is not returned.
    if (!stream.read(bytes.data(), static_cast<std::streamsize>(size))) {
        return std::nullopt;
    }
    return bytes;
}

void DashboardThumbnailLoader::persistDerivedMedia(const std::string& bytes,
                                                   const fs::path& file) const {
    // The same limits as in cachedDerivedMedia, so nothing is written that would be refused on
    // reading. Larger previews can still be shown but are not kept on disk.
    if (bytes.empty() || bytes.size() > kMaximumDerivedMediaBytes ||
        file.parent_path().lexically_normal() != configuration_.derivedMediaCacheDirectory) {
        return;
    }
    // The directory is prepared before the write that needs it. An exception from either call is
    // caught in resourceCatalogImage.
    support::preparePrivateDirectory(configuration_.derivedMediaCacheDirectory);
    support::writeFileAtomically(file, bytes, 0600);
}

// Tries the disk copy, then the service. The bytes are stored as received, not as the reduced
// image, so one file serves every requested size.
std::optional<QImage> DashboardThumbnailLoader::resourceCatalogImage(const std::string& identity,
                                                                     const std::string& path,
                                                                     int maximumPixelSize,
                                                                     const std::stop_token& stop) {
    const std::optional<fs::path> cacheFile = derivedMediaFile(identity);
    if (cacheFile) {
        if (const std::optional<std::string> bytes = cachedDerivedMedia(*cacheFile)) {
            if (std::optional<QImage> image = decodedImage(*bytes, maximumPixelSize)) {
                return image;
            }
        }
        // Present but unusable: removed before the preview is fetched again.
        std::error_code error;
        // Tests and removes the entry itself, so a link is deleted and its target is kept. This
        // runs before the stop and service checks, so an unusable file goes even if no fetch
        // follows.
        if (fs::exists(fs::symlink_status(*cacheFile, error))) {
            fs::remove(*cacheFile, error);
        }
    }
    // Placed after the disk attempt: a usable file is served without a service, or after a stop
    // request.
    if (stop.stop_requested() || configuration_.previewService == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    try {
        bytes = configuration_.previewService->loadResourcePreview(path, stop);
    } catch (...) {
        return std::nullopt;
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    // Decoded before it is stored, so a reply that is not a readable picture does not reach the
    // disk.
    std::optional<QImage> image = decodedImage(bytes, maximumPixelSize);
    if (!image) {
        return std::nullopt;
    }
    if (cacheFile) {
        try {
            persistDerivedMedia(bytes, *cacheFile);
        } catch (...) {
            // Only the disk copy is lost.
        }
    }
    return image;
}

}  // namespace mirel::dashboard
