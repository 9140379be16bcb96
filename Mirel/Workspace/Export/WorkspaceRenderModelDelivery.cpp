// The quick export's delivery selection: the chosen target layout, clarity and frame rate,
// resolved for the current scene into movie settings that are applied to the configuration,
// the texts the quick panel shows, and the preview still of the delivery's framing.
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Sync/WorkspaceGivenUpCopyText.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using render::RenderDeliveryClarityID;
using render::RenderDeliveryClaritySummary;
using render::RenderDeliveryPresetID;
using render::RenderDeliveryPresetSummary;
using render::ResolveRenderDeliveryPresetRequest;
using render::ResolveRenderDeliveryPresetResult;
using render::WorkspaceRenderSize;
using scene::ProjectOperationFailure;
namespace Format = WorkspaceExportFormatting;

// The facts about the scene that a resolved delivery rests on. The snapshot stored with a result
// is compared with a fresh one to tell whether that result is out of date.
WorkspaceRenderModel::DeliverySourceSnapshot WorkspaceRenderModel::currentSourceSnapshot() const {
    const scene::SceneDocument& document = currentDocument();
    return {currentRevision(),
            {document.canvas.width, document.canvas.height},
            document.canvas.duration,
            requiresAlphaPreservation()};
}

// A trial that touches no state: the selection, the stored result and the failure stay as they
// are, and a refusal simply becomes an empty result. It does not ask about a transparent
// background, so a rate stays on offer even when resolveSelectedDeliveryPreset would refuse it
// because of alpha.
std::optional<ResolveRenderDeliveryPresetResult> WorkspaceRenderModel::tryResolve(
    RenderDeliveryPresetID preset, RenderDeliveryClarityID clarity, double frameRate) const {
    const DeliverySourceSnapshot source = currentSourceSnapshot();
    try {
        return dependencies_.resolveDeliveryPreset.execute(ResolveRenderDeliveryPresetRequest{
            preset, clarity, source.canvasSize, source.durationSeconds, frameRate, false});
    } catch (...) {
        return std::nullopt;
    }
}

// Resolves the chosen preset and clarity and leaves one of three states: a result without a
// failure, a result with a failure when the layout resolves but the alpha requirement is refused,
// or a failure without a result. appliesSettings decides whether a success is also written into
// the configuration. Without both choices nothing changes.
void WorkspaceRenderModel::resolveSelectedDeliveryPreset(bool appliesSettings,
                                                         std::optional<double> frameRate) {
    if (!selectedDeliveryPresetID_ || !selectedDeliveryClarityID_) {
        return;
    }
    // Cleared first so that the handler below can tell how far this call came: a result that is
    // present there was stored by this run and not by an earlier one.
    assign(resolvedDeliveryPreset_, std::optional<ResolveRenderDeliveryPresetResult>());
    const DeliverySourceSnapshot source = currentSourceSnapshot();
    // A rate passed in wins over the configured one. With 60 configured and 30 passed, the
    // delivery is resolved at 30; with std::nullopt it is resolved at 60.
    const double rate = frameRate.value_or(configuration_->frameRate());
    // Stored before the outcome is known, so a failed attempt counts as done for this source and
    // refreshDeliverySessionForCurrentSource does not repeat it until the scene changes.
    assign(resolvedDeliverySourceSnapshot_, std::optional(source));
    ResolveRenderDeliveryPresetRequest request{*selectedDeliveryPresetID_,
                                               *selectedDeliveryClarityID_,
                                               source.canvasSize,
                                               source.durationSeconds,
                                               rate,
                                               false};
    try {
        const ResolveRenderDeliveryPresetResult result =
            dependencies_.resolveDeliveryPreset.execute(request);
        assign(resolvedDeliveryPreset_, std::optional(result));
        // The second call is made only to see whether it throws; its result is dropped. Because
        // the first result is already stored, a refusal here still leaves the target size for the
        // panel to show.
        if (source.requiresAlphaPreservation) {
            request.hasTransparentBackground = true;
            dependencies_.resolveDeliveryPreset.execute(request);
        }
        assign(deliveryFailure_, std::optional<ProjectOperationFailure>());
        assign(deliveryFailureWasTransparencyRejection_, false);
        // Reached only when neither resolve call threw, so a refused delivery leaves the
        // configuration untouched. The configuration is synchronized after the apply because the
        // delivery's values may not all be ones this machine supports.
        if (appliesSettings) {
            configuration_->apply(result);
            synchronizeConfiguration();
        }
    } catch (const ProjectOperationFailure& failure) {
        // A missing media copy is named by the status line; its failure adds nothing.
        if (failure.code == ProjectOperationFailure::Code::resourceIntegrityFailed &&
            missingProjectMedia()) {
            assign(deliveryFailure_, std::optional<ProjectOperationFailure>());
            assign(deliveryFailureWasTransparencyRejection_, false);
            assign(didDeliveryPreviewFail_, false);
            return;
        }
        assign(deliveryFailure_, std::optional(failure));
        // With alpha required and a result present, the opaque request had gone through.
        // applyingRule uses this flag to apply the delivery once the background no longer needs
        // alpha.
        assign(deliveryFailureWasTransparencyRejection_,
               source.requiresAlphaPreservation && resolvedDeliveryPreset_.has_value());
    } catch (...) {
        assign(deliveryFailureWasTransparencyRejection_, false);
        // Other exceptions carry no text meant for the panel, so they are replaced by a failure
        // with a localized message that deliveryStatusMessage can show.
        assign(deliveryFailure_,
               std::optional(ProjectOperationFailure(
                   ProjectOperationFailure::Code::internalError,
                   widgets::localized("workspace.export.delivery.invalidPreset").toStdString(),
                   true, true, std::nullopt,
                   widgets::localized("workspace.export.delivery.invalidPresetAction")
                       .toStdString())));
    }
    // A new resolution makes an earlier preview failure obsolete, whether it succeeded or not. The
    // early return above clears the flag itself.
    assign(didDeliveryPreviewFail_, false);
}

// Tells whether the configuration still produces what the delivery asked for. Alpha is left out by
// asking for settings(false), and only movies can match. The fields are compared one by one, so a
// setting added to deliveries has to be added here too, or a manual change to it would go
// unnoticed.
bool WorkspaceRenderModel::configuredMovieOutputMatches(
    const ResolveRenderDeliveryPresetResult& result) const {
    if (outputKind(configuration_->mode()) != result.outputKind ||
        result.outputKind != render::RenderOutputKind::movie) {
        return false;
    }
    const render::RenderSceneOutputSettings configured = configuration_->settings(false);
    const render::RenderSceneOutputSettings& resolved = result.settings;
    return configured.width == resolved.width && configured.height == resolved.height &&
           configured.frameRate == resolved.frameRate && configured.quality == resolved.quality &&
           configured.antialiasing == resolved.antialiasing &&
           configured.jittering == resolved.jittering &&
           configured.movieCodec == resolved.movieCodec &&
           configured.movieContainer == resolved.movieContainer;
}

// Decides whether resolving again may overwrite the configuration. It may while the configuration
// still equals the delivery, and not once the person has changed a setting by hand. After a
// refusal for transparency the delivery was never applied, so a mismatch proves nothing; there it
// may also be applied as soon as alpha is no longer required. It must be asked before
// resolveSelectedDeliveryPreset, which clears the result it reads.
bool WorkspaceRenderModel::applyingRule() const {
    const bool matches =
        resolvedDeliveryPreset_ && configuredMovieOutputMatches(*resolvedDeliveryPreset_);
    if (deliveryFailureWasTransparencyRejection_) {
        return matches || !requiresAlphaPreservation();
    }
    return matches;
}

// The first call picks the catalogue's default clarity and the canvas's own layout and applies
// them at the default rate. Later calls keep the person's choices and resolve them again, because
// the scene may have changed in between.
void WorkspaceRenderModel::prepareDeliverySession() {
    if (!hasInitializedDeliverySession_) {
        assign(hasInitializedDeliverySession_, true);
        assign(selectedDeliveryClarityID_, std::optional(deliveryCatalog_.defaultClarityID));
        assign(selectedDeliveryPresetID_, std::optional(RenderDeliveryPresetID::canvasSource));
        // A choice that cannot be applied (a background that keeps alpha) leaves the
        // configuration, its frame rate included, as it is.
        resolveSelectedDeliveryPreset(true, deliveryCatalog_.defaultFrameRateFPS);
        return;
    }
    if (selectedDeliveryPresetID_ && selectedDeliveryClarityID_) {
        // The argument is evaluated before the call begins, so applyingRule still sees the
        // previous result.
        resolveSelectedDeliveryPreset(applyingRule(), std::nullopt);
    }
}

void WorkspaceRenderModel::refreshDeliverySessionForCurrentSource() {
    if (!selectedDeliveryPresetID_ || !selectedDeliveryClarityID_) {
        return;
    }
    // An unchanged scene needs no new resolution. Without this test each refresh would clear and
    // replace the stored result.
    if (resolvedDeliverySourceSnapshot_ &&
        *resolvedDeliverySourceSnapshot_ == currentSourceSnapshot()) {
        return;
    }
    resolveSelectedDeliveryPreset(applyingRule(), std::nullopt);
}

// Brings the stored result in line with a frame rate changed in the configuration. It resolves
// without applying, since the configuration is the source of the change and writing the delivery
// back could undo other settings made there.
void WorkspaceRenderModel::refreshDeliverySessionForCurrentConfiguration() {
    if (!selectedDeliveryPresetID_ || !selectedDeliveryClarityID_) {
        return;
    }
    const double rate = configuration_->frameRate();
    const std::vector<double> rates = availableDeliveryFrameRates();
    // A rate the delivery does not offer keeps the old result. That result then no longer matches
    // the configuration, so the panel reports custom settings.
    if (std::find(rates.begin(), rates.end(), rate) == rates.end()) {
        return;
    }
    // Rates closer than 0.001 count as equal, so nothing is resolved again for a rounding
    // difference. 29.97 against 30 differs by 0.03 and is resolved anew.
    if (resolvedDeliveryPreset_ &&
        std::abs(resolvedDeliveryPreset_->settings.frameRate - rate) < 0.001) {
        return;
    }
    resolveSelectedDeliveryPreset(false, std::nullopt);
}

// Choosing a target means choosing its default preset. A target the catalogue does not know leaves
// the selection as it was.
void WorkspaceRenderModel::selectDeliveryTarget(render::RenderDeliveryTargetID target) {
    const render::RenderDeliveryTargetSummary* summary = deliveryCatalog_.target(target);
    if (summary == nullptr) {
        return;
    }
    assign(selectedDeliveryPresetID_, std::optional(summary->defaultPresetID));
    resolveSelectedDeliveryPreset(true, std::nullopt);
}

// The identifier is not looked up in the catalogue first; if it cannot be resolved, the choice
// stays and deliveryFailure_ says why.
void WorkspaceRenderModel::selectDeliveryPreset(RenderDeliveryPresetID preset) {
    assign(selectedDeliveryPresetID_, std::optional(preset));
    resolveSelectedDeliveryPreset(true, std::nullopt);
}

// A clarity the catalogue does not list is ignored, so the stored choice can be found again by
// deliveryIntentClarity.
void WorkspaceRenderModel::selectDeliveryClarity(RenderDeliveryClarityID clarity) {
    const auto& choices = deliveryCatalog_.clarityChoices;
    if (std::none_of(choices.begin(), choices.end(),
                     [clarity](const RenderDeliveryClaritySummary& choice) {
                         return choice.id == clarity;
                     })) {
        return;
    }
    assign(selectedDeliveryClarityID_, std::optional(clarity));
    resolveSelectedDeliveryPreset(true, std::nullopt);
}

void WorkspaceRenderModel::selectDeliveryFrameRate(double frameRate) {
    const std::vector<double> rates = availableDeliveryFrameRates();
    if (std::find(rates.begin(), rates.end(), frameRate) == rates.end()) {
        return;
    }
    // The new rate is handed over directly because the configuration still holds the old one; it
    // changes only if the delivery is applied.
    resolveSelectedDeliveryPreset(true, frameRate);
    // The strip shows the configured rate, so a rate the delivery could not apply (a background
    // that keeps alpha) is still taken.
    if (deliveryFailure_) {
        adoptFrameRate(frameRate);
    }
}

// Takes the rate alone, without a delivery. It is checked against availableFrameRates, which
// judges the configured mode and size, and not against the delivery's rates. Synchronizing
// afterwards settles the other settings around the new rate.
void WorkspaceRenderModel::adoptFrameRate(double frameRate) {
    const std::vector<double> rates = availableFrameRates();
    if (std::find(rates.begin(), rates.end(), frameRate) == rates.end()) {
        return;
    }
    configuration_->setFrameRate(frameRate);
    synchronizeConfiguration();
}

// Resolves the chosen delivery once for each catalogue rate and keeps those that pass, in
// catalogue order. The work is repeated on each call, so callers hold the list in a local
// variable.
std::vector<double> WorkspaceRenderModel::availableDeliveryFrameRates() const {
    if (!selectedDeliveryPresetID_ || !selectedDeliveryClarityID_) {
        return {};
    }
    std::vector<double> rates;
    for (double rate : deliveryCatalog_.frameRateChoicesFPS) {
        if (tryResolve(*selectedDeliveryPresetID_, *selectedDeliveryClarityID_, rate)) {
            rates.push_back(rate);
        }
    }
    return rates;
}

// The delivery that is truly in effect. It is empty after a failure, after a change of the scene
// that has not been resolved again, and after a manual change of a compared setting: switching the
// codec by hand, for instance, makes configuredMovieOutputMatches false and so ends the delivery.
std::optional<RenderDeliveryPresetSummary> WorkspaceRenderModel::appliedDeliveryPreset() const {
    if (deliveryFailure_ || !resolvedDeliveryPreset_ || !resolvedDeliverySourceSnapshot_ ||
        !(*resolvedDeliverySourceSnapshot_ == currentSourceSnapshot()) ||
        !configuredMovieOutputMatches(*resolvedDeliveryPreset_)) {
        return std::nullopt;
    }
    return resolvedDeliveryPreset_->preset;
}

std::optional<RenderDeliveryClaritySummary> WorkspaceRenderModel::appliedDeliveryClarity() const {
    if (!appliedDeliveryPreset()) {
        return std::nullopt;
    }
    // Reading the result unchecked is allowed because appliedDeliveryPreset returns a value only
    // when resolvedDeliveryPreset_ holds one.
    return resolvedDeliveryPreset_->clarity;
}

// The clarity the person chose, whether or not it could be resolved.
std::optional<RenderDeliveryClaritySummary> WorkspaceRenderModel::deliveryIntentClarity() const {
    if (!selectedDeliveryClarityID_) {
        return std::nullopt;
    }
    for (const RenderDeliveryClaritySummary& choice : deliveryCatalog_.clarityChoices) {
        if (choice.id == *selectedDeliveryClarityID_) {
            return choice;
        }
    }
    return std::nullopt;
}

// After a failure the panel goes on naming the person's choice next to the error, taken from the
// catalogue because there may be no result to read it from. Otherwise it names only a delivery
// that is in effect.
std::optional<RenderDeliveryPresetSummary> WorkspaceRenderModel::displayedDeliveryPreset() const {
    if (deliveryFailure_) {
        if (!selectedDeliveryPresetID_) {
            return std::nullopt;
        }
        const RenderDeliveryPresetSummary* preset =
            deliveryCatalog_.preset(*selectedDeliveryPresetID_);
        return preset != nullptr ? std::optional(*preset) : std::nullopt;
    }
    return appliedDeliveryPreset();
}

std::optional<RenderDeliveryClaritySummary> WorkspaceRenderModel::displayedDeliveryClarity() const {
    return deliveryFailure_ ? deliveryIntentClarity() : appliedDeliveryClarity();
}

// True when both choices are made and nothing failed, yet the delivery is not in effect. A failure
// is excluded because it has its own message.
bool WorkspaceRenderModel::isUsingCustomDeliverySettings() const {
    if (!selectedDeliveryPresetID_ || !selectedDeliveryClarityID_ || deliveryFailure_) {
        return false;
    }
    return !appliedDeliveryPreset();
}

// canContinue alone would also accept hand-made settings; the quick export additionally needs its
// delivery to be in effect.
bool WorkspaceRenderModel::canQuickExport() const {
    return appliedDeliveryPreset().has_value() && canContinue();
}

WorkspaceRenderSize WorkspaceRenderModel::deliveryTargetSize() const {
    // A delivery refused for transparency still has a result, so its target size is shown. When
    // resolving failed outright there is none, and the configured size stands in.
    if (displayedDeliveryPreset() && resolvedDeliveryPreset_) {
        return resolvedDeliveryPreset_->targetSize;
    }
    return configuration_->size();
}

// The size a listed preset would have with the chosen clarity. The stored result is reused when
// both preset and clarity agree with it; otherwise the preset is resolved on trial, which leaves
// the selection alone.
WorkspaceRenderSize WorkspaceRenderModel::deliveryTargetSize(
    const RenderDeliveryPresetSummary& preset) const {
    if (resolvedDeliveryPreset_ && resolvedDeliveryPreset_->preset.id == preset.id &&
        selectedDeliveryClarityID_ &&
        resolvedDeliveryPreset_->clarity.id == *selectedDeliveryClarityID_) {
        return resolvedDeliveryPreset_->targetSize;
    }
    const auto& rates = deliveryCatalog_.frameRateChoicesFPS;
    const double configured = configuration_->frameRate();
    // The size is resolved at a rate from the catalogue. If the catalogue held 30 and 60 and the
    // configuration 24, the default rate would be used for the trial.
    const double rate = std::find(rates.begin(), rates.end(), configured) != rates.end()
                            ? configured
                            : deliveryCatalog_.defaultFrameRateFPS;
    if (const auto result = tryResolve(
            preset.id, selectedDeliveryClarityID_.value_or(deliveryCatalog_.defaultClarityID),
            rate)) {
        return result->targetSize;
    }
    // A preset that cannot be resolved still gets a size, the configured one, so callers need no
    // empty case.
    return configuration_->size();
}

// Names the target alone when it has a single preset, because the preset's name would add no
// choice. With several, the preset's name follows after the dot. Without a displayed delivery, or
// with a target the catalogue does not know, the title says custom settings.
QString WorkspaceRenderModel::deliverySelectionTitle() const {
    const auto preset = displayedDeliveryPreset();
    const render::RenderDeliveryTargetSummary* target =
        preset ? deliveryCatalog_.target(preset->targetID) : nullptr;
    if (target == nullptr) {
        return widgets::localized("workspace.export.delivery.customSettings");
    }
    const QString targetName = QString::fromStdString(target->displayName);
    if (target->presets.size() == 1) {
        return targetName;
    }
    return targetName + QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
           QString::fromStdString(preset->displayName);
}

QString WorkspaceRenderModel::deliveryTechnicalSummary() const {
    const bool displayed = displayedDeliveryPreset().has_value();
    // The delivery's own settings are used when there are any to show, so after a refusal the line
    // describes what was asked for and not what is configured. In other cases the configuration is
    // read, under the present alpha requirement.
    const render::RenderSceneOutputSettings settings =
        displayed && resolvedDeliveryPreset_
            ? resolvedDeliveryPreset_->settings
            : configuration_->settings(requiresAlphaPreservation());
    const WorkspaceRenderMode mode = configuration_->mode();
    QStringList parts;
    // A displayed delivery is described as a movie whatever mode is configured, because only movie
    // deliveries can be applied. The other branches are for custom settings.
    if (displayed || mode == WorkspaceRenderMode::movie) {
        parts << Format::containerName(settings.movieContainer) +
                     QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                     Format::codecName(settings.movieCodec);
    } else if (mode == WorkspaceRenderMode::image) {
        // The still format is optional; without one the general name for images is used.
        parts << (settings.stillImageFormat ? Format::formatName(*settings.stillImageFormat)
                                            : widgets::localized("workspace.export.mode.image"));
    } else if (mode == WorkspaceRenderMode::imageSequence) {
        parts << Format::formatName(settings.imageSequenceFormat) +
                     QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                     widgets::localized("workspace.export.format.frames");
    } else {
        parts << widgets::localized("workspace.export.mode.web");
    }
    parts << Format::pixelSize(settings.width, settings.height);
    // The same rule picks the kind here, so a delivery shows its frame rate even while the
    // configured mode is a still.
    const render::RenderOutputKind kind =
        displayed ? render::RenderOutputKind::movie : outputKind(mode);
    if (render::isAnimated(kind)) {
        parts << widgets::localized("workspace.export.summaryFrameRate",
                                    {{"rate", Format::frameRate(settings.frameRate)}});
    }
    return parts.join(QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot));
}

namespace {

// Only a movie carries the project's sound.
bool usesProjectAudio(WorkspaceRenderMode mode) {
    return mode == WorkspaceRenderMode::movie;
}

}  // namespace

// Finds the first media copy that would spoil the export and returns it with what is needed to
// name it. Pictures come before audio, so with both missing the picture is named. An empty answer
// means that no copy is known to be unusable; copies still being checked are reported by
// isCheckingProjectMedia.
std::optional<WorkspaceRenderModel::MissingProjectMedia> WorkspaceRenderModel::missingProjectMedia()
    const {
    if (mediaCheck_ == nullptr) {
        return std::nullopt;
    }
    using State = WorkspaceProjectMediaCheck::State;
    const auto isUnusable = [this](const std::string& relativePath, std::int64_t byteCount,
                                   const std::string& sha256) {
        const State state = mediaCheck_->state({relativePath, byteCount, sha256});
        // An unchecked copy is deliberately not counted: it has no verdict yet, and calling it
        // missing would show an error that may vanish a moment later.
        return state == State::missing || state == State::changed;
    };
    using Kind = MissingProjectMedia::Kind;
    try {
        const scene::SceneDocument& document = currentDocument();
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            if (!isUnusable(record.relativePath, record.byteCount, record.sha256)) {
                continue;
            }
            const auto givenUp = mediaCheck_->givenUpReason(record.relativePath);
            // Only a screen's copy is named with its device. Of the others, the environment has
            // its own kind and everything else counts as background.
            if (record.destination == scene::SceneProjectMediaDestination::screen) {
                return MissingProjectMedia{
                    Kind::screen, {}, screenDeviceName(document, record), givenUp};
            }
            return MissingProjectMedia{
                record.destination == scene::SceneProjectMediaDestination::environment
                    ? Kind::environment
                    : Kind::background,
                {},
                {},
                givenUp};
        }
        // Audio is not examined for outputs without sound, so a missing sound file does not hold
        // back a still.
        if (!usesProjectAudio(configuration_->mode())) {
            return std::nullopt;
        }
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(document)) {
            if (isUnusable(record.relativePath, record.byteCount, record.sha256)) {
                return MissingProjectMedia{Kind::audio,
                                           record.displayName,
                                           {},
                                           mediaCheck_->givenUpReason(record.relativePath)};
            }
        }
    } catch (...) {
        // Records that cannot be read name no file; the export reports them when it starts.
    }
    return std::nullopt;
}

// Tells whether a verdict is still awaited for a copy this output uses. canContinue refuses while
// it is true, so the export does not start on a copy that may turn out to be missing. Without a
// media check nothing is awaited.
bool WorkspaceRenderModel::isCheckingProjectMedia() const {
    if (mediaCheck_ == nullptr) {
        return false;
    }
    // Only the copies the output uses hold it back: a still waits for no audio file's verdict.
    using State = WorkspaceProjectMediaCheck::State;
    const auto isUnchecked = [this](const auto& record) {
        return mediaCheck_->state({record.relativePath, record.byteCount, record.sha256}) ==
               State::unchecked;
    };
    try {
        const scene::SceneDocument& document = currentDocument();
        const auto pictures = scene::SceneBackgroundAssetProjection::validatedRecords(document);
        // One unchecked picture settles the answer, and the audio records are then not read at
        // all.
        if (std::any_of(pictures.begin(), pictures.end(), isUnchecked)) {
            return true;
        }
        if (!usesProjectAudio(configuration_->mode())) {
            return false;
        }
        const auto audio = scene::SceneAudioAssetProjection::validatedRecords(document);
        return std::any_of(audio.begin(), audio.end(), isUnchecked);
    } catch (...) {
        // Records that cannot be read: as long as any copy is unchecked, as before.
        return mediaCheck_->isChecking();
    }
}

// The name is for the status line only, so failing to find one is not an error: an empty string
// makes deliveryStatusMessage use the text without a device.
std::string WorkspaceRenderModel::screenDeviceName(
    const scene::SceneDocument& document, const scene::SceneBackgroundAssetRecord& record) const {
    // The device that shows the copy now, else the one it was imported for.
    std::vector<scene::SceneDeviceInstance> devices;
    try {
        devices = scene::SceneDeviceProjection::devices(document);
    } catch (...) {
        return {};
    }
    // Points into the local devices list, so it is valid only until this function returns and the
    // list must not change meanwhile. The null test in the loop keeps the first match when several
    // devices show the same copy.
    const scene::SceneDeviceInstance* shown = nullptr;
    for (const auto& device : devices) {
        for (const auto& [slot, presentation] : device.screenPresentations) {
            if (shown == nullptr && presentation.media &&
                presentation.media->reference.assetID == record.id) {
                shown = &device;
            }
        }
    }
    // Used when no screen shows the copy at present. The import target may name a device that has
    // since been removed; shown then stays null.
    if (shown == nullptr && record.screenTarget) {
        for (const auto& device : devices) {
            if (device.id == record.screenTarget->instanceID) {
                shown = &device;
            }
        }
    }
    if (shown == nullptr) {
        return {};
    }
    // The workspace's own name for the device comes first. The callback may be unset or give an
    // empty name, and the localized name of the device model is used then.
    std::string name = workspace_.deviceName ? workspace_.deviceName(shown->id) : std::string();
    return name.empty() ? widgets::localizedDevice(shown->deviceID, shown->deviceID).toStdString()
                        : name;
}

// The first condition that applies gives the text, so the order is the priority: what blocks the
// export comes first, then the choice to make, then the capability, and last the remarks about a
// delivery that works. Later steps rely on the earlier ones having returned.
QString WorkspaceRenderModel::deliveryStatusMessage() const {
    if (const auto missing = missingProjectMedia()) {
        using Kind = MissingProjectMedia::Kind;
        const QString named = [&] {
            switch (missing->kind) {
                case Kind::screen:
                    if (missing->deviceName.empty()) {
                        return widgets::localized("workspace.export.missing.screen");
                    }
                    return widgets::localized(
                        "workspace.export.missing.screenOfDevice",
                        {{"device", QString::fromStdString(missing->deviceName)}});
                case Kind::environment:
                    return widgets::localized("workspace.export.missing.environment");
                case Kind::audio:
                    return widgets::localized(
                        "workspace.export.missing.audio",
                        {{"file", QString::fromStdString(missing->fileName)}});
                case Kind::background:
                    // Background leaves the switch and takes the text after it, so the lambda
                    // returns a text on every path.
                    break;
            }
            return widgets::localized("workspace.export.missing.background");
        }();
        // A copy the import gave up is named with why.
        return missing->givenUp ? named + QLatin1Char('\n') + givenUpCopyText(*missing->givenUp)
                                : named;
    }
    if (isCheckingProjectMedia()) {
        return widgets::localized("workspace.export.missing.checking");
    }
    if (deliveryFailure_) {
        return widgets::localizedSentence(deliveryFailure_->message);
    }
    if (isUsingCustomDeliverySettings()) {
        return widgets::localized("workspace.export.delivery.customSettingsHelp");
    }
    // With both choices made and no failure, a missing result was already answered as custom
    // settings above. This text is therefore for a session where a preset or clarity is not yet
    // chosen. The test also makes the later reads of the result valid.
    if (!resolvedDeliveryPreset_) {
        return widgets::localized("workspace.export.delivery.choosePurposeHelp");
    }
    // No verdict for the present selection yet. An older verdict is not shown, since it belongs to
    // other settings or another revision.
    if (!verifiedCapabilitySelection_ ||
        !(*verifiedCapabilitySelection_ == capabilitySelection())) {
        return widgets::localized("workspace.export.delivery.checkingCapability");
    }
    if (verifiedCapability_ && !verifiedCapability_->isSupported) {
        return widgets::localized("workspace.export.delivery.capabilityUnavailable");
    }
    // The adjusted size is mentioned before the composition; when both apply, only the first is
    // shown.
    if (resolvedDeliveryPreset_->didAdjustDimensionsForEncoding) {
        return widgets::localized("workspace.export.delivery.encodingDimensionsAdjusted");
    }
    if (resolvedDeliveryPreset_->requiresCompositionReview) {
        return widgets::localized("workspace.export.delivery.compositionReview");
    }
    return widgets::localized("workspace.export.delivery.recommendationHelp");
}

// Describes the still that should be on show now. Later steps compare against a fresh one to drop
// work that the scene, the time or the target size has overtaken.
WorkspaceRenderPreviewSelection WorkspaceRenderModel::currentPreviewSelection() const {
    WorkspaceRenderPreviewSelection selection(currentRevision(), deliveryPreviewTimeSeconds_,
                                              deliveryTargetSize());
    // Without a media check the field keeps its initial value.
    if (mediaCheck_ != nullptr) {
        selection.mediaGeneration = mediaCheck_->verdictGeneration();
    }
    return selection;
}

// Brings the preview up to date in stages: turn away an outdated request, reuse a still already
// rendered for the same selection, or start a new attempt that waits out the debounce and then
// renders. The task must be finished exactly where the work ends, so each early return does it and
// the render's completion does it otherwise.
void WorkspaceRenderModel::refreshDeliveryPreview(const WorkspaceRenderPreviewSelection& selection,
                                                  const WorkspaceRenderTaskHandle& task) {
    if (!isExportPresented_ || isRendering_ || !(selection == currentPreviewSelection())) {
        task->finish();
        return;
    }
    if (!selection.supportsExactPreview) {
        // Clearing the attempt also disowns one that is still waiting or rendering; its callback
        // finds another identifier and drops its result.
        assign(deliveryPreviewAttemptID_, std::optional<std::string>());
        assign(isDeliveryPreviewLoading_, false);
        assign(didDeliveryPreviewFail_, true);
        task->finish();
        return;
    }
    // Both the selection and the file must be there. deliveryPreviewFileWasUnreadable clears both,
    // which is how it forces a new render past this shortcut.
    if (renderedDeliveryPreviewSelection_ && *renderedDeliveryPreviewSelection_ == selection &&
        deliveryPreviewURL_) {
        assign(deliveryPreviewAttemptID_, std::optional<std::string>());
        assign(isDeliveryPreviewLoading_, false);
        assign(didDeliveryPreviewFail_, false);
        task->finish();
        return;
    }
    // Each attempt gets its own identifier, and storing it makes the previous attempt stale. When
    // three changes come within the delay, three timers fire but only the last finds its
    // identifier still stored and renders.
    const std::string attempt = support::makeLowercaseUUIDString();
    assign(deliveryPreviewAttemptID_, std::optional(attempt));
    assign(isDeliveryPreviewLoading_, true);
    assign(didDeliveryPreviewFail_, false);
    // The model is the timer's context object, so the callback does not run once the model is
    // destroyed.
    QTimer::singleShot(kPreviewDebounce, this, [this, selection, task, attempt] {
        if (task->isCancelled()) {
            endDeliveryPreviewAttempt(attempt);
            task->finish();
            return;
        }
        // Either a newer attempt has replaced this one, or the scene moved on without starting
        // one. In the second case ending the attempt is what clears the loading state.
        if (deliveryPreviewAttemptID_ != attempt || !(selection == currentPreviewSelection())) {
            endDeliveryPreviewAttempt(attempt);
            task->finish();
            return;
        }
        renderDeliveryPreview(selection, task, attempt);
    });
}

// Asks for a single moment, so the answer must hold exactly one frame. The selection supplies the
// request's identifier, by which the answer is recognised.
render::RenderMirelPreviewRequest WorkspaceRenderModel::previewRequest(
    const WorkspaceRenderPreviewSelection& selection) const {
    return {workspace_.projectID,    selection.revision, selection.requestID(),
            {selection.timeSeconds}, selection.width,    selection.height};
}

// The worker gets copies of the callback, the request and the stop token and does not read the
// model. State is changed only in the completion, after the attempt has been confirmed again.
void WorkspaceRenderModel::renderDeliveryPreview(const WorkspaceRenderPreviewSelection& selection,
                                                 const WorkspaceRenderTaskHandle& task,
                                                 const std::string& attempt) {
    const render::RenderMirelPreviewRequest request = previewRequest(selection);
    auto renderPreview = dependencies_.renderPreview;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([renderPreview, request, stop] {
            // Throwing inside the work turns an unset callback into a failed outcome, so it ends
            // like any other failed render, with the flag set and the task finished.
            if (!renderPreview) {
                throw WorkspaceRenderModel::internalFailure();
            }
            return renderPreview(request, stop);
        }),
        [this, selection, task, attempt,
         request](support::Outcome<render::RenderMirelPreviewResult> outcome) {
            if (task->isCancelled() || deliveryPreviewAttemptID_ != attempt ||
                !(selection == currentPreviewSelection())) {
                endDeliveryPreviewAttempt(attempt);
                task->finish();
                return;
            }
            if (!outcome.succeeded()) {
                // The previous still and its selection are kept on failure; only the flag tells
                // that they are not the wanted picture.
                assign(didDeliveryPreviewFail_, true);
            } else {
                const render::RenderMirelPreviewResult& result = outcome.get();
                // Anything but one frame, or an address that gives no path, leaves this empty and
                // the answer is refused below. The frame count is also what allows frames.front()
                // there, because frameURL is tested before the frame is read.
                const auto frameURL =
                    result.frames.size() == 1
                        ? render::RenderFileURL::toPath(result.frames.front().outputURI)
                        : std::nullopt;
                // Takes the still only if it answers this very request: same project, revision,
                // identifier, time and size. A picture of another size would show the wrong
                // framing, so it counts as a failure.
                const bool accepted = result.projectID == workspace_.projectID &&
                                      result.revision == selection.revision &&
                                      result.requestID == request.requestID && frameURL &&
                                      result.frames.front().timeSeconds == selection.timeSeconds &&
                                      result.frames.front().width == selection.width &&
                                      result.frames.front().height == selection.height;
                if (accepted) {
                    assign(deliveryPreviewURL_, frameURL);
                    // Remembered with the file so that the next refresh for the same selection can
                    // reuse it.
                    assign(renderedDeliveryPreviewSelection_, std::optional(selection));
                    assign(didDeliveryPreviewFail_, false);
                } else {
                    assign(didDeliveryPreviewFail_, true);
                }
            }
            endDeliveryPreviewAttempt(attempt);
            task->finish();
        });
}

// Only the attempt that is still current may end the loading state. If attempt A was replaced by
// B, the late end of A does nothing and B goes on showing as loading.
void WorkspaceRenderModel::endDeliveryPreviewAttempt(const std::string& attempt) {
    if (deliveryPreviewAttemptID_ == attempt) {
        assign(deliveryPreviewAttemptID_, std::optional<std::string>());
        assign(isDeliveryPreviewLoading_, false);
    }
}

// Handles a still that was rendered but could not be read afterwards, by rendering it once more. A
// report about a file other than the current one is ignored, since that file has already been
// replaced.
void WorkspaceRenderModel::deliveryPreviewFileWasUnreadable(const std::filesystem::path& file) {
    if (deliveryPreviewURL_ != file || !renderedDeliveryPreviewSelection_) {
        return;
    }
    // Copied because the member is cleared further down.
    const WorkspaceRenderPreviewSelection lost = *renderedDeliveryPreviewSelection_;
    if (reRenderedPreviewSelection_ == lost) {
        return;  // rendered again once already: the failure stands
    }
    // Noted before the new render starts, so a second unreadable file for the same selection stops
    // here instead of rendering again without end. A different selection gets its own single
    // retry.
    reRenderedPreviewSelection_ = lost;
    // Both are cleared so that refreshDeliveryPreview does not take its reuse path and hand back
    // the unreadable file.
    assign(deliveryPreviewURL_, std::optional<std::filesystem::path>());
    assign(renderedDeliveryPreviewSelection_, std::optional<WorkspaceRenderPreviewSelection>());
    // No caller supplied a task for this render, so it gets a fresh one. The present selection is
    // used rather than the lost one, because the scene may have changed since.
    refreshDeliveryPreview(currentPreviewSelection(), std::make_shared<WorkspaceRenderTask>());
}

}  // namespace mirel::workspace
