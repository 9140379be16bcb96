#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Account/Service/MirelServiceConfiguration.h"

namespace mirel::account {
class HTTPTransporting;
}

namespace mirel::diagnostics {

// Whether the person agreed that crash reports leave the machine (the settings record it).
class CrashReportConsentProviding {
public:
    virtual ~CrashReportConsentProviding() = default;
    virtual bool allowsCrashReportUpload() const = 0;
};

struct DiscoveredCrashReport {
    std::string identifier;  // the file name, the key it is remembered under once accepted
    std::filesystem::path file;
    friend bool operator==(const DiscoveredCrashReport&, const DiscoveredCrashReport&) = default;
};

// Sends this application's crash reports to the web service, each once: the newest ten not yet
// accepted per pass, a second pass 30 seconds later when work is left, silently. Nothing is
// read or sent unless the consent the settings record allows it, and nothing without a service.
class CrashReportUploader {
public:
    static constexpr const char* kStateFileName = "CrashReportUploads.v2.json";
    static constexpr std::size_t kRememberedLimit = 500;
    static constexpr std::size_t kReportsPerPass = 10;

    CrashReportUploader(std::optional<account::MirelServiceConfiguration> configuration,
                        std::shared_ptr<account::HTTPTransporting> transport,
                        std::filesystem::path reportFolder, std::filesystem::path stateFolder,
                        std::shared_ptr<const CrashReportConsentProviding> consent);

    // One pass (blocking; a worker thread); answers whether another pass is wanted.
    // CrashReportUploadTask runs the passes of one application run.
    bool uploadPendingReports(std::stop_token stop);
    std::vector<DiscoveredCrashReport> discoverReports(
        const std::set<std::string>& excluding) const;
    bool upload(const DiscoveredCrashReport& report, std::stop_token stop) const;
    std::vector<std::string> rememberedReports() const;
    void rememberUploaded(const std::string& identifier);

private:
    std::optional<account::MirelServiceConfiguration> configuration_;
    std::shared_ptr<account::HTTPTransporting> transport_;
    std::filesystem::path reportFolder_;
    std::filesystem::path stateFile_;
    std::shared_ptr<const CrashReportConsentProviding> consent_;
};

}  // namespace mirel::diagnostics
