/*
 * Loads the device and composition lists side by side on worker threads and publishes them
 * together once both halves have ended. It also fills in devices that projects refer to but the
 * list lacks, and holds the one device or composition whose new project is being named. Work runs
 * in the background and its continuations change the model on the main thread. Starting newer work
 * of the same kind stops the older work, and a generation number or stop token keeps late results
 * from being published. Signals are emitted only when the values behind them differ.
 */
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"

#include <algorithm>
#include <set>
#include <utility>

#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::dashboard {

namespace {

using ProjectFailureCode = scene::ProjectOperationFailure::Code;

bool isUsable(const std::optional<std::string>& deviceID) {
    return deviceID && DashboardCreationText::isUsableCatalogIdentifier(*deviceID);
}

}  // namespace

// The two halves of one load, joined on the main thread.
struct DashboardDeviceCatalogModel::LoadResult {
    // After a half has ended, either its value or its exception pointer is set; finishLoad relies
    // on this when it reads the values unchecked.
    std::optional<catalog::ListDeviceResourcesResult> devices;
    std::optional<catalog::ListDeviceSceneResourcesResult> compositions;
    std::exception_ptr deviceFailure;
    std::exception_ptr compositionFailure;
    // Separate from the load's own stop source, so that a device failure can end the composition
    // half without marking the whole load as stopped.
    std::stop_source compositionStop;
    // Counts down 2, 1, 0 as the halves end, whether they succeed or fail, so whichever ends last
    // finishes the load. A plain int is enough because both continuations run on the main thread.
    int remaining = 2;
};

DashboardDeviceCatalogModel::DashboardDeviceCatalogModel(Services services, QObject* parent)
    : QObject(parent), services_(services) {}

DashboardDeviceCatalogModel::~DashboardDeviceCatalogModel() {
    // Work still running ends early; backgroundWork_ waits for it.
    for (auto* task : {&loadTask_, &creationSummaryTask_, &describedDeviceTask_}) {
        if (*task) {
            (*task)->request_stop();
        }
    }
}

void DashboardDeviceCatalogModel::setPhase(Phase phase) {
    if (phase_ == phase) {
        return;
    }
    phase_ = phase;
    Q_EMIT phaseChanged();
}

// ---- Loading ----

void DashboardDeviceCatalogModel::reload() {
    // Raised before anything else, so an older load that still delivers finds a different number
    // in finishLoad and publishes nothing, even if its work ignored the stop request.
    const std::uint64_t generation = ++generation_;
    if (loadTask_) {
        loadTask_->request_stop();
    }
    setPhase({Phase::Kind::loading, {}});
    // A fresh stop source is needed because a stop request cannot be withdrawn. Tokens held by the
    // older load keep their own stopped state.
    loadTask_.emplace();
    const std::stop_token stop = loadTask_->get_token();
    auto result = std::make_shared<LoadResult>();
    const std::stop_token compositionStop = result->compositionStop.get_token();
    // The composition half stops with the load or on its own when the device half failed.
    auto forward = std::make_shared<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([result] { result->compositionStop.request_stop(); }));

    // The workers get references rather than copies, so what services_ gives access to must stay
    // valid until the work has ended.
    const catalog::ListDeviceResourcesUseCase& listDevices = services_.listDevices;
    const catalog::ListDeviceSceneResourcesUseCase& listCompositions = services_.listCompositions;
    support::runInBackground(
        this, backgroundWork_.wrap([&listDevices, stop] {
            return listDevices.execute({std::nullopt, std::nullopt, kListLimit}, stop);
        }),
        [this, generation, stop, result](support::Outcome<catalog::ListDeviceResourcesResult> o) {
            if (o.succeeded()) {
                result->devices = std::move(o.get());
            } else {
                result->deviceFailure = o.failure();
                // Without the devices the load has failed, so the composition half is told to end
                // early. The load still waits for it to report before finishing.
                result->compositionStop.request_stop();
            }
            if (--result->remaining == 0) {
                finishLoad(generation, stop, result, nullptr);
            }
        });
    // The continuation holds `forward` without using it: destroying a stop_callback deregisters
    // it, and a stop of the load would then no longer reach the composition half.
    support::runInBackground(this, backgroundWork_.wrap([&listCompositions, compositionStop] {
        return listCompositions.execute(
            {std::nullopt, catalog::DeviceSceneResourceKind::composition, kListLimit},
            compositionStop);
    }),
                             [this, generation, stop, result, forward](
                                 support::Outcome<catalog::ListDeviceSceneResourcesResult> o) {
                                 if (o.succeeded()) {
                                     result->compositions = std::move(o.get());
                                 } else {
                                     // Unlike a device failure, this stops nothing: the device
                                     // half runs on, and its own failure, if it has one, takes
                                     // precedence.
                                     result->compositionFailure = o.failure();
                                 }
                                 if (--result->remaining == 0) {
                                     finishLoad(generation, stop, result, nullptr);
                                 }
                             });
}

void DashboardDeviceCatalogModel::finishLoad(std::uint64_t generation, const std::stop_token& stop,
                                             std::shared_ptr<LoadResult> result,
                                             std::exception_ptr) {
    // Returning here also leaves loadTask_ alone, since by now it belongs to the newer load.
    if (generation != generation_) {
        return;  // superseded: nothing is published
    }
    // The device failure goes first because it makes the model stop the composition half, whose
    // resulting cancellation would otherwise hide the real cause.
    const std::exception_ptr failure =
        result->deviceFailure ? result->deviceFailure : result->compositionFailure;
    if (!failure) {
        if (stop.stop_requested()) {
            return;
        }
        catalog::ListDeviceResourcesResult& devices = *result->devices;
        // The list and the availability flag share one signal, so a change in either emits it.
        // Fields are moved out of the result one at a time, after their comparison, which leaves
        // the families and warnings intact for the checks below.
        if (devices_ != devices.resources ||
            isServiceUnavailable_ != devices.isServiceUnavailable) {
            devices_ = std::move(devices.resources);
            isServiceUnavailable_ = devices.isServiceUnavailable;
            Q_EMIT devicesChanged();
        }
        if (compositions_ != result->compositions->resources) {
            compositions_ = std::move(result->compositions->resources);
            Q_EMIT compositionsChanged();
        }
        if (families_ != devices.availableFamilies) {
            families_ = std::move(devices.availableFamilies);
            Q_EMIT familiesChanged();
        }
        if (warnings_ != devices.warnings || omittedWarningCount_ != devices.omittedWarningCount) {
            warnings_ = std::move(devices.warnings);
            omittedWarningCount_ = devices.omittedWarningCount;
            Q_EMIT warningsChanged();
        }
        // Set after the lists, so a listener on phaseChanged that sees loaded already reads the
        // new content.
        setPhase({Phase::Kind::loaded, {}});
        loadTask_.reset();
        return;
    }
    if (stop.stop_requested() || support::isCancellation<scene::ProjectOperationFailure>(failure)) {
        // A cancelled load falls back to what is still held: with 3 devices from an earlier load
        // the phase returns to loaded, with both lists empty it returns to idle.
        setPhase(
            {devices_.empty() && compositions_.empty() ? Phase::Kind::idle : Phase::Kind::loaded,
             {}});
    } else {
        const auto projectFailure = support::failureOfKind<scene::ProjectOperationFailure>(failure);
        // An error that is not a project failure is shown as resourceUnavailable. The lists from
        // an earlier load stay in place beside the failed phase.
        setPhase({Phase::Kind::failed,
                  projectFailure ? projectFailure->code : ProjectFailureCode::resourceUnavailable});
    }
    loadTask_.reset();
}

// ---- Project devices ----

std::optional<catalog::DeviceResourceSummary> DashboardDeviceCatalogModel::device(
    const std::optional<std::string>& deviceID) const {
    if (!isUsable(deviceID)) {
        return std::nullopt;
    }
    // A description fetched for a project wins over the listed entry with the same id.
    if (const auto described = projectDevicesByID_.find(*deviceID);
        described != projectDevicesByID_.end()) {
        return described->second;
    }
    const auto listed =
        std::find_if(devices_.begin(), devices_.end(),
                     [&](const catalog::DeviceResourceSummary& d) { return d.id == *deviceID; });
    return listed == devices_.end() ? std::nullopt : std::optional(*listed);
}

// Fetches descriptions only for usable ids that are neither listed nor described yet. With a
// listed and b described, the input a, none, c, c, b asks for c alone.
void DashboardDeviceCatalogModel::describeProjectDevices(
    const std::vector<std::optional<std::string>>& deviceIDs) {
    std::set<std::string> known;
    for (const auto& listed : devices_) {
        known.insert(listed.id);
    }
    for (const auto& [id, summary] : projectDevicesByID_) {
        known.insert(id);
    }
    std::vector<std::string> missing;
    for (const auto& deviceID : deviceIDs) {
        if (!isUsable(deviceID) || known.count(*deviceID) > 0 ||
            std::find(missing.begin(), missing.end(), *deviceID) != missing.end()) {
            continue;
        }
        missing.push_back(*deviceID);
    }
    // With nothing to fetch, a description already running is left to finish.
    if (missing.empty()) {
        return;
    }
    // Ids past the limit are dropped, not queued. They stay unknown, so a later call can ask for
    // them.
    if (missing.size() > static_cast<std::size_t>(kListLimit)) {
        missing.resize(kListLimit);
    }
    // A new request replaces the running one; ids that only the earlier request carried stay
    // undescribed until they are passed again.
    if (describedDeviceTask_) {
        describedDeviceTask_->request_stop();
    }
    describedDeviceTask_.emplace();
    const std::stop_token stop = describedDeviceTask_->get_token();
    const catalog::DeviceResourceDescribing& describe = services_.describeDevices;
    support::runInBackground(
        this, backgroundWork_.wrap([&describe, missing, stop] {
            return describe.execute(catalog::DescribeDeviceResourcesRequest{missing}, stop);
        }),
        [this, missing, stop](support::Outcome<catalog::DescribeDeviceResourcesResult> outcome) {
            // The token does the job of a generation number here, as a newer request stops this
            // one before it starts.
            if (!outcome.succeeded() || stop.stop_requested()) {
                return;  // a failed description leaves the devices undescribed
            }
            // Merged into a copy, so that earlier descriptions are kept and the comparison below
            // can tell whether anything changed.
            std::map<std::string, catalog::DeviceResourceSummary> described = projectDevicesByID_;
            for (const auto& summary : outcome.get().resources) {
                // Accepts only the ids this request asked for; other summaries in the answer are
                // ignored.
                if (std::find(missing.begin(), missing.end(), summary.id) != missing.end()) {
                    described[summary.id] = summary;
                }
            }
            if (described != projectDevicesByID_) {
                projectDevicesByID_ = std::move(described);
                Q_EMIT projectDevicesByIDChanged();
            }
        });
}

// ---- The naming step ----

void DashboardDeviceCatalogModel::setPendingCreation(
    std::optional<catalog::DeviceSceneResourceSummary> composition,
    std::optional<catalog::DeviceResourceSummary> device,
    std::optional<DescribeDeviceProjectCreationResult> summary, bool isLoading) {
    // The four values change as one under a single signal, so a listener never sees a new device
    // paired with the previous summary.
    if (pendingCreationComposition_ == composition && pendingCreationDevice_ == device &&
        pendingCreationSummary_ == summary && creationSummaryIsLoading_ == isLoading) {
        return;
    }
    pendingCreationComposition_ = std::move(composition);
    pendingCreationDevice_ = std::move(device);
    pendingCreationSummary_ = std::move(summary);
    creationSummaryIsLoading_ = isLoading;
    Q_EMIT pendingCreationChanged();
}

// Opens the naming step at once in its loading state, then adds the summary when the description
// arrives. Choosing a device clears a pending composition.
void DashboardDeviceCatalogModel::requestCreation(const catalog::DeviceResourceSummary& device) {
    const std::uint64_t generation = ++creationSummaryGeneration_;
    setPendingCreation(std::nullopt, device, std::nullopt, true);
    if (creationSummaryTask_) {
        creationSummaryTask_->request_stop();
    }
    creationSummaryTask_.emplace();
    const std::stop_token stop = creationSummaryTask_->get_token();
    const DescribeDeviceProjectCreationUseCase& describe = services_.describeCreation;
    const std::string deviceID = device.id;
    support::runInBackground(
        this, backgroundWork_.wrap([&describe, deviceID, stop] {
            return describe.execute({deviceID}, stop);
        }),
        [this, generation, deviceID,
         stop](support::Outcome<DescribeDeviceProjectCreationResult> outcome) {
            // The answer counts only while the same device is still being named. Choosing
            // something else or dismissing the step raises the generation, so a late answer cannot
            // reopen it.
            const bool current = generation == creationSummaryGeneration_ &&
                                 pendingCreationDevice_ && pendingCreationDevice_->id == deviceID;
            if (!current) {
                return;
            }
            std::optional<DescribeDeviceProjectCreationResult> summary;
            if (outcome.succeeded() && !stop.stop_requested()) {
                summary = std::move(outcome.get());
            }
            // A failed description is not reported: the naming step goes on without it.
            setPendingCreation(std::nullopt, pendingCreationDevice_, std::move(summary), false);
        });
}

void DashboardDeviceCatalogModel::requestCreation(
    const catalog::DeviceSceneResourceSummary& composition) {
    // Other kinds of scene resource are ignored, and whatever creation is pending stays as it is.
    if (composition.kind != catalog::DeviceSceneResourceKind::composition) {
        return;
    }
    // Raised although no work starts here: it invalidates a device description still under way,
    // which would otherwise replace this composition when it lands.
    ++creationSummaryGeneration_;
    if (creationSummaryTask_) {
        creationSummaryTask_->request_stop();
        creationSummaryTask_.reset();
    }
    setPendingCreation(composition, std::nullopt, std::nullopt, false);
}

void DashboardDeviceCatalogModel::dismissCreation() {
    // Invalidates a running description as well as stopping it, because a result already on its
    // way to the main thread can no longer be stopped.
    ++creationSummaryGeneration_;
    if (creationSummaryTask_) {
        creationSummaryTask_->request_stop();
        creationSummaryTask_.reset();
    }
    setPendingCreation(std::nullopt, std::nullopt, std::nullopt, false);
}

}  // namespace mirel::dashboard
