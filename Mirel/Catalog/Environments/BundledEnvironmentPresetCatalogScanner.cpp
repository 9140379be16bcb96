/*
 * Checks a preset folder tree against a table of definitions and returns descriptors with the
 * paths of the proven files. Control runs from the outside in: the catalog folder and its entry
 * names, then for each definition its folder, its manifest and license record, and its two images.
 * Cheap checks such as file type and size come before hashing, and hashing comes before parsing or
 * measuring. The helpers share no state; they report a broken rule by throwing through require, so
 * a descriptor list is returned after the whole table has passed.
 */
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogScanner.h"

#include <QImageReader>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetDefinition.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetTable.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::catalog::BundledEnvironmentPresetCatalogScanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDigestPrefix = "sha256:";
constexpr std::size_t kChunkBytes = 1'048'576;

// Lists direct entries of whatever type, without descending into subfolders. The set makes
// comparisons with expected names independent of directory order, and an unexpected extra file
// makes them fail.
std::set<std::string> entryNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A regular file, not a symbolic link, of exactly `byteCount` bytes.
void requireRegularFile(const fs::path& file, std::int64_t byteCount) {
    // symlink_status does not follow a link, so a link to a matching file is still refused. A
    // missing file has a status that is not regular and therefore ends as a validation error
    // before file_size could throw.
    const fs::file_status status = fs::symlink_status(file);
    require(fs::is_regular_file(status));
    require(fs::file_size(file) == static_cast<std::uintmax_t>(byteCount));
}

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw support::FileOperationFailure(support::FileOperationStep::open, file, errno);
    }
    // Reads up to the end of the file; an empty file gives an empty string. The check on bad()
    // afterwards separates a real read error from the normal end.
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw support::FileOperationFailure(support::FileOperationStep::read, file, errno);
    }
    return bytes;
}

// The pixel size of a Radiance HDR image; nothing unless the file holds exactly one well-formed
// image (header, resolution line, then every scanline flat or run-length encoded, and no trailing
// bytes).
std::optional<PixelSize> radianceImageSize(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || (line != "#?RADIANCE" && line != "#?RGBE")) {
        return std::nullopt;
    }
    // The header ends at the first empty line. Lines other than FORMAT are skipped, and a header
    // with no FORMAT line is accepted, but a FORMAT line naming another encoding is refused.
    while (std::getline(in, line) && !line.empty()) {
        if (line.starts_with("FORMAT=") && line != "FORMAT=32-bit_rle_rgbe") {
            return std::nullopt;
        }
    }
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    char ySign = 0, yAxis = 0, xSign = 0, xAxis = 0;
    long height = 0, width = 0;
    std::istringstream resolution(line);
    // The line "-Y 512 +X 1024" gives height 512 and width 1024. Either sign is accepted, but Y
    // must come first, nothing but white space may follow the width, and both sizes must lie in 1
    // to 32767.
    if (!(resolution >> ySign >> yAxis >> height >> xSign >> xAxis >> width) ||
        !(resolution >> std::ws).eof() || yAxis != 'Y' || xAxis != 'X' ||
        (ySign != '-' && ySign != '+') || (xSign != '-' && xSign != '+') || width < 1 ||
        height < 1 || width > 32'767 || height > 32'767) {
        return std::nullopt;
    }
    std::size_t position = static_cast<std::size_t>(in.tellg());
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    for (long row = 0; row < height; ++row) {
        // A run-length encoded scanline starts with the bytes 2, 2 and a third byte whose top bit
        // is clear. Narrower images than 8 pixels cannot use this form, so their rows are treated
        // as flat whatever their first bytes are.
        const bool encoded = width >= 8 && width < 32'768 && position + 4 <= bytes.size() &&
                             byte(position) == 2 && byte(position + 1) == 2 &&
                             (byte(position + 2) & 0x80) == 0;
        if (!encoded) {
            // A flat row takes four bytes per pixel, so a width of 100 skips 400 bytes; their
            // values are not examined.
            const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
            if (position + rowBytes > bytes.size()) {
                return std::nullopt;
            }
            position += rowBytes;
            continue;
        }
        // The third and fourth bytes repeat the width, high byte first: 4 and 0 give 4 * 256 + 0 =
        // 1024. A scanline that disagrees with the resolution line makes the image malformed.
        if (((byte(position + 2) << 8) | byte(position + 3)) != width) {
            return std::nullopt;
        }
        position += 4;
        // The four channels are stored one after another, and each must fill exactly the row's
        // width before the next begins, so a run cannot spill from one channel into another.
        for (int channel = 0; channel < 4; ++channel) {
            long filled = 0;
            while (filled < width) {
                if (position >= bytes.size()) {
                    return std::nullopt;
                }
                const unsigned count = byte(position++);
                // A count above 128 is a run: 131 means one stored byte repeated 3 times. Up to
                // 128 it is a literal: 3 means three separate bytes follow.
                const bool run = count > 128;
                const long length = run ? count - 128 : count;
                const std::size_t payload = run ? 1 : static_cast<std::size_t>(length);
                // A zero length is refused because it would add nothing to the filled pixels. The
                // other two conditions stop a packet that overshoots the row or whose payload runs
                // past the end of the data.
                if (length == 0 || filled + length > width || position + payload > bytes.size()) {
                    return std::nullopt;
                }
                position += payload;
                filled += length;
            }
        }
    }
    if (position != bytes.size()) {
        return std::nullopt;
    }
    return PixelSize{width, height};
}

// The pixel size reported by the image decoder for a file holding exactly one image.
std::optional<PixelSize> decodedImageSize(const fs::path& file, std::string_view extension) {
    if (extension == "hdr") {
        return radianceImageSize(readAll(file));
    }
    QImageReader reader(QString::fromStdString(file.string()));
    // The format is taken from the file's content, not its extension. Only the reported size is
    // used here; the pixels are not read.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || reader.imageCount() != 1 || !reader.size().isValid()) {
        return std::nullopt;
    }
    return PixelSize{reader.size().width(), reader.size().height()};
}

// Returns the extension without its dot, so "sky.HDR" gives "hdr" and a name without an extension
// gives an empty string. The unsigned char parameter matters because std::tolower is undefined for
// negative char values.
std::string lowerExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::transform(
        extension.begin(), extension.end(), extension.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return extension;
}

void validateImageFile(const fs::path& file, std::int64_t byteCount,
                       std::initializer_list<std::string_view> extensions,
                       std::string_view checksum, std::int64_t width, std::int64_t height,
                       std::stop_token stop) {
    // The steps run from cheap to costly, and the digest is matched before the image is examined,
    // so a file with altered content fails without reaching an image parser.
    requireRegularFile(file, byteCount);
    const std::string extension = lowerExtension(file);
    require(std::find(extensions.begin(), extensions.end(), extension) != extensions.end());
    require(sha256(file, stop) == checksum);
    const std::optional<PixelSize> size = decodedImageSize(file, extension);
    require(size && size->width == width && size->height == height);
}

struct DecodedAsset {
    std::string file;
    std::int64_t byteCount = 0;
    std::string sha256;
};

DecodedAsset decodeAsset(const scene::JSONRecordReader& reader) {
    return {reader.string("file"), reader.int64("byteCount"), reader.string("sha256")};
}

void requireAsset(const DecodedAsset& asset, const std::string& file, std::int64_t byteCount,
                  const std::string& checksum) {
    require(asset.file == file);
    require(asset.byteCount == byteCount);
    // The manifest stores the bare hexadecimal digits while the table's checksum carries the
    // "sha256:" prefix, so the prefix is added before comparing.
    require(std::string(kDigestPrefix) + asset.sha256 == checksum);
}

}  // namespace

void require(bool condition) {
    if (!condition) {
        throw BundledEnvironmentPresetCatalogValidationError();
    }
}

bool isSafeComponent(std::string_view component) {
    return !component.empty() && component != "." && component != ".." &&
           component.find('/') == std::string_view::npos &&
           component.find('\\') == std::string_view::npos && component.size() <= 1024;
}

std::string sha256(const fs::path& file, std::stop_token stop) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw support::FileOperationFailure(support::FileOperationStep::open, file, errno);
    }
    support::SHA256Hasher hasher;
    support::throwIfCancelled(stop);
    std::string chunk(kChunkBytes, '\0');
    while (true) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize count = in.gcount();
        if (in.bad()) {
            throw support::FileOperationFailure(support::FileOperationStep::read, file, errno);
        }
        // The last, partly filled read sets the stream's end and fail flags but still reports its
        // bytes, which are hashed. The next read reports zero and ends the loop, so the byte count
        // decides here and not the stream state.
        if (count <= 0) {
            break;
        }
        hasher.update(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
        support::throwIfCancelled(stop);
    }
    return std::string(kDigestPrefix) + hasher.finalizeHex();
}

void validateDirectory(const fs::path& folder) {
    const fs::file_status status = fs::symlink_status(folder);
    require(fs::is_directory(status));
}

fs::path directChild(std::string_view name, const fs::path& parent) {
    require(isSafeComponent(name));
    // Works on the text of the paths without touching the disk: parent "/a/b" and name "c" give
    // "/a/b/c", whose parent is "/a/b" again. Whether the child exists or is a link is left to the
    // callers' later checks.
    const fs::path normalParent = parent.lexically_normal();
    const fs::path child = (normalParent / name).lexically_normal();
    require(child.parent_path() == normalParent);
    return child;
}

fs::path catalogRoot(const fs::path& resourcesRoot) {
    require(!resourcesRoot.empty());
    const fs::path root =
        directChild(kCatalogFolderName, directChild("Environments", resourcesRoot));
    // Both levels are tested, so neither "Environments" nor the catalog folder inside it may be a
    // symbolic link.
    validateDirectory(root.parent_path());
    validateDirectory(root);
    return root;
}

void validateCatalogRoot(const fs::path& root,
                         std::span<const BundledEnvironmentPresetDefinition> definitions) {
    std::set<std::int64_t> orders;
    std::set<std::string> folders;
    for (const BundledEnvironmentPresetDefinition& definition : definitions) {
        orders.insert(definition.displayOrder);
        folders.insert(definition.directoryName);
    }
    // Distinct integers with minimum 0 and maximum n - 1 must be exactly 0 to n - 1. Orders 0, 1,
    // 2 pass for three definitions, while 0, 0, 2 leave a set of two and fail. The empty test must
    // precede the dereferences, and it also refuses an empty table.
    require(orders.size() == definitions.size() && !orders.empty() && *orders.begin() == 0 &&
            *orders.rbegin() == static_cast<std::int64_t>(definitions.size()) - 1);
    require(entryNames(root) == folders);
}

void validateMetadataFile(const fs::path& file, std::int64_t byteCount, std::string_view checksum,
                          std::stop_token stop) {
    requireRegularFile(file, byteCount);
    require(sha256(file, stop) == checksum);
}

void validateCatalogMetadata(const fs::path& presetFolder,
                             const BundledEnvironmentPresetDefinition& definition,
                             std::stop_token stop) {
    require(entryNames(presetFolder) ==
            std::set<std::string>{definition.manifestFileName, definition.licenseFileName,
                                  definition.environmentFileName, definition.previewFileName});
    const fs::path manifestFile = directChild(definition.manifestFileName, presetFolder);
    const fs::path licenseFile = directChild(definition.licenseFileName, presetFolder);
    // Both digests are proven before either file is decoded, so an edited manifest is reported as
    // a validation error and not as a JSON failure.
    validateMetadataFile(manifestFile, definition.manifestByteCount, definition.manifestSHA256,
                         stop);
    validateMetadataFile(licenseFile, definition.licenseByteCount, definition.licenseSHA256, stop);

    const scene::JSONValue manifestJSON =
        scene::LosslessJSONValueCodec::decode(readAll(manifestFile));
    const scene::JSONValue licenseJSON =
        scene::LosslessJSONValueCodec::decode(readAll(licenseFile));
    const scene::JSONRecordReader manifest(manifestJSON);
    const std::string id = manifest.string("id");
    const std::string name = manifest.string("name");
    const std::string version = manifest.string("version");
    const std::int64_t displayOrder = manifest.int64("displayOrder");
    const DecodedAsset environment = decodeAsset(manifest.object("environment"));
    const DecodedAsset preview = decodeAsset(manifest.object("preview"));
    const scene::JSONRecordReader license(licenseJSON);
    const std::string source = license.string("source");
    const std::string rightsHolder = license.string("rightsHolder");
    const std::string status = license.string("status");
    const std::string reference = license.string("reference");
    std::vector<std::string> scope;
    // The uses keep their file order, because the comparison below is made element by element.
    for (const scene::JSONValue& use : license.array("scope")) {
        scope.push_back(scene::decodeJSONString(use, license.pathFor("scope")));
    }

    // The digests have already fixed the files' bytes; these comparisons prove that the table's
    // own fields say the same as the manifest and license record. A table entry updated on one
    // side alone fails here.
    require(id == definition.id && name == definition.name && version == definition.version &&
            displayOrder == definition.displayOrder);
    requireAsset(environment, definition.environmentFileName, definition.environmentByteCount,
                 definition.environmentSHA256);
    requireAsset(preview, definition.previewFileName, definition.previewByteCount,
                 definition.previewSHA256);
    require(source == definition.licenseSource && rightsHolder == definition.licenseRightsHolder &&
            status == definition.licenseStatus && reference == definition.licenseReference &&
            scope == definition.licenseScope);
}

std::vector<scene::EnvironmentPresetAssetDescriptor> scan(
    const fs::path& resourcesRoot, std::span<const BundledEnvironmentPresetDefinition> definitions,
    std::stop_token stop) {
    const fs::path root = catalogRoot(resourcesRoot);
    validateCatalogRoot(root, definitions);
    std::set<std::string> seenIDs;
    std::set<std::int64_t> seenOrders;
    std::vector<scene::EnvironmentPresetAssetDescriptor> descriptors;
    for (const BundledEnvironmentPresetDefinition& definition : definitions) {
        // Checked once per preset, in addition to the checks between chunks while hashing, so a
        // stop takes effect without finishing the table.
        support::throwIfCancelled(stop);
        // The definition itself is checked before its names are used to build paths.
        definition.validate();
        require(seenIDs.insert(definition.id).second);
        require(seenOrders.insert(definition.displayOrder).second);
        const fs::path folder = directChild(definition.directoryName, root);
        validateDirectory(folder);
        validateCatalogMetadata(folder, definition, stop);
        const fs::path environment = directChild(definition.environmentFileName, folder);
        validateImageFile(environment, definition.environmentByteCount,
                          {"hdr", "jpg", "jpeg", "png"}, definition.environmentSHA256,
                          definition.environmentPixelWidth, definition.environmentPixelHeight,
                          stop);
        const fs::path preview = directChild(definition.previewFileName, folder);
        validateImageFile(preview, definition.previewByteCount, {"png"}, definition.previewSHA256,
                          definition.previewPixelWidth, definition.previewPixelHeight, stop);
        // The summary is filled from the table, which is equivalent to the manifest now that both
        // have been compared.
        descriptors.push_back(
            {{definition.id, definition.name, definition.version, definition.displayOrder},
             environment,
             preview});
    }
    // The table may list presets in another sequence than they are displayed in. Display orders
    // are distinct by this point, so they alone decide the result.
    std::sort(descriptors.begin(), descriptors.end(), [](const auto& lhs, const auto& rhs) {
        if (lhs.summary.displayOrder != rhs.summary.displayOrder) {
            return lhs.summary.displayOrder < rhs.summary.displayOrder;
        }
        return lhs.summary.id < rhs.summary.id;
    });
    return descriptors;
}

std::vector<scene::EnvironmentPresetAssetDescriptor> scan(const fs::path& resourcesRoot,
                                                          std::stop_token stop) {
    return scan(resourcesRoot, builtInEnvironmentPresetDefinitions(), stop);
}

}  // namespace mirel::catalog::BundledEnvironmentPresetCatalogScanner
