// Which export settings this machine can make and the capability check of the configured one.

#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include <QPointer>
#include <algorithm>
#include <array>
#include <cmath>

#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Support/LowPriorityThread.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModelSupport.h"

namespace mirel::workspace {

using render::RenderSceneOutputSettings;
using render::WorkspaceRenderPreset;
using render::WorkspaceRenderResolution;
using render::WorkspaceRenderSize;

using render_model_support::recordableFailure;
using render_model_support::unmappedFailure;

namespace {

// The order carries meaning: availablePresets keeps it, and synchronizeConfiguration takes the
// first available entry when the configured preset is not available. With custom last, it becomes
// that fallback only when none of the fixed presets passes. A preset left out of this list is
// never offered, and a configuration holding it is moved to another one.
constexpr std::array kPresets{WorkspaceRenderPreset::screen169, WorkspaceRenderPreset::movie2391,
                              WorkspaceRenderPreset::screen43,  WorkspaceRenderPreset::square,
                              WorkspaceRenderPreset::dribbble,  WorkspaceRenderPreset::tikTok,
                              WorkspaceRenderPreset::phone67,   WorkspaceRenderPreset::phone58,
                              WorkspaceRenderPreset::phone55,   WorkspaceRenderPreset::phone47,
                              WorkspaceRenderPreset::phone4,    WorkspaceRenderPreset::ipad129,
                              WorkspaceRenderPreset::ipad11,    WorkspaceRenderPreset::ipad105,
                              WorkspaceRenderPreset::ipad97,    WorkspaceRenderPreset::mac,
                              WorkspaceRenderPreset::appleTV,   WorkspaceRenderPreset::appleWatch,
                              WorkspaceRenderPreset::custom};

}  // namespace

bool WorkspaceRenderModel::requiresAlphaPreservation() const {
    try {
        return scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(
            currentDocument());
    } catch (...) {
        // A background that cannot be judged counts as one that needs its alpha kept, so the
        // settings are then validated under the alpha requirement instead of without it.
        return true;
    }
}

// Asks whether one combination would pass validation, without rendering or changing the
// configuration: mode, size and rate replace the configured ones, and the remaining settings come
// from the configuration. A refusal arrives as an exception from validate() and is turned into
// false. Alpha and duration are parameters so that the loops below read them from the document
// once and not for each combination.
bool WorkspaceRenderModel::locallySupported(WorkspaceRenderMode mode, WorkspaceRenderSize size,
                                            double frameRate, bool alpha, double duration) const {
    const RenderSceneOutputSettings settings =
        configuration_->settings(alpha, mode, size, frameRate);
    try {
        settings.validate(outputKind(mode), duration, alpha);
        return true;
    } catch (...) {
        return false;
    }
}

bool WorkspaceRenderModel::settingsAreLocallySupported(WorkspaceRenderMode mode,
                                                       WorkspaceRenderSize size,
                                                       double frameRate) const {
    return locallySupported(mode, size, frameRate, requiresAlphaPreservation(), canvasDuration());
}

// The list must not be empty for stills. The availability loops try sizes only inside a loop over
// rates, so without an entry no size would be tried and the image mode would never be found. One
// rate is enough to try each size once.
std::vector<double> WorkspaceRenderModel::candidateFrameRates(WorkspaceRenderMode mode) const {
    if (mode == WorkspaceRenderMode::image) {
        return {60};
    }
    return deliveryCatalog_.frameRateChoicesFPS;
}

// A preset without a choice of resolution gives the configured one as its single entry, for the
// same reason: the callers' loops then run exactly once for it, where an empty list would make the
// preset look unavailable.
std::vector<WorkspaceRenderResolution> WorkspaceRenderModel::candidateResolutions(
    WorkspaceRenderPreset preset) const {
    if (render::supportsResolution(preset)) {
        return configuration_->availableResolutions(preset);
    }
    return {configuration_->resolution()};
}

// A mode is available as soon as one fixed preset, at one resolution and one rate, passes
// locallySupported. The result keeps the order of allWorkspaceRenderModes, and
// synchronizeConfiguration relies on that when it falls back to the first entry.
std::vector<WorkspaceRenderMode> WorkspaceRenderModel::availableModes() const {
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderSize custom{configuration_->customWidth(), configuration_->customHeight()};
    std::vector<WorkspaceRenderMode> modes;
    for (WorkspaceRenderMode mode : allWorkspaceRenderModes()) {
        const std::vector<double> rates = candidateFrameRates(mode);
        bool found = false;
        for (WorkspaceRenderPreset preset : kPresets) {
            // The custom size does not decide whether a mode is offered, so typing an unsupported
            // size cannot make a mode vanish. The found part skips the presets that remain after a
            // match, since the breaks below leave only the two inner loops.
            if (preset == WorkspaceRenderPreset::custom || found) {
                continue;
            }
            for (WorkspaceRenderResolution resolution : candidateResolutions(preset)) {
                const WorkspaceRenderSize size =
                    render::WorkspaceRenderPresetSemantics::resolvedSize(preset, resolution,
                                                                         custom);
                for (double rate : rates) {
                    if (locallySupported(mode, size, rate, alpha, duration)) {
                        found = true;
                        break;
                    }
                }
                if (found) {
                    break;
                }
            }
        }
        if (found) {
            modes.push_back(mode);
        }
    }
    return modes;
}

// Judges the preset under the configured mode, so the answer can change when the mode does. Custom
// is available even while its typed size would fail validation; canContinue validates the real
// size before an export may go on.
bool WorkspaceRenderModel::isPresetAvailable(WorkspaceRenderPreset preset) const {
    if (preset == WorkspaceRenderPreset::custom) {
        return true;
    }
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderMode mode = configuration_->mode();
    const WorkspaceRenderSize custom{configuration_->customWidth(), configuration_->customHeight()};
    for (WorkspaceRenderResolution resolution : candidateResolutions(preset)) {
        const WorkspaceRenderSize size =
            render::WorkspaceRenderPresetSemantics::resolvedSize(preset, resolution, custom);
        for (double rate : candidateFrameRates(mode)) {
            if (locallySupported(mode, size, rate, alpha, duration)) {
                return true;
            }
        }
    }
    return false;
}

// Holds at least custom, because isPresetAvailable accepts it without a check.
std::vector<WorkspaceRenderPreset> WorkspaceRenderModel::availablePresets() const {
    std::vector<WorkspaceRenderPreset> presets;
    for (WorkspaceRenderPreset preset : kPresets) {
        if (isPresetAvailable(preset)) {
            presets.push_back(preset);
        }
    }
    return presets;
}

// Resolutions of the configured preset that work with the configured mode at one rate or more. The
// configured rate itself need not be among those rates, which is why synchronizeConfiguration
// settles the rate after the resolution.
std::vector<WorkspaceRenderResolution> WorkspaceRenderModel::availableResolutions() const {
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderMode mode = configuration_->mode();
    const WorkspaceRenderPreset preset = configuration_->preset();
    const WorkspaceRenderSize custom{configuration_->customWidth(), configuration_->customHeight()};
    std::vector<WorkspaceRenderResolution> result;
    for (WorkspaceRenderResolution resolution : configuration_->availableResolutions(preset)) {
        const WorkspaceRenderSize size =
            render::WorkspaceRenderPresetSemantics::resolvedSize(preset, resolution, custom);
        for (double rate : candidateFrameRates(mode)) {
            if (locallySupported(mode, size, rate, alpha, duration)) {
                result.push_back(resolution);
                // One passing rate is enough; going on would add the same resolution again for
                // each further rate that passes.
                break;
            }
        }
    }
    return result;
}

// Tests the catalogue's rates against the size as configured, a custom one included, so a change
// of preset or resolution can change this list.
std::vector<double> WorkspaceRenderModel::availableFrameRates() const {
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderMode mode = configuration_->mode();
    const WorkspaceRenderSize size = configuration_->size();
    std::vector<double> result;
    for (double rate : deliveryCatalog_.frameRateChoicesFPS) {
        if (locallySupported(mode, size, rate, alpha, duration)) {
            result.push_back(rate);
        }
    }
    return result;
}

// Moves the configuration to values this machine can make, in the order mode, preset, resolution,
// frame rate. Each list is computed from the values settled before it: presets depend on the mode,
// resolutions on mode and preset, rates on mode and size. Changing the order would check a value
// against a setting that is replaced afterwards.
void WorkspaceRenderModel::synchronizeConfiguration() {
    WorkspaceRenderConfiguration& configuration = *configuration_;
    configuration.synchronize(requiresAlphaPreservation());
    const std::vector<WorkspaceRenderMode> modes = availableModes();
    if (std::find(modes.begin(), modes.end(), configuration.mode()) == modes.end()) {
        // With no mode available at all, image is set as a definite value. The configuration is
        // then synchronized again, because the first call ran against the old mode.
        configuration.setMode(modes.empty() ? WorkspaceRenderMode::image : modes.front());
        configuration.synchronize(requiresAlphaPreservation());
    }
    const std::vector<WorkspaceRenderPreset> presets = availablePresets();
    if (!presets.empty() &&
        std::find(presets.begin(), presets.end(), configuration.preset()) == presets.end()) {
        configuration.setPreset(presets.front());
    }
    if (render::supportsResolution(configuration.preset())) {
        const std::vector<WorkspaceRenderResolution> resolutions = availableResolutions();
        // An empty list leaves the resolution alone, since there is nothing better to move to.
        if (!resolutions.empty() && std::find(resolutions.begin(), resolutions.end(),
                                              configuration.resolution()) == resolutions.end()) {
            configuration.setResolution(resolutions.front());
        }
    }
    if (render::isAnimated(outputKind(configuration.mode()))) {
        const std::vector<double> rates = availableFrameRates();
        // This is the last step, so returning here skips nothing else. Without any supported rate
        // the configured one stays, which also keeps rates.front() below from reading an empty
        // list.
        if (rates.empty() ||
            std::find(rates.begin(), rates.end(), configuration.frameRate()) != rates.end()) {
            return;
        }
        // Picks the supported rate closest to the configured one. The comparison is strict, so a
        // tie keeps the earlier entry: with 45 configured and 30 and 60 supported, both are 15
        // away and 30 stays.
        double nearest = rates.front();
        for (double rate : rates) {
            if (std::abs(rate - configuration.frameRate()) <
                std::abs(nearest - configuration.frameRate())) {
                nearest = rate;
            }
        }
        configuration.setFrameRate(nearest);
    }
}

// Gathers what a capability verdict depends on. Selections are compared with == to tell whether a
// verdict still applies, so a new document revision or a changed setting calls for a new check.
WorkspaceRenderModel::CapabilitySelection WorkspaceRenderModel::capabilitySelection() const {
    CapabilitySelection selection;
    selection.kind = outputKind(configuration_->mode());
    // Only a still depends on the playhead. Leaving the time unset for other outputs keeps a moved
    // playhead from invalidating a movie's verdict.
    if (render::isStillImage(selection.kind)) {
        selection.stillTime = currentPlayheadTime();
    }
    selection.settings = configuration_->settings(requiresAlphaPreservation());
    selection.revision = currentRevision();
    selection.requiresAlphaPreservation = requiresAlphaPreservation();
    return selection;
}

// Starts the check for a selection the caller took earlier. Every way out that starts no check
// must call task->finish() itself; otherwise the completion in startOutputCapabilityCheck does so.
void WorkspaceRenderModel::refreshOutputCapability(const CapabilitySelection& selection,
                                                   const WorkspaceRenderTaskHandle& task) {
    if (!isExportPresented_ || isRendering_ || !(selection == capabilitySelection())) {
        task->finish();
        return;
    }
    // The old verdict goes before the new check begins, so canContinue stays false until an answer
    // for this selection arrives.
    assign(verifiedCapabilitySelection_, std::optional<CapabilitySelection>());
    assign(verifiedCapability_, std::optional<render::RenderOutputCapability>());
    render::RenderOutputDefinitionV2 definition;
    try {
        definition = render::RenderOutputDefinitionV2::fromLegacy(
            selection.kind, selection.stillTime, selection.settings);
    } catch (...) {
        // A cancelled task records no failure, and unmappedFailure may also give none; the task is
        // finished in both cases.
        if (!task->isCancelled()) {
            if (auto failure = unmappedFailure(std::current_exception())) {
                assign(failure_, failure);
            }
        }
        task->finish();
        return;
    }
    const render::CheckRenderOutputCapabilityRequest request{workspace_.projectID,
                                                             selection.revision, definition};
    auto capability = dependencies_.capability;
    const std::stop_token stop = task->stopToken();
    // The check belongs to this opening of the popover: once it has closed, even if it opened
    // again at once, the check neither starts nor answers.
    const std::uint64_t opening = exportOpening_;
    // The state above is the person's at once; the check's work may wait for the caller.
    task->whenStartable([this, alive = QPointer<WorkspaceRenderModel>(this), task, selection,
                         opening, capability, request, stop] {
        // The wait can outlast the model, so the QPointer is tested before any member is touched.
        if (!alive || task->isCancelled() || !isCurrentOpening(opening)) {
            task->finish();
            return;
        }
        startOutputCapabilityCheck(selection, opening, task, capability, request, stop);
    });
}

void WorkspaceRenderModel::startOutputCapabilityCheck(
    const CapabilitySelection& selection, std::uint64_t opening,
    const WorkspaceRenderTaskHandle& task,
    const decltype(WorkspaceRenderDependencies::capability)& capability,
    const render::CheckRenderOutputCapabilityRequest& request, const std::stop_token& stop) {
    support::runInBackground(
        this, work_.wrap([capability, request, stop] {
            // Below the window thread's priority, with the encoder and renderer threads it
            // starts: the check is never waited on by a paint.
            render::CheckRenderOutputCapabilityResult result;
            // The result is filled by reference because the work runs inside the lambda; it is
            // returned once runAtLowPriority is done.
            support::runAtLowPriority([&] { result = capability(request, stop); });
            return result;
        }),
        [this, task, selection,
         opening](support::Outcome<render::CheckRenderOutputCapabilityResult> outcome) {
            // Cancellation and the popover's opening can both have changed while the check ran, so
            // they are tested again before the answer is used.
            const bool current = !task->isCancelled() && isCurrentOpening(opening);
            if (!outcome.succeeded()) {
                // Before any export starts, a missing media copy is named by the panel's status
                // line, not raised as an export failure.
                if (current && !missingProjectMedia()) {
                    if (auto failure = recordableFailure(outcome.failure())) {
                        assign(failure_, failure);
                    }
                }
            } else if (current && !isRendering_ && selection == capabilitySelection()) {
                // The verdict is kept only if the selection still equals the present one. It is
                // stored next to its selection because canContinue needs both to agree.
                assign(verifiedCapabilitySelection_, std::optional(selection));
                assign(verifiedCapability_, std::optional(outcome.get().capability));
            }
            // Reached after success, failure and a stale answer alike, so the task ends whatever
            // came back.
            task->finish();
        });
}

// An export may go on only when nothing is running, the workspace is stable, the media copies are
// present and checked, the settings validate, and the stored verdict both belongs to the present
// selection and says supported. The cheap tests come first.
bool WorkspaceRenderModel::canContinue() const {
    if (isRendering_ || !isWorkspaceStable() || missingProjectMedia() || isCheckingProjectMedia()) {
        return false;
    }
    const bool alpha = requiresAlphaPreservation();
    try {
        configuration_->settings(alpha).validate(outputKind(configuration_->mode()),
                                                 canvasDuration(), alpha);
    } catch (...) {
        return false;
    }
    // A verdict for an earlier selection does not count, even a positive one: after an edit the
    // answer is false until the check has run again.
    return verifiedCapabilitySelection_ && *verifiedCapabilitySelection_ == capabilitySelection() &&
           verifiedCapability_ && verifiedCapability_->isSupported;
}

}  // namespace mirel::workspace
