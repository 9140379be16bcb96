/*
 * Turns the asset list of a source project into a list of files to copy and rewrites the entries
 * to match. prepareImportedFiles takes the entries in order: background and audio media go through
 * stageRecordedFile and keep their recorded path, while other assets get a new name made from
 * their identifier. Preparation gathers the staged files and the destinations taken so far.
 * Nothing is copied here; each staged file carries the digest its copy is to be compared with.
 */
#include "Mirel/Repository/MediaImport/ImportedFilePreparer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository::ImportedFilePreparer {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;

namespace {

constexpr std::string_view kRoleKey = "role";
constexpr std::string_view kIDKey = "id";
constexpr std::string_view kURIKey = "uri";
constexpr std::string_view kChecksumKey = "checksum";
constexpr std::string_view kBackgroundMediaRole = "background_media";
constexpr std::string_view kAudioMediaRole = "audio_media";

// A recorded digest ("sha256:" and hexadecimal in either case, or bare hexadecimal) as the 64
// lower-case hexadecimal digits a copy's digest is compared with; none when it is no digest.
std::optional<std::string> importedFileDigest(std::string_view recorded) {
    // The prefix must be in lower case: "SHA256:" is not removed, and its first letter then fails
    // the hexadecimal test. Empty text passes the loop and is turned away by the length check.
    if (recorded.starts_with("sha256:")) {
        recorded.remove_prefix(7);
    }
    std::string digest(recorded);
    for (char& character : digest) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        if ((character < '0' || character > '9') && (character < 'a' || character > 'f')) {
            return std::nullopt;
        }
    }
    if (digest.size() != 64) {
        return std::nullopt;
    }
    return digest;
}

const std::string* stringMember(const JSONObject& object, std::string_view key) {
    // Null covers both an absent key and a value that is not a string, so callers cannot tell the
    // two apart.
    const JSONValue* value = object.find(key);
    return value != nullptr ? value->string() : nullptr;
}

struct Preparation {
    fs::path sourcePackage;
    fs::path sourceAssets;
    std::set<std::string> usedDestinations;
    std::vector<StagedFile> files;
    std::stop_token stop;
    // Null selects strict mode. A list, even an empty one, selects tolerant mode, in which media
    // that does not fit its record is left out instead of failing the import.
    const std::vector<std::string>* missing = nullptr;

    void claim(const std::string& destination) {
        // insert reports false for a path already taken, so two entries cannot claim one
        // destination. The comparison is of the exact text.
        if (!usedDestinations.insert(destination).second) {
            throw ProjectCreationFailures::sourceProjectInvalid();
        }
    }

    // Checks a recorded media file's size and stages it at its own path; its digest is checked
    // by its copy, which reads it once. A file that a tolerant preparation leaves behind is still
    // claimed, so that no other entry takes its place.
    void stageRecordedFile(const std::string& relativePath, const std::string& sha256,
                           std::int64_t byteCount) {
        // A path on the list is claimed without its file being opened, and its recorded size and
        // digest are not looked at.
        if (missing != nullptr &&
            std::find(missing->begin(), missing->end(), relativePath) != missing->end()) {
            claim(relativePath);
            return;
        }
        const fs::path file =
            SourcePackageReader::sourceAssetURL(relativePath, sourcePackage, sourceAssets);
        const std::uint64_t size = SourcePackageReader::openSourceFile(file, sourceAssets).size;
        const std::optional<std::string> digest = importedFileDigest(sha256);
        // The sign is tested before the cast, since -1 would turn into a huge unsigned size. A
        // recorded 500 needs a file of exactly 500 bytes.
        if (byteCount < 0 || size != static_cast<std::uint64_t>(byteCount) || !digest) {
            if (missing != nullptr) {
                // A copy that is not what its record claims is left behind, not copied in.
                claim(relativePath);
                return;
            }
            // When size and digest are both wrong, the checksum failure is the one reported.
            if (!digest) {
                throw ProjectCreationFailures::packagedAssetChecksumFailed();
            }
            throw ProjectCreationFailures::sourceProjectInvalid();
        }
        claim(relativePath);
        // A digest mismatch can show up only during the copy, so the mode chosen here travels with
        // the file: leftOut in tolerant mode, checksumFailed in strict mode.
        files.push_back({file, sourceAssets, relativePath, *digest,
                         missing != nullptr ? StagedFileMismatch::leftOut
                                            : StagedFileMismatch::checksumFailed});
    }
};

}  // namespace

std::vector<StagedFile> prepareImportedFiles(scene::SceneDocument& document,
                                             const fs::path& sourcePackage, std::stop_token stop,
                                             const std::vector<std::string>* missing) {
    Preparation preparation;
    preparation.missing = missing;
    preparation.sourcePackage = ProjectLibraryLayout::standardized(sourcePackage);
    preparation.sourceAssets = preparation.sourcePackage / ProjectLibraryLayout::kAssetsFolder;
    preparation.stop = stop;

    std::vector<JSONValue> rewritten;
    rewritten.reserve(document.assets.size());
    for (const JSONValue& entry : document.assets) {
        const JSONObject* object = entry.object();
        const std::string* id = object != nullptr ? stringMember(*object, kIDKey) : nullptr;
        // The null test on object must stay first, because the later tests dereference it. The
        // identifier has to be fit for a file name for media entries too, although only other
        // assets are named after it.
        if (object == nullptr || object->empty() || id == nullptr ||
            !SourcePackageReader::isSafeImportedFilename(*id)) {
            throw ProjectCreationFailures::sourceProjectInvalid();
        }
        const std::string* role = stringMember(*object, kRoleKey);
        if (role != nullptr && *role == kBackgroundMediaRole) {
            auto record = scene::SceneBackgroundAssetProjection::record(entry);
            if (!record) {
                throw ProjectCreationFailures::sourceProjectInvalid();
            }
            preparation.stageRecordedFile(record->relativePath, record->sha256, record->byteCount);
            // The path stays as recorded because the file is staged at that same path. The entry
            // is rewritten and kept even when its file is left behind.
            record->replayableImport = false;
            rewritten.push_back(record->storageValue(&entry));
        } else if (role != nullptr && *role == kAudioMediaRole) {
            auto record = scene::SceneAudioAssetProjection::record(entry);
            if (!record) {
                throw ProjectCreationFailures::sourceProjectInvalid();
            }
            preparation.stageRecordedFile(record->relativePath, record->sha256, record->byteCount);
            record->replayableImport = false;
            rewritten.push_back(record->storageValue(&entry));
        } else {
            const std::string* uri = stringMember(*object, kURIKey);
            if (uri == nullptr) {
                throw ProjectCreationFailures::sourceProjectInvalid();
            }
            const fs::path file = SourcePackageReader::sourceAssetURL(
                *uri, preparation.sourcePackage, preparation.sourceAssets);
            std::string extension = file.extension().string();
            if (!extension.empty()) {
                extension.erase(0, 1);
            }
            // Identifier "a1" with source "pic.PNG" becomes "a1.PNG"; a source without an
            // extension, or one ending in a bare dot, gives "a1". The joined name is checked again
            // because the extension comes from the source project.
            const std::string name = extension.empty() ? *id : *id + "." + extension;
            if (!SourcePackageReader::isSafeImportedFilename(name)) {
                throw ProjectCreationFailures::sourceProjectInvalid();
            }
            const std::string destination =
                std::string(ProjectLibraryLayout::kAssetsFolder) + "/" + name;
            // These names share one set with the media paths, so a renamed asset cannot take the
            // place of a media file.
            preparation.claim(destination);
            const std::string* checksum = stringMember(*object, kChecksumKey);
            // With a recorded checksum the copy checks it, reading the file once; without one the
            // digest is taken first, and the copy must find the same bytes.
            std::optional<std::string> recorded;
            if (checksum != nullptr) {
                recorded = importedFileDigest(*checksum);
                if (!recorded) {
                    throw ProjectCreationFailures::packagedAssetChecksumFailed();
                }
                SourcePackageReader::openSourceFile(file, preparation.sourceAssets);
                // Unlike for media, a mismatch is marked as a failure here whether or not a
                // missing list was given.
                preparation.files.push_back({file, preparation.sourceAssets, destination, *recorded,
                                             StagedFileMismatch::checksumFailed});
            } else {
                preparation.files.push_back(
                    {file, preparation.sourceAssets, destination,
                     SourcePackageReader::validatedSHA256(file, preparation.sourceAssets,
                                                          std::nullopt, stop)});
            }
            JSONObject updated = *object;
            // The change is made on a copy, so the entry's other members carry over and the
            // document's own entry is not touched yet.
            updated.set(std::string(kURIKey), destination);
            rewritten.push_back(JSONValue(std::move(updated)));
        }
    }
    // The document is changed only here, after every entry has passed, so an exception above
    // leaves its assets as they were.
    document.assets = std::move(rewritten);
    // files is a member and not a local variable of its own, so without the explicit move the
    // return would copy it.
    return std::move(preparation.files);
}

}  // namespace mirel::repository::ImportedFilePreparer
