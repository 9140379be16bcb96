// Chooses where an export goes after its capability check, and its default file name.

#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <system_error>

#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModelSupport.h"

namespace mirel::workspace {

namespace Format = WorkspaceExportFormatting;

using render_model_support::recordableFailure;
using render_model_support::text;
using render_model_support::unmappedFailure;

namespace {

// Takes an export request from a capability check to a chosen destination. chooseDestination
// snapshots the configuration and asks in the background whether that output is supported;
// capabilityAnswered drops, retries or accepts the answer and opens a folder or save panel;
// destinationChosen then starts the export, or leaves it pending when something already exists
// there. capabilityRequestID_ and capabilityTask_ mark the request under way, and
// finishCapabilityRequest clears them only for a matching id. The remaining methods turn the
// project name and output format into a file name.
bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. An error other than a missing path also gives a type different from not_found, so
    // a location that cannot be examined is treated as occupied.
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

// Returns before the answer is known; the work goes on from the event loop and continues in
// capabilityAnswered. A call made while capabilityTask_ is set is ignored.
void WorkspaceRenderModel::chooseDestination() {
    // A missing media copy is named by the panel's status line; no export starts without it, nor
    // before every copy has been checked.
    if (isRendering_ || capabilityTask_ || missingProjectMedia() || isCheckingProjectMedia()) {
        return;
    }
    if (!isWorkspaceStable()) {
        assign(failure_, std::optional(workspaceBusyFailure()));
        return;
    }
    // Has to precede the snapshot, so that the snapshot and the mode and formats copied after it
    // are all read from the configuration as this call leaves it.
    synchronizeConfiguration();
    const CapabilitySelection snapshot = capabilitySelection();
    const WorkspaceRenderMode mode = configuration_->mode();
    const render::RenderMovieContainer container = configuration_->movieContainer();
    const render::RenderStillImageFormat stillFormat = configuration_->stillImageFormat();
    const std::string id = support::makeLowercaseUUIDString();
    assign(capabilityRequestID_, std::optional(id));
    auto task = std::make_shared<WorkspaceRenderTask>();
    assignTask(capabilityTask_, task);
    // Runs from the event loop after this method has returned; passing this as context drops the
    // call if the model is destroyed first. The values are captured by copy because the
    // configuration can change in the meantime.
    QTimer::singleShot(0, this, [this, task, snapshot, mode, container, stillFormat, id] {
        render::RenderOutputDefinitionV2 definition;
        try {
            definition = render::RenderOutputDefinitionV2::fromLegacy(
                snapshot.kind, snapshot.stillTime, snapshot.settings);
        } catch (...) {
            // Without a definition no capability request can be sent, so the request state is
            // cleared here to let a later attempt pass the guard at the top.
            finishCapabilityRequest(id, false);
            if (auto failure = unmappedFailure(std::current_exception())) {
                assign(failure_, failure);
            }
            task->finish();
            return;
        }
        const render::CheckRenderOutputCapabilityRequest request{workspace_.projectID,
                                                                 snapshot.revision, definition};
        auto capability = dependencies_.capability;
        const std::stop_token stop = task->stopToken();
        // The background function holds its own copies of the callable, the request and the stop
        // token and does not touch the model; the model's state is used again only in the
        // callback.
        support::runInBackground(
            this, work_.wrap([capability, request, stop] { return capability(request, stop); }),
            [this, id, task, snapshot, mode, container,
             stillFormat](support::Outcome<render::CheckRenderOutputCapabilityResult> outcome) {
                capabilityAnswered(id, task, snapshot, mode, container, stillFormat, outcome);
            });
    });
}

// The order of the checks matters: a failed call first, then an outdated id, then a cancelled or
// closed export, then changed settings. Only an answer that passes them all is read for
// isSupported.
void WorkspaceRenderModel::capabilityAnswered(
    const std::string& id, const WorkspaceRenderTaskHandle& task,
    const CapabilitySelection& snapshot, WorkspaceRenderMode mode,
    render::RenderMovieContainer container, render::RenderStillImageFormat stillFormat,
    support::Outcome<render::CheckRenderOutputCapabilityResult>& outcome) {
    if (!outcome.succeeded()) {
        finishCapabilityRequest(id, false);
        if (auto failure = recordableFailure(outcome.failure())) {
            assign(failure_, failure);
        }
        task->finish();
        return;
    }
    // Another request or a reset has replaced this id, so the stored request state is not this
    // answer's to clear; only its own task is finished.
    if (capabilityRequestID_ != id) {
        task->finish();
        return;
    }
    if (task->isCancelled() || !isExportPresented_ || isRendering_) {
        finishCapabilityRequest(id, false);
        task->finish();
        return;
    }
    const bool alpha = requiresAlphaPreservation();
    // The answer holds only for what was asked. If the snapshot was taken at revision 7 and the
    // workspace is now at 8, or the kind, settings or alpha requirement differ, the check is
    // repeated with a new snapshot.
    const bool fresh = currentRevision() == snapshot.revision &&
                       outputKind(configuration_->mode()) == snapshot.kind &&
                       configuration_->settings(alpha) == snapshot.settings &&
                       alpha == snapshot.requiresAlphaPreservation;
    if (!fresh) {
        task->finish();
        finishCapabilityRequest(id, true);
        return;
    }
    if (!outcome.get().capability.isSupported) {
        finishCapabilityRequest(id, false);
        assign(failure_, std::optional(render::FinalOutputPipeline::unsupportedOutputFailure()));
        task->finish();
        return;
    }
    // The check is over before a panel opens, so its id and task are cleared now. The task itself
    // lives on in the panel callback and is finished by destinationChosen.
    finishCapabilityRequest(id, false);
    if (destinations_ == nullptr) {
        task->finish();
        return;
    }
    // The panel may answer after the model is destroyed; the QPointer is null by then and the
    // callback returns without using it.
    QPointer<WorkspaceRenderModel> guard(this);
    if (mode == WorkspaceRenderMode::imageSequence) {
        WorkspaceExportFolderPanelRequest request{text("workspace.export.sequenceDestinationTitle"),
                                                  text("workspace.export.continue")};
        destinations_->chooseFolder(
            request, [guard, task, snapshot, mode](std::optional<std::filesystem::path> folder) {
                if (!guard) {
                    return;
                }
                std::optional<std::filesystem::path> destination;
                if (folder) {
                    // The sequence gets its own subfolder: choosing /out for a project named Demo
                    // gives "/out/Demo Frames".
                    destination = *folder / (guard->safeProjectName() + " Frames");
                }
                // The last argument is false because the user picked the parent folder and was not
                // asked about the subfolder. An existing one therefore leads to a pending export,
                // not to an overwrite.
                guard->destinationChosen(task, snapshot, mode, destination, true, false);
            });
        return;
    }
    WorkspaceExportSavePanelRequest request{
        text("workspace.export.action"), text("workspace.export.continue"),
        defaultFilename(mode, container, stillFormat), fileType(mode, container, stillFormat)};
    destinations_->chooseFile(
        request, [guard, task, snapshot, mode, extension = request.fileType.extension](
                     std::optional<std::filesystem::path> file) {
            if (!guard) {
                return;
            }
            // The panel's answer to replacing a file covers only the name the user confirmed.
            const std::optional<std::filesystem::path> chosen =
                file ? std::optional(withAllowedExtension(*file, extension)) : std::nullopt;
            // If the user confirmed "clip" and it became "clip.mp4", the paths differ and the
            // confirmation does not carry over to an existing clip.mp4.
            guard->destinationChosen(task, snapshot, mode, chosen, false,
                                     chosen.has_value() && *chosen == *file);
        });
}

void WorkspaceRenderModel::destinationChosen(const WorkspaceRenderTaskHandle& task,
                                             const CapabilitySelection& snapshot,
                                             WorkspaceRenderMode mode,
                                             std::optional<std::filesystem::path> destination,
                                             bool isSequence, bool panelAskedAboutReplacing) {
    // The task is finished for a cancelled panel as well, which arrives here as an empty
    // destination.
    task->finish();
    if (!destination) {
        return;
    }
    // The save panel asked about replacing an existing file itself, unless the name was changed.
    const bool nativeOverwriteWasConfirmed =
        !isSequence && panelAskedAboutReplacing && itemExists(*destination);
    // Uses the settings and still time that passed the capability check, not the current
    // configuration, which may have changed while the panel was open.
    PendingExport pending{mode, snapshot.stillTime, *destination, snapshot.settings};
    if (nativeOverwriteWasConfirmed) {
        start(pending, true);
    } else if (itemExists(*destination)) {
        // Something is there and nobody has agreed to replace it, so the export is kept pending
        // without permission to overwrite.
        setPending(std::move(pending));
    } else {
        start(pending, false);
    }
}

void WorkspaceRenderModel::finishCapabilityRequest(const std::string& id, bool shouldRetry) {
    if (capabilityRequestID_ != id) {
        return;
    }
    // Both fields are cleared before the retry, because chooseDestination returns at once while
    // capabilityTask_ is set.
    assign(capabilityRequestID_, std::optional<std::string>());
    assignTask(capabilityTask_, nullptr);
    if (shouldRetry && isExportPresented_ && !isRendering_) {
        chooseDestination();
    }
}

// Replaces slashes, colons and control characters with '-' first and trims spaces and dots at both
// ends afterwards. " Spot: A/B. " becomes "Spot- A-B". A leading tab is a control character, so it
// turns into '-' and is not trimmed.
std::string WorkspaceRenderModel::safeProjectName() const {
    // Control characters are those of Unicode's Cc category: C0, DEL and C1 (U+0080-U+009F).
    QString joined = QString::fromStdString(workspace_.projectName);
    for (QChar& character : joined) {
        if (character == QLatin1Char('/') || character == QLatin1Char(':') ||
            character.category() == QChar::Other_Control)
            character = QLatin1Char('-');
    }
    const QString trimmed = [&] {
        const QString& name = joined;
        const auto trimmable = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
        qsizetype begin = 0;
        qsizetype end = name.size();
        while (begin < end && trimmable(name[begin])) {
            ++begin;
        }
        while (end > begin && trimmable(name[end - 1])) {
            --end;
        }
        return name.mid(begin, end - begin);
    }();
    // A name made only of spaces and dots, such as "...", trims to nothing and takes the localized
    // default.
    if (trimmed.isEmpty()) {
        return text("workspace.export.defaultFilename");
    }
    return trimmed.toStdString();
}

WorkspaceExportFileType WorkspaceRenderModel::fileType(
    WorkspaceRenderMode mode, render::RenderMovieContainer container,
    render::RenderStillImageFormat stillImageFormat) {
    switch (mode) {
        case WorkspaceRenderMode::image:
            switch (stillImageFormat) {
                case render::RenderStillImageFormat::jpg:
                    return {"image/jpeg", "jpg"};
                case render::RenderStillImageFormat::png:
                    return {"image/png", "png"};
                case render::RenderStillImageFormat::gif:
                    return {"image/gif", "gif"};
                case render::RenderStillImageFormat::tiff:
                    return {"image/tiff", "tiff"};
            }
            break;
        case WorkspaceRenderMode::movie:
            return container == render::RenderMovieContainer::mp4
                       ? WorkspaceExportFileType{"video/mp4", "mp4"}
                       : WorkspaceExportFileType{"video/quicktime", "mov"};
        case WorkspaceRenderMode::web:
            return {"application/json", "json"};
        case WorkspaceRenderMode::imageSequence:
            break;
    }
    // Reached for imageSequence, which chooseDestination sends to the folder panel before it would
    // ask for a file type.
    return {"image/png", "png"};
}

// Makes the name end in the wanted extension. With "mp4" wanted, "Clip.MP4" is returned unchanged,
// "Clip.mov" becomes "Clip.mp4", and "Launch v1.2 final" becomes "Launch v1.2 final.mp4", because
// "2 final" is not a known extension.
std::filesystem::path WorkspaceRenderModel::withAllowedExtension(const std::filesystem::path& file,
                                                                 const std::string& extension) {
    // The extensions of the formats an export or its panel could name; any other text after the
    // last dot belongs to the name ("Launch v1.2 final").
    static constexpr std::string_view kKnownExtensions[] = {
        "jpg", "jpeg", "png", "gif",  "tif",  "tiff", "heic", "webp", "mp4",
        "m4v", "mov",  "qt",  "json", "webm", "mkv",  "avi",  "apng", "bmp"};
    const QString name = QString::fromStdString(file.filename().string());
    const QString wanted = QString::fromStdString(extension);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension: ".mov" counts as a bare name and becomes
    // ".mov.mp4".
    if (dot > 0) {
        const QString current = name.mid(dot + 1);
        if (current.compare(wanted, Qt::CaseInsensitive) == 0) {
            return file;
        }
        const std::string lowered = current.toLower().toStdString();
        for (const std::string_view known : kKnownExtensions) {
            if (lowered == known) {
                return file.parent_path() /
                       (name.left(dot) + QLatin1Char('.') + wanted).toStdString();
            }
        }
    }
    return file.parent_path() / (name + QLatin1Char('.') + wanted).toStdString();
}

std::string WorkspaceRenderModel::defaultFilename(
    WorkspaceRenderMode mode, render::RenderMovieContainer container,
    render::RenderStillImageFormat stillImageFormat) const {
    return safeProjectName() + "." + fileType(mode, container, stillImageFormat).extension;
}

}  // namespace mirel::workspace
