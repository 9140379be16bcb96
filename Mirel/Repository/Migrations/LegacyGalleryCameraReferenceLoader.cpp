/*
 * Works out which gallery template a project was made from and loads the camera content of the
 * bundled copy. The template ID is derived from the device ID of the primary device, then
 * confirmed by the project's creation record or, without one, by its tags. The same derivation is
 * run on the bundled document, so a template is used only if its own primary device leads back to
 * the ID asked for. Every doubt or failure ends in an empty result, which callers read as nothing
 * to migrate.
 */
#include "Mirel/Repository/Migrations/LegacyGalleryCameraReferenceLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "Mirel/Repository/Library/MirelBundledResources.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Migrations/LegacyCameraIdentifiers.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::repository {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGalleryPrefix = "gallery.";
constexpr std::size_t kMaximumGalleryIDCharacters = 180;
constexpr std::string_view kPrimaryDeviceID = "device_template_primary";
constexpr std::string_view kGalleryDevicePrefix = "mirel.gallery.";
constexpr std::string_view kDependencyDevicePrefix = "mirel.template-dependency.";
constexpr std::string_view kCreationRecordKey = "mirel.project.creation";
constexpr std::string_view kGalleryTag = "Mirel Gallery";
constexpr std::string_view kTemplateTag = "Template";
constexpr std::string_view kTemplateProjectPrefix = "template_project_";
// 64 MiB (64 * 1024 * 1024), the most that is read from one template document.
constexpr std::uint64_t kMaximumTemplateBytes = 67'108'864;

// Letters, marks and numbers of any script are accepted; spaces, symbols, punctuation and control
// characters are not.
bool isAlphanumeric(char32_t scalar) {
    using support::UnicodeGeneralCategory;
    switch (support::generalCategory(scalar)) {
        case UnicodeGeneralCategory::uppercaseLetter:
        case UnicodeGeneralCategory::lowercaseLetter:
        case UnicodeGeneralCategory::titlecaseLetter:
        case UnicodeGeneralCategory::modifierLetter:
        case UnicodeGeneralCategory::otherLetter:
        case UnicodeGeneralCategory::nonspacingMark:
        case UnicodeGeneralCategory::spacingMark:
        case UnicodeGeneralCategory::enclosingMark:
        case UnicodeGeneralCategory::decimalNumber:
        case UnicodeGeneralCategory::letterNumber:
        case UnicodeGeneralCategory::otherNumber:
            return true;
        default:
            return false;
    }
}

}  // namespace

LegacyGalleryCameraReferenceLoader::LegacyGalleryCameraReferenceLoader(
    const MirelBundledResources* resources)
    : resources_(resources) {}

// The ID becomes part of a directory name in `bundledReference`, so path separators and ".." must
// not get through. The slash is refused by the character test, as it is neither alphanumeric nor
// one of the three marks allowed.
bool LegacyGalleryCameraReferenceLoader::isSafeGalleryID(std::string_view id) {
    if (id.rfind(kGalleryPrefix, 0) != 0 || id.find("..") != std::string_view::npos) {
        return false;
    }
    const auto scalars = support::decodeUTF8(id);
    // The limit counts Unicode scalars, not bytes, and includes the "gallery." prefix. Text that
    // is not valid UTF-8 is refused as well.
    if (!scalars || scalars->size() > kMaximumGalleryIDCharacters) {
        return false;
    }
    return std::all_of(scalars->begin(), scalars->end(), [](char32_t scalar) {
        return scalar == U'-' || scalar == U'_' || scalar == U'.' || isAlphanumeric(scalar);
    });
}

std::optional<std::string> LegacyGalleryCameraReferenceLoader::templateIDFromPrimaryDevice(
    const scene::SceneDocument& document) {
    std::vector<scene::SceneDeviceInstance> devices;
    // A document whose devices cannot be projected is treated as having no template, so the error
    // does not reach the caller.
    try {
        devices = scene::SceneDeviceProjection::devices(document);
    } catch (...) {
        return std::nullopt;
    }
    const scene::SceneDeviceInstance* primary = nullptr;
    for (const auto& device : devices) {
        if (device.id == kPrimaryDeviceID) {
            // Two devices with the primary ID leave the origin ambiguous, so neither is used.
            if (primary != nullptr) {
                return std::nullopt;
            }
            // Points into `devices`, which must not be changed from here on.
            primary = &device;
        }
    }
    if (primary == nullptr) {
        return std::nullopt;
    }
    const std::string& deviceID = primary->deviceID;
    std::string candidate;
    if (deviceID.rfind(kGalleryDevicePrefix, 0) == 0) {
        // Only "mirel." is cut off, so the rest keeps its prefix: "mirel.gallery.desk" becomes
        // "gallery.desk".
        candidate = deviceID.substr(std::string_view("mirel.").size());
    } else if (deviceID.rfind(kDependencyDevicePrefix, 0) == 0) {
        // Here the whole prefix is exchanged: "mirel.template-dependency.desk" also becomes
        // "gallery.desk".
        candidate = std::string(kGalleryPrefix) + deviceID.substr(kDependencyDevicePrefix.size());
    } else {
        return std::nullopt;
    }
    if (!isSafeGalleryID(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> LegacyGalleryCameraReferenceLoader::sourceTemplateID(
    const scene::SceneDocument& document) {
    auto candidate = templateIDFromPrimaryDevice(document);
    if (!candidate) {
        return std::nullopt;
    }
    // A creation record, when present, decides alone. If it is malformed, of another kind or names
    // another template, the answer is nothing, and the tags are not consulted as a second chance.
    if (const auto* record = document.metadata.extensionFields.find(kCreationRecordKey)) {
        const auto* object = record->object();
        if (object == nullptr) {
            return std::nullopt;
        }
        const auto* version = object->find("schemaVersion");
        const auto* kind = object->find("kind");
        const auto* templateID = object->find("templateID");
        const bool matches = version != nullptr && version->isNumeric() &&
                             version->doubleValue() == 1.0 && kind != nullptr &&
                             kind->string() != nullptr && *kind->string() == "template" &&
                             templateID != nullptr && templateID->string() != nullptr &&
                             *templateID->string() == *candidate;
        return matches ? candidate : std::nullopt;
    }
    // Without a record both tags are required; either one by itself is not enough evidence.
    const auto& tags = document.metadata.tags;
    const bool tagged = std::find(tags.begin(), tags.end(), kGalleryTag) != tags.end() &&
                        std::find(tags.begin(), tags.end(), kTemplateTag) != tags.end();
    return tagged ? candidate : std::nullopt;
}

std::optional<LegacyGalleryCameraReference> LegacyGalleryCameraReferenceLoader::bundledReference(
    std::string_view templateID) const {
    // Whatever throws below, from path handling to decoding, is turned into an empty result, so an
    // unreadable template skips the gallery migration and does not stop it with an error.
    try {
        if (!isSafeGalleryID(templateID) || resources_ == nullptr) {
            return std::nullopt;
        }
        const auto root = resources_->root();
        if (!root) {
            return std::nullopt;
        }
        const fs::path resourceRoot = ProjectLibraryLayout::standardized(fs::absolute(*root));
        const fs::path documentURL = ProjectLibraryLayout::standardized(
            resourceRoot / "DashboardTemplates" / "Templates" /
            (std::string(templateID) + std::string(ProjectLibraryLayout::kPackageExtension)) /
            ProjectLibraryLayout::kDocumentFileName);
        char resolved[PATH_MAX];
        // `realpath` fails for a file that does not exist and resolves symbolic links. The result
        // must equal the path that was built, so a link left anywhere along it makes the template
        // unusable.
        if (::realpath(documentURL.c_str(), resolved) == nullptr ||
            fs::path(resolved) != documentURL) {
            return std::nullopt;
        }
        const std::string bytes =
            support::readFileSafely(documentURL, resourceRoot, kMaximumTemplateBytes);
        if (bytes.empty()) {
            return std::nullopt;
        }
        const scene::SceneDocument document = scene::SceneDocumentCodec().decode(
            bytes, scene::SceneDocumentCodec::IdentityContext::templateProject);
        // The document must identify itself in two ways. For "gallery.desk" its project ID has to
        // be "template_project_desk" and its primary device has to yield "gallery.desk"; an empty
        // derivation also counts as different. Cutting the prefix off is valid because the ID
        // check above guarantees it is there.
        if (document.projectID != std::string(kTemplateProjectPrefix) +
                                      std::string(templateID.substr(kGalleryPrefix.size())) ||
            templateIDFromPrimaryDevice(document) != std::string(templateID)) {
            return std::nullopt;
        }
        LegacyGalleryCameraReference reference;
        const auto clips = scene::SceneCameraAnimationProjection::clips(document);
        // No clip is acceptable and gives a reference with the base camera alone. With two or more
        // there is no single clip to compare against, so the whole reference is dropped.
        if (clips.size() >= 2) {
            return std::nullopt;
        }
        if (clips.size() == 1) {
            const auto& clip = clips.front();
            // A lone clip with other identifiers also drops the whole reference, base camera
            // included.
            if (clip.id != LegacyCameraIdentifiers::kTemplateClipID ||
                clip.targetCameraID != LegacyCameraIdentifiers::kTemplateCameraID ||
                clip.name != LegacyCameraIdentifiers::kTemplateClipName) {
                return std::nullopt;
            }
            reference.clip = clip;
        }
        reference.baseCamera = scene::SceneCameraProjection::settings(document);
        return reference;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace mirel::repository
