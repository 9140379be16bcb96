/*
 * Translates between the account model and the dashboard's account interface. Most queries read
 * the model directly, while changes go through a stored snapshot: the model's single changed
 * signal leads to modelChanged, which compares a fresh snapshot with the last one and emits only
 * the matching dashboard signals. The unread count comes from a separate source with its own
 * cached value. Resource queries consult the catalog through the resource access controller, and
 * progress comes from the model.
 */
#include "Mirel/App/Windows/DashboardAccountModelAdapter.h"

#include <QString>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Downloads/InstallationResourceAccessController.h"

namespace mirel::app {

namespace {

using ModelPresentation = account::DashboardAccountPresentation;

// The two enums are mapped case by case, so their numeric values need not agree. No sheet stays no
// sheet, and a value outside the listed cases also counts as none.
std::optional<DashboardAccountPresentation> toDashboard(std::optional<ModelPresentation> sheet) {
    if (!sheet) {
        return std::nullopt;
    }
    switch (*sheet) {
        case ModelPresentation::login:
            return DashboardAccountPresentation::login;
        case ModelPresentation::account:
            return DashboardAccountPresentation::account;
        case ModelPresentation::projectAction:
            return DashboardAccountPresentation::projectAction;
    }
    return std::nullopt;
}

// The inverse of toDashboard for a sheet that is present. A value outside the listed cases becomes
// login, since this function has no way to answer none.
ModelPresentation toModel(DashboardAccountPresentation sheet) {
    switch (sheet) {
        case DashboardAccountPresentation::login:
            return ModelPresentation::login;
        case DashboardAccountPresentation::account:
            return ModelPresentation::account;
        case DashboardAccountPresentation::projectAction:
            return ModelPresentation::projectAction;
    }
    return ModelPresentation::login;
}

std::string trimmed(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text).trimmed().toStdString() : std::string();
}

}  // namespace

DashboardAccountModelAdapter::DashboardAccountModelAdapter(account::DashboardAccountModel& model,
                                                           Configuration configuration,
                                                           QObject* parent)
    : DashboardAccountGate(parent), model_(model), configuration_(std::move(configuration)) {
    // The first snapshot is the baseline: what the model already holds at construction is not
    // announced, only later differences.
    observed_ = observe();
    connect(&model_, &account::DashboardAccountModel::changed, this,
            &DashboardAccountModelAdapter::modelChanged);
}

DashboardAccountModelAdapter::~DashboardAccountModelAdapter() = default;

// Collects everything whose change must reach the dashboard. A new value that should raise a
// signal needs a field in Observed, filled here and compared in modelChanged; otherwise the early
// return there swallows its change.
DashboardAccountModelAdapter::Observed DashboardAccountModelAdapter::observe() const {
    Observed observed;
    observed.authenticated = model_.isAuthenticated();
    observed.sheet = presentedSheet();
    observed.displayName = displayName();
    observed.offline = model_.isOffline();
    observed.sessionEnded = model_.sessionEndedByService();
    observed.avatarRevision = model_.avatarRevision();
    observed.catalogRevision = model_.resourceCatalogRevision();
    for (const auto& [code, report] : model_.resourceInstallationProgress()) {
        observed.progress[code] = {report.receivedByteCount, report.totalByteCount};
    }
    return observed;
}

int DashboardAccountModelAdapter::unreadMessageCount() const {
    return unreadCount_;
}

// Replacing the source asks it at once, so the badge is right without a separate announcement. An
// empty function brings the count back to 0.
void DashboardAccountModelAdapter::setUnreadMessageCountSource(std::function<int()> source) {
    unreadSource_ = std::move(source);
    unreadMessageCountChanged();
}

void DashboardAccountModelAdapter::unreadMessageCountChanged() {
    const int count = unreadSource_ ? unreadSource_() : 0;
    // The count is not part of the snapshot, so it is compared here: going from 3 to 3 is silent,
    // from 3 to 4 emits profileChanged.
    if (count != unreadCount_) {
        unreadCount_ = count;
        Q_EMIT profileChanged();
    }
}

void DashboardAccountModelAdapter::modelChanged() {
    const Observed now = observe();
    if (now == observed_) {
        return;
    }
    // The new snapshot is stored before any signal goes out, so a slot that changes the model and
    // comes back in here is compared with this state and not with the old one.
    const Observed before = std::exchange(observed_, now);
    if (now.authenticated != before.authenticated) {
        Q_EMIT authenticationChanged();
    }
    if (now.displayName != before.displayName || now.avatarRevision != before.avatarRevision ||
        now.offline != before.offline) {
        Q_EMIT profileChanged();
    }
    // A sign-in or sign-out also refreshes the resources. Signing in from the login sheet, with a
    // name arriving, emits authenticationChanged, profileChanged, resourcesChanged and then
    // presentedSheetChanged; a download moving from 10 to 20 bytes emits resourcesChanged alone.
    if (now.catalogRevision != before.catalogRevision || now.progress != before.progress ||
        now.authenticated != before.authenticated) {
        Q_EMIT resourcesChanged();
    }
    if (now.sessionEnded != before.sessionEnded) {
        Q_EMIT sessionEndedByServiceChanged();
    }
    // Last, so that a sheet change is handled with the sign-in state already announced.
    if (now.sheet != before.sheet) {
        Q_EMIT presentedSheetChanged();
    }
}

bool DashboardAccountModelAdapter::isAuthenticated() const {
    return model_.isAuthenticated();
}

bool DashboardAccountModelAdapter::isOffline() const {
    return model_.isOffline();
}

bool DashboardAccountModelAdapter::requiresSignInForProjectActions() const {
    return configuration_.serviceConfigured;
}

std::optional<DashboardAccountPresentation> DashboardAccountModelAdapter::presentedSheet() const {
    return toDashboard(model_.presentedSheet());
}

void DashboardAccountModelAdapter::setPresentedSheet(
    std::optional<DashboardAccountPresentation> sheet) {
    // Clearing a presented sheet while signed out goes through dismissPresentation instead of just
    // setting none. Signed in, or with nothing presented, the value is passed on as it is.
    if (!sheet && !model_.isAuthenticated() && model_.presentedSheet()) {
        model_.dismissPresentation();
        return;
    }
    model_.setPresentedSheet(sheet ? std::optional<ModelPresentation>(toModel(*sheet))
                                   : std::nullopt);
}

void DashboardAccountModelAdapter::setPresentationAfterLogin(
    DashboardAccountPresentation presentation) {
    model_.setPresentationAfterLogin(toModel(presentation));
}

std::string DashboardAccountModelAdapter::displayName() const {
    const std::optional<account::AccountUser>& user = model_.session().user;
    if (!user) {
        return {};
    }
    std::string name = trimmed(user->displayName);
    // A name of only spaces trims to empty and gives way to the account number: "  " with " 1042 "
    // shows "1042".
    return name.empty() ? trimmed(user->accountNumber) : name;
}

std::string DashboardAccountModelAdapter::avatarName() const {
    const std::optional<account::AccountUser>& user = model_.session().user;
    return user ? user->resolvedDisplayName() : std::string();
}

std::optional<QImage> DashboardAccountModelAdapter::avatarImage() const {
    // An image the model still holds is withheld while signed out, so the signed-out state never
    // shows an account's picture.
    const QImage& image = model_.avatarImage();
    if (image.isNull() || !model_.isAuthenticated()) {
        return std::nullopt;
    }
    return image;
}

bool DashboardAccountModelAdapter::sessionEndedByService() const {
    return model_.sessionEndedByService();
}

void DashboardAccountModelAdapter::acknowledgeSessionEnded() {
    model_.acknowledgeSessionEnded();
}

void DashboardAccountModelAdapter::logout() {
    model_.logout();
}

// The catalog is looked up by code and kind together. Without a controller nothing is
// downloadable, which the install methods rely on.
bool DashboardAccountModelAdapter::isDownloadable(const std::string& resourceCode,
                                                  scene::ResourceAccessKind kind) const {
    return configuration_.resourceAccess &&
           configuration_.resourceAccess->catalogItem(resourceCode, kind).has_value();
}

bool DashboardAccountModelAdapter::isResourceInstalled(const std::string& resourceCode,
                                                       scene::ResourceAccessKind kind) const {
    if (!isDownloadable(resourceCode, kind)) {
        return true;
    }
    // The controller needs no null check here: isDownloadable returned true, and that requires
    // one.
    return configuration_.resourceAccess->isResourceInstalled(resourceCode, kind);
}

std::optional<std::int64_t> DashboardAccountModelAdapter::downloadByteCount(
    const std::string& resourceCode, scene::ResourceAccessKind kind) const {
    if (!configuration_.resourceAccess) {
        return std::nullopt;
    }
    const auto item = configuration_.resourceAccess->catalogItem(resourceCode, kind);
    if (!item) {
        return std::nullopt;
    }
    // The download size is preferred; byteCount stands in when the catalog item has none.
    return item->downloadByteCount ? item->downloadByteCount : item->byteCount;
}

// Looks up by code alone, without the kind. No entry means no installation is being reported,
// which is also how isInstallingResource decides.
std::optional<dashboard::ResourceInstallationProgress>
DashboardAccountModelAdapter::installationProgress(const std::string& resourceCode) const {
    const auto& progress = model_.resourceInstallationProgress();
    const auto entry = progress.find(resourceCode);
    if (entry == progress.end()) {
        return std::nullopt;
    }
    return dashboard::ResourceInstallationProgress{
        entry->second.resourceCode, entry->second.receivedByteCount, entry->second.totalByteCount};
}

bool DashboardAccountModelAdapter::isInstallingResource(const std::string& resourceCode) const {
    return model_.resourceInstallationProgress().contains(resourceCode);
}

void DashboardAccountModelAdapter::installResource(const std::string& resourceCode,
                                                   scene::ResourceAccessKind kind,
                                                   scene::ResourceAccessOperation operation,
                                                   std::function<void(std::exception_ptr)> done) {
    // Shipped resources and everything in a build without a service need no download.
    if (!isDownloadable(resourceCode, kind)) {
        // Here done runs before installResource returns, so callers must be ready for their
        // callback during the call. A null exception pointer means success.
        done(nullptr);
        return;
    }
    // The dashboard shows a failure in its own alert.
    model_.installResource(
        resourceCode, kind, operation,
        [done = std::move(done)](support::Outcome<scene::ResourceInstallationResult> outcome) {
            // Passes on only the failure; the installation result itself is dropped.
            done(outcome.failure());
        });
}

}  // namespace mirel::app
