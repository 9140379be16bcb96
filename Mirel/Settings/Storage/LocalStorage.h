#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace mirel::settings {

// How much disk the projects and the preview caches take, and the volume holding the library.
// Sizes are allocated sizes (disk blocks), not file lengths.
struct LoadLocalStorageSummaryResult {
    std::int64_t projectsBytes = 0;
    std::int64_t projectCount = 0;
    // Regular files anywhere below the "Assets" folder of the projects.
    std::int64_t sourceAssetCount = 0;
    std::int64_t previewCacheBytes = 0;
    std::int64_t diskCapacityBytes = 0;
    std::int64_t availableDiskBytes = 0;
    std::chrono::system_clock::time_point scannedAt;
    friend bool operator==(const LoadLocalStorageSummaryResult&,
                           const LoadLocalStorageSummaryResult&) = default;
};

struct ClearPreviewCacheResult {
    std::string requestID;
    std::int64_t removedBytes = 0;
    std::int64_t remainingBytes = 0;
    // At least one entry was removed.
    bool changed = false;
    friend bool operator==(const ClearPreviewCacheResult&,
                           const ClearPreviewCacheResult&) = default;
};

// The failure of the local storage feature; its description is its message.
class LocalStorageFailure : public std::exception {
public:
    enum class Code {
        invalidArgument,
        invalidStorageSnapshot,
        localStorageUnavailable,
        previewCacheUnavailable,
        cancelled,
    };
    Code code;
    std::string message;
    bool retryable = true;
    bool projectUnchanged = true;
    // The preview caches are known to be as they were before the failed operation.
    bool previewCacheUnchanged = true;
    std::optional<std::string> suggestedAction;

    LocalStorageFailure(Code code, std::string message, bool previewCacheUnchanged,
                        std::optional<std::string> suggestedAction);
    const char* what() const noexcept override { return message.c_str(); }

    static LocalStorageFailure invalidRequestID();
    static LocalStorageFailure invalidSummary();
    static LocalStorageFailure scanCancelled();
    static LocalStorageFailure scanUnavailable();
    static LocalStorageFailure clearingCancelled();
    static LocalStorageFailure clearingUnavailable(bool previewCacheUnchanged);
    static LocalStorageFailure clearingUnconfirmed();
};

std::string_view toString(LocalStorageFailure::Code code);

// The file system's two capabilities. Blocking, made off the main thread; failures are
// LocalStorageFailure, or support::OperationCancelled for a bare cancellation.
class LocalStorageSummaryLoading {
public:
    virtual ~LocalStorageSummaryLoading() = default;
    virtual LoadLocalStorageSummaryResult loadLocalStorageSummary(std::stop_token stop) = 0;
};
class PreviewCacheClearing {
public:
    virtual ~PreviewCacheClearing() = default;
    virtual ClearPreviewCacheResult clearPreviewCache(const std::string& requestID,
                                                      std::stop_token stop) = 0;
};

namespace LocalStorageContract {
// 8 to 96 bytes of ASCII letters, digits and "._:-".
void validateRequestID(std::string_view requestID);
// No negative figure, and the available space within the capacity.
void validate(const LoadLocalStorageSummaryResult& summary);
}  // namespace LocalStorageContract

class LoadLocalStorageSummaryUseCase {
public:
    explicit LoadLocalStorageSummaryUseCase(LocalStorageSummaryLoading& loader)
        : loader_(&loader) {}
    LoadLocalStorageSummaryResult execute(std::stop_token stop = {}) const;

private:
    LocalStorageSummaryLoading* loader_;
};

class ClearPreviewCacheUseCase {
public:
    explicit ClearPreviewCacheUseCase(PreviewCacheClearing& clearer) : clearer_(&clearer) {}
    // No cancellation is looked for once the clearer has returned.
    ClearPreviewCacheResult execute(const std::string& requestID, std::stop_token stop = {}) const;

private:
    PreviewCacheClearing* clearer_;
};

}  // namespace mirel::settings
