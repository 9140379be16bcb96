// The catalog side of the workspace device model: loading the device library's lists.

#include <QTimer>

#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"

namespace mirel::workspace {

namespace {

// The titles a library card shows for a device in the interface language, so that the search
// finds what the user reads as well as the stored English names.
std::vector<std::string> shownLibraryDeviceTexts(const catalog::DeviceResourceSummary& device) {
    // Model and family are present for every device. A default variant and a default colour each
    // add one more text when set, so the list holds two to four entries.
    std::vector<std::string> texts{widgets::localizedDevice(device.id, device.model).toStdString(),
                                   widgets::localizedDeviceFamily(device.family).toStdString()};
    if (device.defaultVariant)
        texts.push_back(widgets::localizedDeviceVariant(device.defaultVariant->name).toStdString());
    if (device.defaultColor)
        texts.push_back(widgets::localizedDeviceColor(device.defaultColor->name).toStdString());
    return texts;
}

// A device a composition places is found by its model and family, as shown.
std::vector<std::string> shownPlacedDeviceTexts(const catalog::DeviceResourceSummary& device) {
    return {widgets::localizedDevice(device.id, device.model).toStdString(),
            widgets::localizedDeviceFamily(device.family).toStdString()};
}

std::vector<std::string> shownLibraryCompositionTexts(
    const catalog::DeviceSceneResource& composition) {
    return {widgets::localizedComposition(composition.id, composition.name).toStdString()};
}

}  // namespace

// Signals only on a real change, so a load that replaces a running one leaves the flag true and
// emits nothing here.
void WorkspaceDeviceModel::setCatalogLoading(bool loading) {
    if (isLoadingCatalog_ == loading)
        return;
    isLoadingCatalog_ = loading;
    Q_EMIT catalogChanged();
    notify();
}

// Device and composition loads share one ID, one stop source and one loading flag, so starting
// either kind replaces whichever is pending or running.
void WorkspaceDeviceModel::startCatalogLoad(bool debounced,
                                            std::function<void(const std::string&)> run) {
    // This only asks the earlier load to stop. It may still deliver a result, which is why
    // completions compare the load ID as well.
    if (catalogTask_)
        catalogTask_->request_stop();
    const std::string id = support::makeLowercaseUUIDString();
    catalogLoadID_ = id;
    auto task = std::make_shared<std::stop_source>();
    catalogTask_ = task;
    setCatalogLoading(true);
    QPointer<WorkspaceDeviceModel> self(this);
    // The closure keeps its own share of the stop source, because by the time the timer fires
    // catalogTask_ may belong to a newer load or be empty.
    auto start = [self, id, task, run = std::move(run)] {
        if (!self)
            return;
        // With two debounced calls inside the delay, the first timer finds its stop requested and
        // never calls run; its old ID makes finishCatalogLoad a no-op, and only the second call
        // loads.
        if (task->stop_requested()) {
            self->finishCatalogLoad(id);
            return;
        }
        run(id);
    };
    // Even without debouncing, run starts from the event loop after the caller has returned.
    if (debounced)
        QTimer::singleShot(kCatalogDebounceMilliseconds, this, std::move(start));
    else
        QTimer::singleShot(0, this, std::move(start));
}

void WorkspaceDeviceModel::finishCatalogLoad(const std::string& id) {
    // A load that was replaced or cancelled must not clear the state of the one that followed it.
    if (catalogLoadID_ != id)
        return;
    // ID and task are cleared before the signal; otherwise a slot starting another load from
    // catalogChanged would have its new ones wiped.
    catalogLoadID_.reset();
    catalogTask_.reset();
    setCatalogLoading(false);
}

void WorkspaceDeviceModel::loadCatalog(const std::optional<std::string>& query,
                                       const std::optional<std::string>& family, bool debounced) {
    catalog::ListDeviceResourcesRequest request{query, family, 100, shownLibraryDeviceTexts};
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    startCatalogLoad(debounced, [this, request, useCases](const std::string& id) {
        auto result = std::make_shared<catalog::ListDeviceResourcesResult>();
        // run is reached only if this load was not stopped, so catalogTask_ still holds its own
        // stop source here.
        const std::stop_token stop = catalogTask_ ? catalogTask_->get_token() : std::stop_token{};
        QPointer<WorkspaceDeviceModel> self(this);
        support::runInBackground(
            this, work_.wrap([useCases, request, result, stop] {
                *result = useCases->listDevices.execute(request, stop);
            }),
            [self, id, result, stop](support::Outcome<void> outcome) {
                if (!self)
                    return;
                // The outcome of a replaced load is dropped, its failure included. A failure of
                // the current load is presented and the earlier lists stay.
                if (self->catalogLoadID_ == id) {
                    if (!outcome.succeeded()) {
                        self->present(outcome.failure());
                    } else if (!stop.stop_requested()) {
                        self->resources_ = result->resources;
                        self->catalogFamilies_ = result->availableFamilies;
                        // Warnings and counts are shared with loadCompositions, so they describe
                        // whichever list was stored last.
                        self->catalogWarnings_ = result->warnings;
                        self->matchingResourceCount_ = result->matchingResourceCount;
                        self->omittedWarningCount_ = result->omittedWarningCount;
                        // The loading flag is still true during this signal; finishCatalogLoad
                        // below clears it and emits again.
                        Q_EMIT self->catalogChanged();
                        self->notify();
                    }
                }
                self->finishCatalogLoad(id);
            });
    });
}

void WorkspaceDeviceModel::loadCompositions(const std::optional<std::string>& query,
                                            bool debounced) {
    catalog::ListDeviceSceneResourcesRequest request{
        query, catalog::DeviceSceneResourceKind::composition, 100, shownLibraryCompositionTexts,
        shownPlacedDeviceTexts};
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    startCatalogLoad(debounced, [this, request, useCases](const std::string& id) {
        // The worker fills this shared result and the completion reads it, so it lives until both
        // closures are gone.
        auto result = std::make_shared<catalog::ListDeviceSceneResourcesResult>();
        const std::stop_token stop = catalogTask_ ? catalogTask_->get_token() : std::stop_token{};
        QPointer<WorkspaceDeviceModel> self(this);
        support::runInBackground(
            this, work_.wrap([useCases, request, result, stop] {
                *result = useCases->listSceneResources.execute(request, stop);
            }),
            [self, id, result, stop](support::Outcome<void> outcome) {
                if (!self)
                    return;
                if (self->catalogLoadID_ == id) {
                    if (!outcome.succeeded()) {
                        self->present(outcome.failure());
                    } else if (!stop.stop_requested()) {
                        // Device resources and families are left as the last device load stored
                        // them.
                        self->compositionResources_ = result->resources;
                        self->catalogWarnings_ = result->warnings;
                        self->matchingResourceCount_ = result->matchingResourceCount;
                        self->omittedWarningCount_ = result->omittedWarningCount;
                        Q_EMIT self->catalogChanged();
                        self->notify();
                    }
                }
                // Reached after success, failure or a stop alike, since otherwise the loading flag
                // would stay set.
                self->finishCatalogLoad(id);
            });
    });
}

void WorkspaceDeviceModel::cancelCatalogLoading() {
    if (catalogTask_)
        catalogTask_->request_stop();
    catalogTask_.reset();
    // Without a current ID, a completion still on its way fails its check, so the lists keep their
    // contents.
    catalogLoadID_.reset();
    setCatalogLoading(false);
}

}  // namespace mirel::workspace
