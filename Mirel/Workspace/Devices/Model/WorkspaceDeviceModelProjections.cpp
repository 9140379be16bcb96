// The device lists, names and media locations that views read from the current document.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using scene::SceneDeviceInstance;

// Gives the devices as the document stores them, with no preview laid over. A document whose
// projection throws yields an empty list, so callers such as canImportScreenMedia see an unknown
// device rather than an exception.
std::vector<SceneDeviceInstance> WorkspaceDeviceModel::canonicalDevices() const {
    try {
        return scene::SceneDeviceProjection::devices(currentDocument());
    } catch (...) {
        return {};
    }
}

// Starts from the stored devices and lays the unsaved previews over this copy by instance id,
// leaving the document untouched. The loop walks the devices and not the previews, so a preview
// left over for a device that is gone has no effect.
std::vector<SceneDeviceInstance> WorkspaceDeviceModel::devices() const {
    std::vector<SceneDeviceInstance> devices = canonicalDevices();
    const auto& articulationPreviews = articulations_->previewArticulationValues();
    for (auto& device : devices) {
        if (auto found = previewTransforms_.find(device.id); found != previewTransforms_.end())
            device.transform = found->second;
        if (auto found = articulationPreviews.find(device.id); found != articulationPreviews.end())
            device.articulationValues = found->second;
        // Trim and volume previews are keyed by device and then by screen slot. A slot the stored
        // device lacks is passed over, so a preview can change a presentation but not create one.
        if (auto found = previewTrims_.find(device.id); found != previewTrims_.end()) {
            for (const auto& [slot, preview] : found->second)
                if (auto presentation = device.screenPresentations.find(slot);
                    presentation != device.screenPresentations.end())
                    presentation->second.videoTrim = preview.trim;
        }
        if (auto found = previewAudio_.find(device.id); found != previewAudio_.end()) {
            for (const auto& [slot, preview] : found->second)
                if (auto presentation = device.screenPresentations.find(slot);
                    presentation != device.screenPresentations.end())
                    presentation->second.videoAudioVolume = preview.volume;
        }
    }
    return devices;
}

// Reads stored values, so the edits that build on it take their expected ids and their no-change
// checks from the document and not from a preview. A selection whose device has left the document
// gives none.
std::optional<SceneDeviceInstance> WorkspaceDeviceModel::canonicalSelectedDevice() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        return std::nullopt;
    // The loop keeps the returned vector alive and nothing else refers to it, so the match can be
    // moved out instead of copied.
    for (auto& device : canonicalDevices())
        if (device.id == *selected)
            return std::move(device);
    return std::nullopt;
}

// The same search as canonicalSelectedDevice, run over devices(), so the result carries the
// previews and suits display rather than building an edit.
std::optional<SceneDeviceInstance> WorkspaceDeviceModel::selectedDevice() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        return std::nullopt;
    for (auto& device : devices())
        if (device.id == *selected)
            return std::move(device);
    return std::nullopt;
}

// Keeps the records meant for screens, keyed by asset id; if two share an id, the first stays.
// When validation throws, the map is empty even if some records were already added, and
// screenAssetURL then finds no file for any media.
std::map<std::string, scene::SceneBackgroundAssetRecord>
WorkspaceDeviceModel::screenAssetRecordsByID() const {
    std::map<std::string, scene::SceneBackgroundAssetRecord> records;
    try {
        for (auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(currentDocument()))
            if (record.destination == scene::SceneProjectMediaDestination::screen)
                records.emplace(record.id, std::move(record));
    } catch (...) {
        return {};
    }
    return records;
}

std::string WorkspaceDeviceModel::displayName(const SceneDeviceInstance& device) const {
    if (auto found = currentResourceSummaries_.find(device.deviceID);
        found != currentResourceSummaries_.end())
        return widgets::localizedDevice(device.deviceID, found->second.model).toStdString();
    // Before the catalog answered: the title the string tables hold for a shipped device, never
    // its catalog identifier when there is one.
    return widgets::localizedDevice(device.deviceID, device.deviceID).toStdString();
}

// Resolves media to a file path by text alone, without touching the disk, so a path returned here
// may still name a file that does not exist. isScreenMediaMissing does the disk check.
std::optional<std::filesystem::path> WorkspaceDeviceModel::screenAssetURL(
    const scene::SceneBackgroundMediaSettings& media, const std::filesystem::path& projectURL,
    const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID) {
    if (projectURL.empty() || recordsByID.empty())
        return std::nullopt;
    const auto found = recordsByID.find(media.reference.assetID);
    if (found == recordsByID.end())
        return std::nullopt;
    const scene::SceneBackgroundAssetRecord& record = found->second;
    // The asset id alone is not enough: a record of another kind or origin than the reference
    // names is treated as no match.
    if (record.destination != scene::SceneProjectMediaDestination::screen ||
        record.kind != media.reference.kind || record.origin != media.reference.origin)
        return std::nullopt;
    // A trailing slash leaves an empty last component, so "/p/Demo/" is cut to "/p/Demo" before
    // the record's path is joined on.
    std::filesystem::path root = projectURL.lexically_normal();
    if (root.has_filename() == false)
        root = root.parent_path();
    const std::filesystem::path file = (root / record.relativePath).lexically_normal();
    // The prefix ends in a slash so that "/p/Demo2/a.png" does not pass as lying inside "/p/Demo".
    // With that root, "media/a.png" becomes "/p/Demo/media/a.png" and is accepted, while
    // "../a.png" normalizes to "/p/a.png" and is refused. The check for an existing slash covers
    // the root directory itself.
    std::string prefix = root.string();
    if (!prefix.ends_with('/'))
        prefix += '/';
    if (!file.string().starts_with(prefix))
        return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> WorkspaceDeviceModel::selectedScreenMediaURL() const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto presentation = device->screenPresentations.find("primary");
    if (presentation == device->screenPresentations.end() || !presentation->second.media)
        return std::nullopt;
    return screenAssetURL(*presentation->second.media, projectURL_, screenAssetRecordsByID());
}

// The name comes from the map that importScreenMedia fills after a successful import, not from the
// document, so an asset without an entry there gives none.
std::optional<std::string> WorkspaceDeviceModel::selectedScreenMediaOriginalName() const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto presentation = device->screenPresentations.find("primary");
    if (presentation == device->screenPresentations.end() || !presentation->second.media)
        return std::nullopt;
    const auto name = screenMediaOriginalNames_.find(presentation->second.media->reference.assetID);
    if (name == screenMediaOriginalNames_.end())
        return std::nullopt;
    return name->second;
}

// Answers true as soon as one slot's media is unusable. An unknown device, or one whose slots hold
// no media, is not missing anything.
bool WorkspaceDeviceModel::isScreenMediaMissing(const std::string& instanceID) const {
    std::optional<scene::SceneDeviceInstance> device;
    for (auto& candidate : canonicalDevices())
        if (candidate.id == instanceID)
            device = std::move(candidate);
    if (!device)
        return false;
    // Loaded at the first slot that has media and reused for the rest, so a device without media
    // does not cost a validation of the document's records.
    std::optional<std::map<std::string, scene::SceneBackgroundAssetRecord>> records;
    for (const auto& [slot, presentation] : device->screenPresentations) {
        if (!presentation.media)
            continue;
        if (!records)
            records = screenAssetRecordsByID();
        const auto url = screenAssetURL(*presentation.media, projectURL_, *records);
        const auto record = records->find(presentation.media->reference.assetID);
        // Still being copied in by the import that made the project: not missing.
        if (record != records->end() && mediaCheck_ != nullptr &&
            mediaCheck_->isBeingCopied(record->second.relativePath))
            continue;
        std::error_code error;
        const auto status =
            url ? std::filesystem::symlink_status(*url, error) : std::filesystem::file_status{};
        // The order matters: the url and the record are tested before they are dereferenced. The
        // status is that of the path itself, so a symbolic link is not a regular file and counts
        // as missing. The size must equal the recorded byte count, and the second look at the
        // error catches a failed size query.
        if (!url || record == records->end() || error ||
            !std::filesystem::is_regular_file(status) ||
            static_cast<std::int64_t>(std::filesystem::file_size(*url, error)) !=
                record->second.byteCount ||
            error ||
            (mediaCheck_ != nullptr && mediaCheck_->isUnusable(record->second.relativePath)))
            return true;
    }
    return false;
}

// Lists the recorded paths, relative to the project, of the media on the device's screens. This is
// the form the media check takes, and media without a record is left out.
std::vector<std::string> WorkspaceDeviceModel::screenMediaCopyPaths(
    const std::string& instanceID) const {
    std::vector<std::string> paths;
    for (const auto& device : canonicalDevices()) {
        if (device.id != instanceID)
            continue;
        const auto records = screenAssetRecordsByID();
        for (const auto& [slot, presentation] : device.screenPresentations) {
            if (!presentation.media)
                continue;
            const auto record = records.find(presentation.media->reference.assetID);
            if (record != records.end())
                paths.push_back(record->second.relativePath);
        }
    }
    return paths;
}

bool WorkspaceDeviceModel::isScreenMediaBeingCopied(const std::string& instanceID) const {
    if (mediaCheck_ == nullptr)
        return false;
    for (const auto& path : screenMediaCopyPaths(instanceID)) {
        if (mediaCheck_->isBeingCopied(path))
            return true;
    }
    return false;
}

// Gives the first reason found while walking the device's paths; further slots with a reason of
// their own are not reported.
std::optional<repository::PendingImportCopies::Reason>
WorkspaceDeviceModel::screenMediaGivenUpReason(const std::string& instanceID) const {
    if (mediaCheck_ == nullptr)
        return std::nullopt;
    for (const auto& path : screenMediaCopyPaths(instanceID)) {
        if (auto reason = mediaCheck_->givenUpReason(path))
            return reason;
    }
    return std::nullopt;
}

// With no check set, nothing counts as being copied or given up, and isScreenMediaMissing relies
// on the disk alone. Views are told at once, since their answers may differ under the new check,
// and again whenever its verdicts change.
void WorkspaceDeviceModel::setMediaCheck(const WorkspaceProjectMediaCheck* check) {
    mediaCheck_ = check;
    if (check != nullptr)
        connect(check, &WorkspaceProjectMediaCheck::verdictsChanged, this,
                [this] { Q_EMIT changed(); });
    Q_EMIT changed();
}

// Keeps the order of first use and drops repeats: devices using A, B, A give A, B.
std::vector<std::string> WorkspaceDeviceModel::currentDeviceResourceIDs() const {
    std::vector<std::string> identifiers;
    for (const auto& device : devices())
        if (std::find(identifiers.begin(), identifiers.end(), device.deviceID) == identifiers.end())
            identifiers.push_back(device.deviceID);
    return identifiers;
}

}  // namespace mirel::workspace
