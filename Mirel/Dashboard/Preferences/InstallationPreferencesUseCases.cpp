/*
 * Puts a fixed sequence around each store call: the update and replace paths check the request
 * before anything else, a stop is honoured before the store is reached, and the returned snapshot
 * is validated before a caller sees it. Every body runs inside one wrapper that converts whatever
 * escapes it into an InstallationPreferencesFailure. The use cases hold just a pointer to a store
 * they do not own, so the store must outlive them.
 */
#include "Mirel/Dashboard/Preferences/InstallationPreferencesUseCases.h"

#include "Mirel/Dashboard/Preferences/InstallationPreferencesContract.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::dashboard {

namespace {

using PreferencesFailureCode = InstallationPreferencesFailure::Code;

template <typename Body>
auto mappedToUseCaseFailures(Body&& body) {
    try {
        return body();
    } catch (const InstallationPreferencesFailure&) {
        // A failure that already has its code keeps it; without this handler the last one would
        // turn it into storeUnavailable.
        throw;
    } catch (const support::OperationCancelled&) {
        throw InstallationPreferencesFailure(PreferencesFailureCode::cancelled, "设置操作已取消。",
                                             true, true, std::nullopt, "需要时重新操作。");
    } catch (...) {
        throw InstallationPreferencesFailure(PreferencesFailureCode::storeUnavailable,
                                             "Mirel 无法访问本机设置。", true, true, std::nullopt,
                                             "检查磁盘空间和文件权限后重试。");
    }
}

}  // namespace

LoadInstallationPreferencesResult LoadInstallationPreferencesUseCase::execute(
    const LoadInstallationPreferencesRequest&, std::stop_token stop) const {
    return mappedToUseCaseFailures([&] {
        support::throwIfCancelled(stop);
        InstallationPreferencesSnapshot snapshot = store_->load(stop);
        InstallationPreferencesContract::validate(snapshot);
        // A stop that arrives while the store is loading discards the snapshot instead of
        // returning it.
        support::throwIfCancelled(stop);
        return LoadInstallationPreferencesResult{std::move(snapshot)};
    });
}

UpdateInstallationPreferencesResult UpdateInstallationPreferencesUseCase::execute(
    const UpdateInstallationPreferencesRequest& request, std::stop_token stop) const {
    return mappedToUseCaseFailures([&] {
        InstallationPreferencesContract::validateExpectedRevision(request.expectedRevision);
        InstallationPreferencesContract::validateRequestID(request.requestID);
        support::throwIfCancelled(stop);
        // No stop check follows the swap: it may already have committed, and reporting "cancelled"
        // then would hide a stored change from the caller.
        UpdateInstallationPreferencesResult result = store_->compareAndSwap(request, stop);
        InstallationPreferencesContract::validate(result.snapshot);
        return result;
    });
}

ReplaceInstallationKeyboardShortcutsResult ReplaceInstallationKeyboardShortcutsUseCase::execute(
    const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) const {
    return mappedToUseCaseFailures([&] {
        InstallationPreferencesContract::validateExpectedRevision(request.expectedRevision);
        InstallationPreferencesContract::validateRequestID(request.requestID);
        // Refuses a bad override map before the store is called, so nothing of it can be
        // committed.
        MirelCommandCatalog::validate(request.shortcuts);
        support::throwIfCancelled(stop);
        ReplaceInstallationKeyboardShortcutsResult result =
            store_->compareAndSwapKeyboardShortcuts(request, stop);
        InstallationPreferencesContract::validate(result.snapshot);
        return result;
    });
}

}  // namespace mirel::dashboard
