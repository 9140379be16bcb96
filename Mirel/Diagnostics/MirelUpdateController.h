#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace mirel::account {
class HTTPTransporting;
}

namespace mirel::diagnostics {

// A release the feed announces.
struct AvailableUpdate {
    std::string version;         // compared and remembered, e.g. "1.4.0"
    std::string displayVersion;  // shown, e.g. "1.4"
    friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

// What one check found. A check that could not reach or trust the feed is `failed`, never
// reported as up to date.
struct UpdateCheckResult {
    enum class Status { upToDate, available, failed };
    Status status = Status::upToDate;
    std::optional<AvailableUpdate> update;  // when available
    friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};

// A system notification about an update ("update-available-<version>", destination updates).
struct UpdateNotificationRequest {
    std::string notificationID;
    std::string title;
    std::string body;
};

class UpdateNotificationScheduling {
public:
    virtual ~UpdateNotificationScheduling() = default;
    virtual bool schedule(const UpdateNotificationRequest& request) = 0;  // false: not posted
};

// Where the signed feed lives and the key it is signed with (Ed25519, 32 raw bytes).
struct UpdateFeedSettings {
    std::string feedURL;  // the feed's JSON; its detached signature is at feedURL + ".sig"
    std::string publicKey;
    // From MIREL_UPDATE_FEED_URL and MIREL_UPDATE_PUBLIC_KEY (base64) in the environment or the
    // build; none when either is missing (no update checks then).
    static std::optional<UpdateFeedSettings> fromBuildSettings();
};

// Checks the signed release feed and tells the person of a newer version once per version;
// installing stays with the system's package tools. The feed is trusted only when its
// Ed25519 signature verifies with the built-in public key.
class MirelUpdateController {
public:
    static constexpr const char* kStateFileName = "LastUpdateVersionNotified.v1.json";
    // How often a background check runs while the application is open.
    static constexpr std::chrono::hours kBackgroundCheckInterval{24};

    MirelUpdateController(std::optional<UpdateFeedSettings> settings,
                          std::shared_ptr<account::HTTPTransporting> transport,
                          std::string currentVersion, std::filesystem::path stateFolder,
                          std::function<bool()> interfaceIsEnglish);

    void setNotifications(std::shared_ptr<UpdateNotificationScheduling> notifications);
    bool canCheckForUpdates() const { return settings_.has_value(); }

    // One check (blocking, a worker). A newer verified version is returned; a background check
    // also posts the notification unless that version was notified before.
    std::optional<AvailableUpdate> checkForUpdates(bool userInitiated, std::stop_token stop);
    // A check the person started (blocking, a worker): posts no notification and tells a failed
    // check from an up-to-date one, so the answer shown to the person is true.
    UpdateCheckResult checkForUpdatesInteractively(std::stop_token stop);

    // Ed25519 over the exact feed bytes; false for any malformed input.
    static bool verifySignature(const std::string& feed, const std::string& signature,
                                const std::string& publicKey);
    // Dotted numeric comparison ("1.10" > "1.9"); -1, 0 or 1.
    static int compareVersions(const std::string& lhs, const std::string& rhs);

    std::optional<std::string> lastNotifiedVersion() const;

private:
    UpdateCheckResult check(bool userInitiated, std::stop_token stop);
    void notify(const AvailableUpdate& update);

    std::optional<UpdateFeedSettings> settings_;
    std::shared_ptr<account::HTTPTransporting> transport_;
    std::string currentVersion_;
    std::filesystem::path stateFile_;
    std::function<bool()> interfaceIsEnglish_;
    std::shared_ptr<UpdateNotificationScheduling> notifications_;
    std::mutex mutex_;
    bool userInitiatedCheckInProgress_ = false;
};

}  // namespace mirel::diagnostics
