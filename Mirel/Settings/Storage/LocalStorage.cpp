/*
 * Turns whatever goes wrong while measuring storage or clearing preview caches into a
 * LocalStorageFailure. Each use case checks for cancellation, calls its capability, and maps
 * exceptions by type before checking the figures it got back. Fixed factories build the failures,
 * so codes, messages and the previewCacheUnchanged flag stay consistent. LocalStorageContract
 * holds the checks on identifiers and summaries that the use cases share.
 */
#include "Mirel/Settings/Storage/LocalStorage.h"

#include <array>
#include <cmath>

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::settings {

namespace {

using StorageFailureCode = LocalStorageFailure::Code;

// Indexed by the enumerator's value, so the order must match LocalStorageFailure::Code: cancelled
// has value 4 and finds the fifth text.
constexpr std::array<std::string_view, 5> kStorageFailureCodeTexts = {
    "invalid_argument", "invalid_storage_snapshot", "local_storage_unavailable",
    "preview_cache_unavailable", "cancelled"};

}  // namespace

// retryable and projectUnchanged are not parameters; they keep their default of true in each
// failure built here.
LocalStorageFailure::LocalStorageFailure(Code code, std::string message, bool previewCacheUnchanged,
                                         std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      previewCacheUnchanged(previewCacheUnchanged),
      suggestedAction(std::move(suggestedAction)) {}

LocalStorageFailure LocalStorageFailure::invalidRequestID() {
    return {StorageFailureCode::invalidArgument, "缓存清理请求标识无效。", true,
            "使用 8–96 个 ASCII 字母、数字或 ._:- 组成请求标识。"};
}
LocalStorageFailure LocalStorageFailure::invalidSummary() {
    return {StorageFailureCode::invalidStorageSnapshot, "Mirel 收到无效的本地存储统计。", true,
            "重新扫描本地存储。"};
}
LocalStorageFailure LocalStorageFailure::scanCancelled() {
    return {StorageFailureCode::cancelled, "本地存储扫描已取消。", true, "需要时重新扫描。"};
}
LocalStorageFailure LocalStorageFailure::scanUnavailable() {
    return {StorageFailureCode::localStorageUnavailable, "Mirel 无法读取本地存储统计。", true,
            "检查项目文件夹权限和磁盘状态后重试。"};
}
LocalStorageFailure LocalStorageFailure::clearingCancelled() {
    return {StorageFailureCode::cancelled, "预览缓存清理已取消。", true, "需要时重新清理。"};
}
LocalStorageFailure LocalStorageFailure::clearingUnavailable(bool previewCacheUnchanged) {
    return {StorageFailureCode::previewCacheUnavailable, "Mirel 无法完成预览缓存清理。",
            previewCacheUnchanged, "重新扫描缓存状态后再重试。"};
}
LocalStorageFailure LocalStorageFailure::clearingUnconfirmed() {
    return {StorageFailureCode::invalidStorageSnapshot, "Mirel 无法确认预览缓存清理结果。", false,
            "重新扫描本地存储后再决定是否重试。"};
}

std::string_view toString(LocalStorageFailure::Code code) {
    return kStorageFailureCodeTexts[static_cast<std::size_t>(code)];
}

namespace LocalStorageContract {

// One bad byte makes the whole identifier invalid. "clear-01" passes with 8 bytes, while "clear
// 01" fails on the space and an empty string on its length.
void validateRequestID(std::string_view requestID) {
    bool valid = requestID.size() >= 8 && requestID.size() <= 96;
    for (const char byte : requestID) {
        valid = valid && ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z') || byte == '.' || byte == '_' ||
                          byte == ':' || byte == '-');
    }
    if (!valid) {
        throw LocalStorageFailure::invalidRequestID();
    }
}

void validate(const LoadLocalStorageSummaryResult& summary) {
    // Available space may equal the capacity but not exceed it.
    if (summary.projectsBytes < 0 || summary.projectCount < 0 || summary.sourceAssetCount < 0 ||
        summary.previewCacheBytes < 0 || summary.diskCapacityBytes < 0 ||
        summary.diskCapacityBytes < summary.availableDiskBytes) {
        throw LocalStorageFailure::invalidSummary();
    }
}

}  // namespace LocalStorageContract

LoadLocalStorageSummaryResult LoadLocalStorageSummaryUseCase::execute(std::stop_token stop) const {
    try {
        support::throwIfCancelled(stop);
        LoadLocalStorageSummaryResult summary = loader_->loadLocalStorageSummary(stop);
        LocalStorageContract::validate(summary);
        // A stop requested during the scan drops a finished summary instead of returning it.
        support::throwIfCancelled(stop);
        return summary;
    } catch (const LocalStorageFailure&) {
        // Must come before the catch-all, which would replace a precise failure, such as the one
        // from validate(), with scanUnavailable().
        throw;
    } catch (const support::OperationCancelled&) {
        throw LocalStorageFailure::scanCancelled();
    } catch (...) {
        throw LocalStorageFailure::scanUnavailable();
    }
}

ClearPreviewCacheResult ClearPreviewCacheUseCase::execute(const std::string& requestID,
                                                          std::stop_token stop) const {
    // Runs before the clearer is called, so a malformed identifier removes nothing.
    LocalStorageContract::validateRequestID(requestID);
    ClearPreviewCacheResult result;
    try {
        support::throwIfCancelled(stop);
        result = clearer_->clearPreviewCache(requestID, stop);
    } catch (const LocalStorageFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        // This failure reports the caches as unchanged, so a clearer must not end with a bare
        // OperationCancelled once it has removed something.
        throw LocalStorageFailure::clearingCancelled();
    } catch (...) {
        // An unknown error may come after some entries were removed, hence false.
        throw LocalStorageFailure::clearingUnavailable(false);
    }
    LocalStorageContract::validateRequestID(result.requestID);
    // 4096 removed bytes with changed false contradict each other and are refused; 0 bytes with
    // changed true is accepted. The identifier must be the one sent, which ties the result to this
    // request.
    if (result.removedBytes < 0 || result.remainingBytes < 0 ||
        (result.removedBytes != 0 && !result.changed) || result.requestID != requestID) {
        throw LocalStorageFailure::clearingUnconfirmed();
    }
    return result;
}

}  // namespace mirel::settings
