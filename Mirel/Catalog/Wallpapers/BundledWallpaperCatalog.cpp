/*
 * Builds the wallpaper catalog from a fixed category table and the image files found on disk. For
 * each category, scan collects the usable images, sorts them and derives identifier, title and
 * position from the names. The snapshot must pass the contract before the lookup map is filled.
 * Unsuitable files are skipped, but a missing or unreadable folder fails the whole scan.
 */
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog::BundledWallpaperCatalogScanner {

namespace fs = std::filesystem;

namespace {

// The id serves both as the folder name and as part of each wallpaper identifier, so changing one
// changes the identifiers of its images.
struct CategoryRow {
    const char* id;
    const char* title;
};

// The built-in categories in display order. Our own images need no credit, so no category carries
// an attribution; categories that ship no image are left out of the catalog.
constexpr std::array<CategoryRow, 9> kCategories{{{"macos", "macOS"},
                                                  {"spring", "Spring"},
                                                  {"sunset", "Sunset"},
                                                  {"radiant", "Radiant"},
                                                  {"energy", "Energy"},
                                                  {"iridescent", "Iridescent"},
                                                  {"midnight", "Midnight"},
                                                  {"glassmorphism", "Glassmorphism"},
                                                  {"quorvel", "Quorvel"}}};

[[noreturn]] void broken() {
    throw scene::WallpaperCatalogFailures::integrity();
}

bool isReadableDirectory(const fs::path& path) {
    // lstat means a link to a directory is refused. Listing the folder needs read permission, and
    // reaching its files needs search permission.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::access(path.c_str(), R_OK | X_OK) == 0;
}

// The direct child `name` of `parent`, refusing names that would leave it.
fs::path directChild(const fs::path& parent, std::string_view name) {
    // Normalising resolves ".." before the comparison: "../x" under "/r/Images" becomes "/r/x",
    // whose parent is "/r", and is refused.
    const fs::path child = (parent / name).lexically_normal();
    if (child.parent_path() != parent.lexically_normal()) {
        broken();
    }
    return child;
}

bool isBundledImage(const fs::path& candidate, const fs::path& root) {
    const std::string path = candidate.lexically_normal().string();
    // The added "/" keeps a sibling such as "/r/Images2/a.jpg" from matching the root "/r/Images".
    const std::string prefix = root.lexically_normal().string() + "/";
    std::string extension = candidate.extension().string();
    // Makes ".JPG" match too. The unsigned parameter matters because tolower is undefined for
    // negative values.
    std::transform(
        extension.begin(), extension.end(), extension.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    struct stat status {};
    if (!path.starts_with(prefix) || (extension != ".jpg" && extension != ".jpeg") ||
        ::lstat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(candidate.c_str(), R_OK) != 0) {
        return false;
    }
    // Only the container is parsed: a JPEG that Qt recognises holds exactly one image.
    QImageReader reader(QString::fromStdString(path));
    // The content decides the format, so a PNG renamed to ".jpg" does not report "jpeg" and is
    // refused.
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.format() == "jpeg" && reader.imageCount() <= 1 &&
           reader.size().isValid();
}

}  // namespace

std::string normalized(std::string_view fileName) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(fileName);
    std::string result;
    bool replacing = false;
    // A name that cannot be decoded runs through no scalars and gives an empty result.
    for (const char32_t scalar : scalars.value_or(std::u32string())) {
        // Only ASCII goes through tolower; a letter such as "É" stays as it is and is replaced
        // below.
        const char32_t lower =
            scalar < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(scalar))) : scalar;
        const bool kept = (lower >= U'a' && lower <= U'z') || (lower >= U'0' && lower <= U'9') ||
                          lower == U'-' || lower == U'.' || lower == U'_';
        if (kept) {
            result.push_back(static_cast<char>(lower));
            replacing = false;
        } else if (!replacing) {
            // Only the first scalar of a run writes a dash: "My  Photo (2).JPG" becomes
            // "my-photo-2-.jpg". A dash in the name itself is kept and ends the run, so "a - b"
            // becomes "a---b".
            result.push_back('-');
            replacing = true;
        }
    }
    const std::size_t first = result.find_first_not_of('-');
    // Nothing but dashes, or nothing at all, gives an empty string.
    if (first == std::string::npos) {
        return {};
    }
    return result.substr(first, result.find_last_not_of('-') - first + 1);
}

std::string displayTitle(const fs::path& image) {
    const std::string stem = image.stem().string();
    std::vector<std::string> pieces;
    std::string piece;
    // The added "-" flushes the last piece, which would otherwise be lost. Empty pieces are
    // dropped, so doubled separators leave no extra spaces.
    for (const char character : stem + "-") {
        if (character == '-' || character == '_') {
            if (!piece.empty()) {
                pieces.push_back(piece);
            }
            piece.clear();
        } else {
            piece.push_back(character);
        }
    }
    std::string title;
    for (std::string& each : pieces) {
        // The whole piece is lowered before its first letter is raised: "blue_SKY-ipad.jpg"
        // becomes "Blue Sky iPad".
        QString lowered = QString::fromStdString(each).toLower();
        QString word;
        if (lowered == "ipad") {
            word = "iPad";
        } else if (lowered == "macos") {
            word = "macOS";
        } else {
            word = lowered.left(1).toUpper() + lowered.mid(1);
        }
        title += (title.empty() ? "" : " ") + word.toStdString();
    }
    return title;
}

BundledWallpaperCatalog scan(const fs::path& resourcesRoot, std::stop_token stop) {
    if (resourcesRoot.empty()) {
        broken();
    }
    const fs::path root = resourcesRoot.lexically_normal();
    const fs::path imageRoot = directChild(directChild(root, "Wallpapers"), "Images");
    if (!isReadableDirectory(imageRoot)) {
        broken();
    }
    BundledWallpaperCatalog catalog;
    std::vector<BundledWallpaperCatalogEntry> entries;
    for (const CategoryRow& row : kCategories) {
        support::throwIfCancelled(stop);
        const fs::path folder = directChild(imageRoot, row.id);
        // Each category folder must exist even when it holds no images; only an empty one is
        // passed over below.
        if (!isReadableDirectory(folder)) {
            broken();
        }
        std::vector<fs::path> images;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& child = it->path();
            if (!child.filename().string().starts_with('.') && isBundledImage(child, imageRoot)) {
                images.push_back(child);
            }
        }
        // The loop also ends on a listing error, so this check keeps a partial list from passing
        // as the full category.
        if (error) {
            broken();
        }
        // Directory order is unspecified, and positions come from this order, so names are
        // compared byte by byte: "10.jpg" comes before "2.jpg", and capitals before small letters.
        std::stable_sort(images.begin(), images.end(),
                         [](const fs::path& lhs, const fs::path& rhs) {
                             return lhs.filename().string() < rhs.filename().string();
                         });
        if (images.empty()) {
            continue;
        }
        // The position is the number of categories listed so far, so skipped ones leave no gap: if
        // only "spring" were empty, "sunset" would get 1.
        catalog.snapshot.categories.push_back(
            {row.id, row.title, static_cast<std::int64_t>(catalog.snapshot.categories.size()),
             static_cast<std::int64_t>(images.size()), std::nullopt});
        for (std::size_t index = 0; index < images.size(); ++index) {
            // The extension stays in the identifier: "Blue Sky.JPG" under "sunset" ends in
            // "sunset.blue-sky.jpg". Positions restart at 0 in each category.
            scene::WallpaperSummary summary{std::string(kIdentifierPrefix) + row.id + "." +
                                                normalized(images[index].filename().string()),
                                            row.id, displayTitle(images[index]),
                                            static_cast<std::int64_t>(index)};
            catalog.snapshot.wallpapers.push_back(summary);
            entries.push_back({std::move(summary), images[index]});
        }
    }
    // The contract sees the full list, repeated identifiers included, before emplace, which keeps
    // only the first entry for an identifier.
    scene::WallpaperCatalogContractValidator::validate(catalog.snapshot);
    for (BundledWallpaperCatalogEntry& entry : entries) {
        std::string id = entry.summary.id;
        catalog.entriesByID.emplace(std::move(id), std::move(entry));
    }
    return catalog;
}

}  // namespace mirel::catalog::BundledWallpaperCatalogScanner
