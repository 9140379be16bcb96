/*
 * Keeps a single QR code on disk as an image file named after its SHA-256 digest and a
 * metadata.json that points to it. Saving writes the image, then the metadata, then deletes the
 * other images. Loading goes from the metadata to the image, and an entry that is expired or fails
 * a check is deleted and answered as no entry. load, save and clear each hold the same mutex
 * throughout; the private helpers expect it to be held and do not lock. A cache folder that cannot
 * be used makes load and save throw.
 */
#include "Mirel/Account/Service/FileCommunityQRCodeCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::account {

namespace fs = std::filesystem;

namespace {

// The metadata counts its dates in seconds from the start of 2001, while AccountTime counts from
// 1970. A time of 978307260 seconds is therefore stored as 60.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr const char* kMetadataFile = "metadata.json";

AccountFailure cacheFailure(std::string message) {
    return AccountFailure(AccountFailure::Code::invalidResponse, std::move(message), false, true,
                          std::nullopt, "重新加载社群二维码。");
}

// A double holds present-day times to a fraction of a microsecond, so a date read back may differ
// from the saved one in its last digits.
double referenceSeconds(AccountTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count() - kSecondsFrom1970To2001;
}

AccountTime fromReferenceSeconds(double seconds) {
    return AccountTime(std::chrono::duration_cast<AccountTime::duration>(
        std::chrono::duration<double>(seconds + kSecondsFrom1970To2001)));
}

// The name comes out of the metadata file and is used to read and delete, so it must not lead out
// of the folder. "qr-ab.bin" passes, "qr-/../x.bin" does not.
bool isSafeImageName(const std::string& name) {
    return name.starts_with("qr-") && name.ends_with(".bin") &&
           name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

// Gives an empty path when realpath fails, so comparing it with a real path counts as a mismatch.
fs::path resolved(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? fs::path(real.get()) : fs::path();
}

// A private folder of the user: created 0700 without intermediates, or checked (a real folder,
// no link on the way, owned by the user) and tightened to 0700.
void prepareFolder(const fs::path& folder) {
    struct stat status {};
    // lstat does not follow a link, so a link in the folder's place is seen as one and fails the
    // directory check below.
    if (::lstat(folder.c_str(), &status) != 0) {
        // Only a missing folder is created; any other lstat error is thrown without trying mkdir.
        if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) {
            throw fs::filesystem_error("cannot create cache folder", folder,
                                       std::error_code(errno, std::generic_category()));
        }
        ::chmod(folder.c_str(), 0700);
        return;
    }
    // A link anywhere in the path shows up as a difference: if /a links to /b, then /a/c resolves
    // to /b/c and is refused.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        resolved(folder) != folder.lexically_normal()) {
        throw cacheFailure("社群二维码缓存目录不安全。");
    }
    ::chmod(folder.c_str(), 0700);
}

}  // namespace

// What metadata.json holds. The digest ties it to the bytes of the image file, which load checks
// against it.
struct FileCommunityQRCodeCache::Metadata {
    std::string id;
    std::string imageFileName;
    std::string imageSHA256;
    std::string contentType;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    AccountTime updatedAt;
    AccountTime validUntil;
};

// Made absolute and normalised because the folder checks compare it with the output of realpath.
// Nothing is created yet.
FileCommunityQRCodeCache::FileCommunityQRCodeCache(fs::path cachesFolder)
    : cachesFolder_(fs::absolute(cachesFolder).lexically_normal()),
      directory_(cachesFolder_ / "Account" / "CommunityQRCode") {}

void FileCommunityQRCodeCache::prepareFolders() const {
    // Goes from parent to child, since prepareFolder creates one level at a time; the parent of
    // cachesFolder_ must already exist.
    prepareFolder(cachesFolder_);
    prepareFolder(cachesFolder_ / "Account");
    prepareFolder(directory_);
}

std::optional<FileCommunityQRCodeCache::Metadata> FileCommunityQRCodeCache::readMetadata() const {
    try {
        // Only the user's own file is trusted; anything else counts as no metadata.
        struct stat status {};
        if (::lstat((directory_ / kMetadataFile).c_str(), &status) != 0 ||
            status.st_uid != ::geteuid()) {
            return std::nullopt;
        }
        const std::string bytes =
            support::readFileSafely(directory_ / kMetadataFile, directory_, kMaximumMetadataBytes);
        if (bytes.empty()) {
            return std::nullopt;
        }
        const scene::JSONValue document = scene::LosslessJSONValueCodec::decode(bytes);
        const scene::JSONRecordReader reader(document);
        // Filled by position, so the order must match the struct's fields; swapping two of the
        // strings would still compile.
        Metadata metadata{reader.string("id"),
                          reader.string("imageFileName"),
                          reader.string("imageSHA256"),
                          reader.string("contentType"),
                          reader.optionalString("title"),
                          reader.optionalString("subtitle"),
                          fromReferenceSeconds(reader.number("updatedAt")),
                          fromReferenceSeconds(reader.number("validUntil"))};
        return metadata;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Deletes the image only when metadata names it acceptably. A failure there is ignored, while a
// failure to delete the metadata is thrown, because that file is what makes an entry exist.
void FileCommunityQRCodeCache::remove(const std::optional<Metadata>& metadata) {
    std::error_code ignored;
    if (metadata && isSafeImageName(metadata->imageFileName)) {
        fs::remove(directory_ / metadata->imageFileName, ignored);
    }
    // Looks at the link itself, so a dangling link under this name is removed too.
    if (fs::exists(fs::symlink_status(directory_ / kMetadataFile))) {
        fs::remove(directory_ / kMetadataFile);
    }
}

std::optional<CachedCommunityQRCode> FileCommunityQRCodeCache::load(AccountTime now) {
    const std::lock_guard guard(mutex_);
    // Asked before prepareFolders, so loading from an empty cache creates no folders.
    if (!fs::exists(fs::symlink_status(directory_ / kMetadataFile))) {
        return std::nullopt;
    }
    prepareFolders();
    // A deletion that fails must not turn a plain miss into an error for the caller.
    const auto removeQuietly = [this](const std::optional<Metadata>& metadata) {
        try {
            remove(metadata);
        } catch (const std::exception&) {
        }
    };
    const std::optional<Metadata> metadata = readMetadata();
    if (!metadata) {
        removeQuietly(std::nullopt);
        return std::nullopt;
    }
    // A code is already expired at the very moment of validUntil. With an unacceptable image name,
    // remove deletes the metadata alone.
    if (metadata->validUntil <= now || !isSafeImageName(metadata->imageFileName)) {
        removeQuietly(metadata);
        return std::nullopt;
    }
    const fs::path image = directory_ / metadata->imageFileName;
    struct stat status {};
    // The size is tested for at least 1 before the cast, so a negative value cannot turn into a
    // huge unsigned one, and the upper limit applies before anything is read.
    if (image.parent_path() != directory_ || ::lstat(image.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_size < 1 ||
        static_cast<std::size_t>(status.st_size) > kMaximumImageBytes || resolved(image) != image) {
        removeQuietly(metadata);
        return std::nullopt;
    }
    std::string bytes = support::readFileSafely(image, directory_, kMaximumImageBytes);
    // Catches an image that was damaged or exchanged after it was saved.
    if (support::sha256Hex(bytes) != metadata->imageSHA256) {
        removeQuietly(metadata);
        return std::nullopt;
    }
    return CachedCommunityQRCode{metadata->id,        std::move(bytes),   metadata->contentType,
                                 metadata->title,     metadata->subtitle, metadata->updatedAt,
                                 metadata->validUntil};
}

void FileCommunityQRCodeCache::save(const CachedCommunityQRCode& code) {
    const std::lock_guard guard(mutex_);
    // Invalid input is refused before the disk is touched, so the previous entry stays as it was.
    if (code.id.empty() || code.imageData.empty() || code.imageData.size() > kMaximumImageBytes) {
        throw cacheFailure("社群二维码数据无效。");
    }
    prepareFolders();
    const std::string digest = support::sha256Hex(code.imageData);
    // Named by content: a new image gets a new file and leaves the one the current metadata points
    // to alone, while the same image reuses its name.
    const std::string imageName = "qr-" + digest + ".bin";
    // Written before the metadata, so an interruption between the two leaves the old metadata with
    // its old image, still a complete entry.
    support::writeFileAtomically(directory_ / imageName, code.imageData, 0600);
    scene::JSONObject metadata{{"id", scene::JSONValue(code.id)},
                               {"imageFileName", scene::JSONValue(imageName)},
                               {"imageSHA256", scene::JSONValue(digest)},
                               {"contentType", scene::JSONValue(code.contentType)}};
    if (code.title) {
        metadata.set("title", scene::JSONValue(*code.title));
    }
    if (code.subtitle) {
        metadata.set("subtitle", scene::JSONValue(*code.subtitle));
    }
    metadata.set("updatedAt", scene::JSONValue(referenceSeconds(code.updatedAt)));
    metadata.set("validUntil", scene::JSONValue(referenceSeconds(code.validUntil)));
    support::writeFileAtomically(
        directory_ / kMetadataFile,
        scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(metadata))), 0600);
    std::error_code error;
    // Must come last, as an older image may go only once the metadata names the new one.
    // metadata.json lacks the prefix and is kept. An image that cannot be deleted is left for the
    // next save to try again.
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("qr-") && name != imageName) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

void FileCommunityQRCodeCache::clear() {
    const std::lock_guard guard(mutex_);
    // The metadata is read to learn the image's name. If it is unreadable, only the metadata file
    // goes, and the image stays until a later save sweeps it.
    remove(readMetadata());
}

}  // namespace mirel::account
