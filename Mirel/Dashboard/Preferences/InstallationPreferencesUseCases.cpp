#include "Mirel/Dashboard/Preferences/InstallationPreferencesUseCases.h"

#include "Mirel/Dashboard/Preferences/InstallationPreferencesContract.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::dashboard {

namespace {

using Code = InstallationPreferencesFailure::Code;

struct Cancelled {};

void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw Cancelled{};
    }
}

void checkExpectedRevision(std::int64_t revision) {
    if (revision < 0) {
        throw InstallationPreferencesFailure::validation(Code::invalidArgument,
                                                         "设置版本无效，请重新加载设置。");
    }
}

template <typename Body>
auto mapped(Body&& body) {
    try {
        return body();
    } catch (const InstallationPreferencesFailure&) {
        throw;
    } catch (const Cancelled&) {
        throw InstallationPreferencesFailure(Code::cancelled, "设置操作已取消。", true, true,
                                             std::nullopt, "需要时重新操作。");
    } catch (const support::OperationCancelled&) {
        throw InstallationPreferencesFailure(Code::cancelled, "设置操作已取消。", true, true,
                                             std::nullopt, "需要时重新操作。");
    } catch (...) {
        throw InstallationPreferencesFailure(Code::storeUnavailable, "Mirel 无法访问本机设置。",
                                             true, true, std::nullopt,
                                             "检查磁盘空间和文件权限后重试。");
    }
}

}  // namespace

LoadInstallationPreferencesResult LoadInstallationPreferencesUseCase::execute(
    const LoadInstallationPreferencesRequest&, std::stop_token stop) const {
    return mapped([&] {
        checkCancelled(stop);
        InstallationPreferencesSnapshot snapshot = store_->load(stop);
        InstallationPreferencesContract::validate(snapshot);
        checkCancelled(stop);
        return LoadInstallationPreferencesResult{std::move(snapshot)};
    });
}

UpdateInstallationPreferencesResult UpdateInstallationPreferencesUseCase::execute(
    const UpdateInstallationPreferencesRequest& request, std::stop_token stop) const {
    return mapped([&] {
        checkExpectedRevision(request.expectedRevision);
        InstallationPreferencesContract::validateRequestID(request.requestID);
        checkCancelled(stop);
        UpdateInstallationPreferencesResult result = store_->compareAndSwap(request, stop);
        InstallationPreferencesContract::validate(result.snapshot);
        return result;
    });
}

ReplaceInstallationKeyboardShortcutsResult ReplaceInstallationKeyboardShortcutsUseCase::execute(
    const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) const {
    return mapped([&] {
        checkExpectedRevision(request.expectedRevision);
        InstallationPreferencesContract::validateRequestID(request.requestID);
        MirelCommandCatalog::validate(request.shortcuts);
        checkCancelled(stop);
        ReplaceInstallationKeyboardShortcutsResult result =
            store_->compareAndSwapKeyboardShortcuts(request, stop);
        InstallationPreferencesContract::validate(result.snapshot);
        return result;
    });
}

}  // namespace mirel::dashboard
