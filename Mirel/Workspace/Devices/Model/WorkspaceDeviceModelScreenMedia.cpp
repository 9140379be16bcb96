// Importing and clearing screen media and the screen's orientation and content mode.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <QUrl>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceImportLanding.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using scene::SceneDeviceInstance;

using device_model_support::deviceFields;
using device_model_support::deviceRequestID;
using device_model_support::EditedPart;
using device_model_support::EditedPartReading;
using device_model_support::kPrimary;
using device_model_support::landingEdit;
using device_model_support::partSeen;
using device_model_support::primaryPresentation;

namespace {

// The fields of a device's primary screen presentation that `keep` keeps, with the identity of
// the media shown there.
EditedPartReading primaryScreenFields(
    const std::string& instanceID,
    std::function<void(const scene::SceneDeviceScreenPresentation& stored,
                       scene::SceneDeviceScreenPresentation& kept)>
        keep) {
    // The reading starts from an empty presentation and copies over just what `keep` picks, so
    // fields outside the edit, such as a trim during an orientation change, stay at their defaults
    // and do not appear in it.
    return deviceFields(instanceID, [keep = std::move(keep)](const SceneDeviceInstance& stored,
                                                             SceneDeviceInstance& kept) {
        if (const auto content = stored.screenContent.find(kPrimary);
            content != stored.screenContent.end())
            kept.screenContent.insert(*content);
        scene::SceneDeviceScreenPresentation presentation;
        const scene::SceneDeviceScreenPresentation* shown = primaryPresentation(stored);
        // A device without a primary presentation is read as the stock portrait one, so `keep` has
        // values to copy and needs no case for an absent screen.
        const scene::SceneDeviceScreenPresentation stock =
            scene::SceneDeviceScreenPresentation::portrait();
        keep(shown ? *shown : stock, presentation);
        kept.screenPresentations[kPrimary] = std::move(presentation);
    });
}

// The device's primary screen as `document` holds it (see DeviceFootprintPart::primaryScreen);
// none when the document's devices cannot be read.
std::optional<std::optional<device_model_support::DeviceFootprint>> screenImportFootprintIn(
    const scene::SceneDocument& document, const std::string& instanceID) {
    // Two layers of optional tell two cases apart. An engaged outer value with an empty inner one
    // means the document was read but gave no footprint, and that can equal a `seen` that was
    // empty as well. An empty outer value means the document could not be read, and it matches
    // nothing.
    try {
        return std::optional(device_model_support::deviceFootprint(
            document, scene::SceneDeviceProjection::devices(document), instanceID,
            device_model_support::DeviceFootprintPart::primaryScreen));
    } catch (...) {
        return std::nullopt;
    }
}

// `execute` (the import's use case) landing on a newer revision of the project on disk where that
// revision holds the device's primary screen as the person saw it (`seen`; see
// landingImportWork).
std::function<std::vector<std::string>()> landingScreenImport(
    std::function<std::vector<std::string>()> execute,
    std::optional<device_model_support::DeviceFootprint> seen, std::string instanceID,
    std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
    WorkspaceWriterOfRevision writerOfRevision) {
    // landingImportWork takes work that returns nothing, so the ids `execute` returns are passed
    // through this shared vector and read back once the work has finished. If the work throws, the
    // exception passes through and no ids are returned.
    auto changed = std::make_shared<std::vector<std::string>>();
    std::function<void()> work =
        landingImportWork([execute = std::move(execute), changed] { *changed = execute(); },
                          [seen = std::move(seen),
                           instanceID = std::move(instanceID)](const scene::SceneDocument& loaded) {
                              // An unreadable document counts as changed, so the import does not
                              // land on a revision whose screen cannot be compared.
                              const auto now = screenImportFootprintIn(loaded, instanceID);
                              return now && *now == seen;
                          },
                          std::move(landed), std::move(writerOfRevision));
    return [work = std::move(work), changed] {
        work();
        return *changed;
    };
}

}  // namespace

// The file an import reads, owned by the import from its start: a file the caller made is
// removed when the last step holding it lets go, whatever the outcome.
struct WorkspaceDeviceModel::ImportSource {
    std::filesystem::path path;
    // Off unless the caller asks for it, so a file the person picked from disk stays where it is.
    bool removesSource = false;
    ~ImportSource() {
        if (!removesSource)
            return;
        // A staged image is removed through the clipboard class that recognizes it; other files
        // are deleted directly. The error code overload keeps a failed delete from throwing out of
        // the destructor.
        if (WorkspaceDeviceClipboardMedia::isStagedImage(path)) {
            WorkspaceDeviceClipboardMedia::removeStagedImage(path);
        } else {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

// Replacing media on a screen that already has some adds no binding, so it is allowed even at the
// project's maximum. A screen without media needs the count to be below it: at the maximum the
// first is accepted and the second refused.
bool WorkspaceDeviceModel::canImportScreenMedia(const std::string& instanceID) const {
    if (isMutating())
        return false;
    const std::vector<SceneDeviceInstance> devices = canonicalDevices();
    const auto target = std::find_if(devices.begin(), devices.end(),
                                     [&](const auto& device) { return device.id == instanceID; });
    if (target == devices.end())
        return false;
    if (const auto* presentation = primaryPresentation(*target);
        presentation && presentation->media)
        return true;
    return scene::SceneProjectCapacityPolicy::deviceScreenMediaBindingCount(devices) <
           scene::SceneProjectCapacityPolicy::kMaximumDeviceScreenMediaBindings;
}

// Checks the file and the target, clears what would hide the new media, then hands performMutation
// a factory that builds the request when the import's turn comes. True means the import was handed
// over, not that it succeeded, and false means nothing was queued.
bool WorkspaceDeviceModel::importScreenMedia(const std::filesystem::path& file,
                                             const std::string& targetInstanceID,
                                             bool removesSourceWhenFinished) {
    // Created ahead of the first check, so each early return below also drops the last reference
    // and removes a file that was to be removed.
    auto source = std::make_shared<ImportSource>();
    source->path = file.lexically_normal();
    source->removesSource = removesSourceWhenFinished;
    if (isMutating())
        return false;
    const auto kind = WorkspaceScreenMediaFile::kind(source->path);
    if (!kind) {
        present(WorkspaceScreenMediaFile::unsupportedFailure());
        return false;
    }
    // The import reads the file as its name says: a picture named as a video (or the other way
    // round) would be refused as a broken file, so the mismatch is named instead.
    if (const auto named = WorkspaceScreenMediaFile::namedKind(source->path);
        named && named != kind) {
        present(WorkspaceScreenMediaFile::misnamedFailure());
        return false;
    }
    const std::vector<SceneDeviceInstance> devices = canonicalDevices();
    const auto target = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
        return device.id == targetInstanceID;
    });
    // Tested apart from canImportScreenMedia, which answers false for an unknown device as well as
    // for a full project, so that the two get different messages.
    if (target == devices.end()) {
        present(WorkspaceScreenMediaFile::missingTargetFailure());
        return false;
    }
    if (!canImportScreenMedia(targetInstanceID)) {
        present(WorkspaceScreenMediaFile::screenMediaCapacityFailure());
        return false;
    }
    // Copied, because the factory below runs later, when the local device list is gone.
    const SceneDeviceInstance instance = *target;
    const scene::SceneDeviceScreenPresentation presentation =
        primaryPresentation(instance) ? *primaryPresentation(instance)
                                      : scene::SceneDeviceScreenPresentation::portrait();
    setFailure(std::nullopt);
    select(targetInstanceID);
    // The trim and volume previews were made for the media being replaced. Left in place,
    // devices() would go on laying them over the new media.
    auto trims = previewTrims_;
    trims.erase(targetInstanceID);
    setPreviewTrims(std::move(trims));
    auto audio = previewAudio_;
    audio.erase(targetInstanceID);
    setPreviewAudio(std::move(audio));

    QPointer<WorkspaceDeviceModel> self(this);
    // The name the person knows the file by, shown for its copy; a staged paste has none.
    const std::string originalName =
        removesSourceWhenFinished ? std::string() : source->path.filename().string();
    // Written by the import's work once the asset id is known and read by remembersName after
    // success; sharing it lets the two closures outlive this call.
    auto importedAssetID = std::make_shared<std::string>();
    // A success selects the device that took the media and remembers the name of its copy.
    const auto remembersName = [self, importedAssetID,
                                originalName](const std::vector<std::string>& changed) {
        if (!self)
            return;
        // A source that is removed afterwards has an empty original name, so nothing is recorded
        // for it and selectedScreenMediaOriginalName gives none.
        if (!importedAssetID->empty() && !originalName.empty())
            self->screenMediaOriginalNames_[*importedAssetID] = originalName;
        if (!changed.empty())
            self->selection_->select(changed.back(), self->currentDocument());
    };
    // Built on a write from outside that left the device's primary screen alone, inside the
    // import's transaction, or committed again once such a write is adopted.
    auto seen =
        std::make_shared<std::optional<std::optional<device_model_support::DeviceFootprint>>>();
    // The import carries the screen's presentation as the person saw it when choosing the file:
    // a write adopted before the import's turn that changed the device or that screen refuses
    // it. (Only this model writes those, and not while the import waits.)
    std::optional<scene::SceneDeviceInstance> chosenOn;
    // Stays empty when the device has no footprint now; the factory then expects that there is
    // still none when it runs.
    if (auto footprint = device_model_support::deviceFootprint(
            currentDocument(), devices, targetInstanceID,
            device_model_support::DeviceFootprintPart::primaryScreen))
        chosenOn = std::move(footprint->device);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    // `landed` goes both to the landing work and to performMutation, so what the work records
    // about where it landed can be read by the mutation when it finishes.
    performMutation(
        true, {},
        [self, source, kind, instance, presentation, importedAssetID, seen, chosenOn,
         landed]() -> MutationWork {
            std::optional<device_model_support::DeviceFootprint> now =
                device_model_support::deviceFootprint(
                    self->currentDocument(), self->canonicalDevices(), instance.id,
                    device_model_support::DeviceFootprintPart::primaryScreen);
            // Compares the device part of the footprint with the one at the time of choosing. If
            // there was no footprint then, there must be none now.
            const bool asChosen = now ? chosenOn == now->device : !chosenOn;
            // The first run that finds the screen as chosen records the full footprint in `seen`;
            // a later run must find the same one. The footprint also carries clips, which
            // `chosenOn` does not, so this second comparison covers more. A screen that no longer
            // matches the choice throws before `**seen` is read, which matters because `seen` may
            // still be empty.
            if (!*seen && asChosen)
                *seen = now;
            else if (!asChosen || **seen != now)
                throw changedAlsoByFailure(self->outsideWriter());
            scene::ImportSceneDeviceScreenMediaRequest request;
            request.projectID = self->projectID_;
            // The revision is read here and not when the file was chosen, so a run after an
            // adopted outside write names the revision now current.
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_screen_media");
            request.sourceURL = QUrl::fromLocalFile(QString::fromStdString(source->path.string()))
                                    .toString(QUrl::FullyEncoded)
                                    .toStdString();
            request.kind = *kind;
            request.targetInstanceID = instance.id;
            // These ids and the orientation values come from the copies made at choosing time; the
            // footprint check above has already refused a screen that differs.
            request.expectedDeviceID = instance.deviceID;
            request.screenSlotID = kPrimary;
            request.orientationPolicy = presentation.orientationPolicy;
            request.automaticFallbackOrientation = presentation.orientation;
            // New media takes over the presentation settings of the media it replaces. A screen
            // that had none starts with its content fitted.
            if (presentation.media) {
                request.mediaPresentation = presentation.media->presentation;
            } else {
                request.mediaPresentation = {.contentMode =
                                                 scene::SceneBackgroundMediaContentMode::fit};
            }
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // `source` rides along with the work, so a staged file outlives its reading.
            return MutationWork(landingScreenImport(
                [useCases, request, source, importedAssetID] {
                    const auto result = useCases->importScreenMedia.execute(request, {});
                    if (result.target.presentation.media) {
                        *importedAssetID = result.target.presentation.media->reference.assetID;
                    }
                    // The one id returned reaches remembersName as the last changed device, which
                    // it then selects.
                    return std::vector<std::string>{result.target.instanceID};
                },
                **seen, instance.id, landed,
                self->collaborators_.mutationQueue.writerOfRevision()));
        },
        remembersName, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
    return true;
}

// Does nothing while a mutation runs, or when there is no selected device or no media on its
// primary screen.
void WorkspaceDeviceModel::clearSelectedScreenMedia() {
    if (isMutating())
        return;
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media)
        return;
    // The previews go first, as they describe the media about to be removed. `device` is a copy,
    // so the request below still reads the stored values.
    clearScreenVideoTrimPreview(device->id, std::string(kPrimary));
    clearScreenVideoAudioPreview(device->id, std::string(kPrimary));
    scene::ClearSceneDeviceScreenMediaRequest request;
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.screenSlotID = kPrimary;
    // Names the media seen now, so the request states which asset it means to clear and not merely
    // which slot.
    request.expectedMediaAssetID = presentation->media->reference.assetID;
    request.requestID = deviceRequestID("device_screen_media_clear");
    request.projectID = projectID_;
    // Clearing writes the whole primary screen and drops its scroll clips.
    const std::string instanceID = device->id;
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    // The first argument reads the part of a document this edit touches, and the last runs the
    // edit against the revision it is given.
    performLandingEdit(
        [instanceID](const scene::SceneDocument& document) {
            EditedPart written;
            // A document that gives no footprint for the device yields an empty part.
            if (auto footprint = device_model_support::deviceFootprint(
                    document, scene::SceneDeviceProjection::devices(document), instanceID,
                    device_model_support::DeviceFootprintPart::primaryScreen)) {
                written.devices.push_back(std::move(footprint->device));
                written.clips = std::move(footprint->clips);
            }
            return written;
        },
        {},
        [useCases, request](std::int64_t expected) mutable {
            // The revision is filled in when the edit runs, because the one to write on is known
            // only then; the closure is mutable so that it can set this in its own copy of the
            // request.
            request.expectedRevision = expected;
            return useCases->clearScreenMedia.execute(request, {}).mutation.changedDeviceIDs;
        });
}

// Falls back to automatic both without a selection and without a stored primary screen, so the
// result alone does not tell whether a device is selected.
scene::SceneDeviceScreenOrientationPolicy WorkspaceDeviceModel::selectedScreenOrientationPolicy()
    const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return scene::SceneDeviceScreenOrientationPolicy::automatic;
    const auto* presentation = primaryPresentation(*device);
    return presentation ? presentation->orientationPolicy
                        : scene::SceneDeviceScreenOrientationPolicy::automatic;
}

// Choosing the policy already in effect writes nothing. For a screen with no stored presentation
// that policy is automatic, so picking automatic there leaves the document as it is.
void WorkspaceDeviceModel::updateSelectedScreenOrientationPolicy(
    scene::SceneDeviceScreenOrientationPolicy policy) {
    if (isMutating())
        return;
    const auto device = canonicalSelectedDevice();
    if (!device || selectedScreenOrientationPolicy() == policy)
        return;
    scene::UpdateSceneDeviceScreenOrientationRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_screen_orientation");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.screenSlotID = kPrimary;
    request.orientation = policy;
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    performLandingEdit(
        primaryScreenFields(device->id,
                            [](const scene::SceneDeviceScreenPresentation& stored,
                               scene::SceneDeviceScreenPresentation& kept) {
                                // The edit's reading covers the three orientation fields together,
                                // not just the policy being set. Trim, volume and content mode are
                                // left out of it.
                                kept.orientation = stored.orientation;
                                kept.orientationPolicy = stored.orientationPolicy;
                                kept.automaticOrientation = stored.automaticOrientation;
                            }),
        {}, [useCases, request](std::int64_t expected) mutable {
            request.expectedRevision = expected;
            return useCases->updateScreenOrientation.execute(request, {}).changedDeviceIDs;
        });
}

// Gives none for a screen without media, because the content mode is stored with the media and not
// with the screen.
std::optional<scene::SceneBackgroundMediaContentMode>
WorkspaceDeviceModel::selectedScreenContentMode() const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media)
        return std::nullopt;
    return presentation->media->presentation.contentMode;
}

// Needs media on the primary screen, and skips the write when the mode is already the stored one.
void WorkspaceDeviceModel::updateSelectedScreenContentMode(
    scene::SceneBackgroundMediaContentMode mode) {
    if (isMutating())
        return;
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media ||
        presentation->media->presentation.contentMode == mode)
        return;
    scene::UpdateSceneDeviceScreenContentModeRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_screen_content_mode");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.screenSlotID = kPrimary;
    // Ties the mode to the asset it was chosen for, so the request does not speak for media that
    // has since taken its place.
    request.expectedMediaAssetID = presentation->media->reference.assetID;
    request.contentMode = mode;
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    performLandingEdit(
        primaryScreenFields(device->id,
                            [](const scene::SceneDeviceScreenPresentation& stored,
                               scene::SceneDeviceScreenPresentation& kept) {
                                // A screen without media leaves `kept.media` empty, which reads
                                // differently from media in any mode.
                                if (!stored.media)
                                    return;
                                // Built fresh rather than copied, so the reading holds the
                                // reference and the content mode while the other presentation
                                // settings keep their defaults.
                                scene::SceneBackgroundMediaSettings media;
                                media.reference = stored.media->reference;
                                media.presentation.contentMode =
                                    stored.media->presentation.contentMode;
                                kept.media = std::move(media);
                            }),
        {}, [useCases, request](std::int64_t expected) mutable {
            request.expectedRevision = expected;
            return useCases->updateScreenContentMode.execute(request, {}).changedDeviceIDs;
        });
}

}  // namespace mirel::workspace
