/*
 * Finds crash reports on disk, posts them to the web service and keeps a list of the names it
 * accepted. A pass starts in uploadPendingReports(), which checks consent, reads the remembered
 * names, has discoverReports() list the rest newest first and hands them one at a time to
 * upload(). A name is remembered only after upload() answers true, so a report that failed can be
 * offered again. The list is a JSON array in the state file, read anew at each use and held in no
 * member.
 */
#include "Mirel/Diagnostics/CrashReportUploader.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::diagnostics {

namespace fs = std::filesystem;

namespace {

// 8,388,608 bytes; a report of exactly this size still passes.
constexpr std::uintmax_t kMaximumReportBytes = 8u << 20;

std::string lowercase(std::string text) {
    for (char& character : text) {
        // The cast to unsigned char comes first because tolower() is undefined for negative
        // values, which a plain char can hold for bytes above 127.
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

}  // namespace

CrashReportUploader::CrashReportUploader(
    std::optional<account::MirelServiceConfiguration> configuration,
    std::shared_ptr<account::HTTPTransporting> transport, fs::path reportFolder,
    fs::path stateFolder, std::shared_ptr<const CrashReportConsentProviding> consent)
    : configuration_(std::move(configuration)),
      transport_(std::move(transport)),
      reportFolder_(std::move(reportFolder)),
      stateFile_(std::move(stateFolder) / kStateFileName),
      consent_(std::move(consent)) {}

bool CrashReportUploader::uploadPendingReports(std::stop_token stop) {
    // A missing consent object counts as a refusal. Consent is asked here once per pass and not in
    // discoverReports() or upload(), so a caller using those directly must ask first.
    if (!consent_ || !consent_->allowsCrashReportUpload() || !configuration_) {
        return false;
    }
    const std::vector<std::string> remembered = rememberedReports();
    const std::vector<DiscoveredCrashReport> reports =
        discoverReports(std::set<std::string>(remembered.begin(), remembered.end()));
    bool failed = false;
    // Reports that failed count towards the ten too. With 12 pending, the ten newest are tried and
    // the answer is true because two are left over.
    for (std::size_t index = 0; index < std::min(reports.size(), kReportsPerPass); ++index) {
        if (stop.stop_requested()) {
            // Reports are still waiting at this point, so the answer is that more work is wanted;
            // those already accepted in this pass have been remembered.
            return true;
        }
        if (upload(reports[index], stop)) {
            // Saved after each report rather than at the end of the pass, so stopping halfway does
            // not lose the ones already accepted.
            rememberUploaded(reports[index].identifier);
        } else {
            failed = true;
        }
    }
    return failed || reports.size() > kReportsPerPass;
}

std::vector<DiscoveredCrashReport> CrashReportUploader::discoverReports(
    const std::set<std::string>& excluding) const {
    // The modification time is needed for sorting only and is dropped from the result.
    struct Candidate {
        DiscoveredCrashReport report;
        fs::file_time_type modified;
    };
    std::vector<Candidate> candidates;
    for (const fs::path& folder : {reportFolder_, reportFolder_ / "Retired"}) {
        // With an error code, a folder that is absent or cannot be opened gives an empty iteration
        // instead of an exception, so "Retired" need not exist.
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.front() == '.') {
                continue;
            }
            std::error_code entryError;
            // is_regular_file() follows symbolic links, so links have to be ruled out separately.
            const bool regular = entry.is_regular_file(entryError) && !entry.is_symlink(entryError);
            const fs::file_time_type modified = entry.last_write_time(entryError);
            if (entryError || !regular || lowercase(entry.path().extension().string()) != ".ips" ||
                !entry.path().stem().string().starts_with("Mirel-")) {
                continue;
            }
            candidates.push_back({{name, entry.path()}, modified});
        }
    }
    // Newest first, so the per-pass limit favours recent crashes. Equal times keep the order
    // found, the main folder before "Retired".
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& lhs, const Candidate& rhs) { return lhs.modified > rhs.modified; });
    std::vector<DiscoveredCrashReport> reports;
    std::set<std::string> taken;
    for (const Candidate& candidate : candidates) {
        // The file name is the identity, so when both folders hold the same name the newer copy is
        // taken and the other is dropped.
        if (excluding.count(candidate.report.identifier) > 0 ||
            !taken.insert(candidate.report.identifier).second) {
            continue;
        }
        reports.push_back(candidate.report);
    }
    return reports;
}

bool CrashReportUploader::upload(const DiscoveredCrashReport& report, std::stop_token stop) const {
    if (!configuration_ || !transport_) {
        return false;
    }
    try {
        // Our reports are small; one that grew beyond the cap is not ours to send.
        struct stat status {};
        // lstat() does not follow a link, so a path that has become one since discovery is refused
        // here.
        if (::lstat(report.file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::uintmax_t>(status.st_size) > kMaximumReportBytes) {
            return false;
        }
        account::HTTPRequest request;
        request.method = "POST";
        request.url = configuration_->url(configuration_->endpoints().crashReports);
        request.timeoutSeconds = 60;
        request.headers = {{"Accept", "application/json"},
                           {"Content-Type", "application/octet-stream"},
                           {"X-VEXA-Crash-Schema", "2"}};
        for (const auto& header : account::mirelProductHeaders()) {
            request.headers.push_back(header);
        }
        // The body is the report file byte for byte, streamed from disk as it is sent.
        request.bodyFile = report.file.string();
        const account::HTTPResponse response = transport_->send(request, stop);
        if (response.status < 200 || response.status > 299) {
            return false;
        }
        // A 2xx status alone does not count as accepted: the envelope must also carry a success
        // code and an object with a non-empty "eventId" string. Anything less leaves the report
        // unremembered.
        const account::MirelServerEnvelope envelope =
            account::MirelServerEnvelope::decode(response.body);
        if (!envelope.code.isSuccess() || !envelope.data || !envelope.data->object()) {
            return false;
        }
        const scene::JSONValue* event = envelope.data->object()->find("eventId");
        return event != nullptr && event->string() != nullptr && !event->string()->empty();
    } catch (const std::exception&) {
        // An exception counts as a failure of this one report, so the pass goes on to the next.
        return false;
    }
}

std::vector<std::string> CrashReportUploader::rememberedReports() const {
    std::vector<std::string> names;
    try {
        std::ifstream input(stateFile_, std::ios::binary);
        if (!input) {
            return names;
        }
        std::string bytes((std::istreambuf_iterator<char>(input)), {});
        // Kept in a local because the array pointer below refers into it.
        const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(bytes);
        if (const scene::JSONArray* array = value.array()) {
            for (const scene::JSONValue& name : *array) {
                if (name.string() != nullptr) {
                    names.push_back(*name.string());
                }
            }
        }
    } catch (const std::exception&) {
        // Names are dropped as a whole on an error; an unreadable list counts as empty, and
        // reports still on disk are then offered again.
        names.clear();
    }
    return names;
}

void CrashReportUploader::rememberUploaded(const std::string& identifier) {
    std::vector<std::string> names = rememberedReports();
    // Removing the name before appending it keeps the list free of a second copy and moves the
    // name to the newest end.
    names.erase(std::remove(names.begin(), names.end(), identifier), names.end());
    names.push_back(identifier);
    if (names.size() > kRememberedLimit) {
        // The oldest names are at the front, so they go first: 501 names lose exactly one.
        names.erase(names.begin(), names.end() - static_cast<std::ptrdiff_t>(kRememberedLimit));
    }
    scene::JSONArray array;
    for (const std::string& name : names) {
        array.push_back(scene::JSONValue(name));
    }
    try {
        std::error_code error;
        // The error is ignored here because a folder that could not be made shows up as a failed
        // write below.
        fs::create_directories(stateFile_.parent_path(), error);
        support::writeFileAtomically(
            stateFile_, scene::LosslessJSONValueCodec::encode(scene::JSONValue(array)), 0600);
    } catch (const std::exception&) {
        // Not remembered: the report is offered again at the next launch.
    }
}

}  // namespace mirel::diagnostics
