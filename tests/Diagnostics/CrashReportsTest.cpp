#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "Account/LocalAccountService.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Diagnostics/CrashReportUploader.h"
#include "Mirel/Diagnostics/CrashReportWriter.h"
#include "TestSupport/TestSupport.h"

namespace mirel::diagnostics {
namespace {

namespace fs = std::filesystem;
using account::testing::LocalAccountService;

TEST(CrashReportWriter, AFatalSignalLeavesAReportAndStillEndsTheProcess) {
    mirel::testing::TemporaryDirectory folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashReportWriter::install(folder.path() / "CrashReports", "1.2.3");
        std::raise(SIGSEGV);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder.path() / "CrashReports")) {
        reports.push_back(entry.path());
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].filename().string().starts_with("Mirel-"));
    EXPECT_EQ(reports[0].extension(), ".ips");
    std::ifstream input(reports[0]);
    std::string firstLine;
    std::getline(input, firstLine);
    EXPECT_NE(firstLine.find(R"("version":"1.2.3")"), std::string::npos);
    EXPECT_NE(firstLine.find(R"("signal":11)"), std::string::npos);
}

struct Consent final : CrashReportConsentProviding {
    bool allowed = true;
    bool allowsCrashReportUpload() const override { return allowed; }
};

class CrashUpload : public ::testing::Test {
protected:
    CrashUpload() {
        service.on("POST", "/app/mirel/crash-reports",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       if (request.body.find("fail") != std::string::npos) {
                           response.status = 503;
                           return;
                       }
                       response.set_content(account::testing::envelope(R"({"eventId":"e1"})"),
                                            "application/json");
                   });
        fs::create_directories(reports() / "Retired");
    }
    fs::path reports() const { return folder.path() / "CrashReports"; }
    void writeReport(const fs::path& file, const std::string& body, int ageSeconds) {
        std::ofstream(file) << body;
        fs::last_write_time(file,
                            fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }
    CrashReportUploader uploader() {
        return CrashReportUploader(
            account::MirelServiceConfiguration(service.baseURL(), "mirel", "abc", 15, {}),
            std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()),
            reports(), folder.path(), consent);
    }
    LocalAccountService service;
    mirel::testing::TemporaryDirectory folder;
    std::shared_ptr<Consent> consent = std::make_shared<Consent>();
};

TEST_F(CrashUpload, NothingLeavesWithoutConsent) {
    writeReport(reports() / "Mirel-1.ips", "report", 10);
    consent->allowed = false;
    uploader().run({}, [](auto, auto) { return true; });
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CrashUpload, TenPerPassNewestFirstThenTheRestAndEachOnce) {
    for (int index = 0; index < 12; ++index) {
        writeReport(reports() / ("Mirel-" + std::to_string(index) + ".ips"), "r", 100 + index);
    }
    writeReport(reports() / "Mirel-upper.IPS", "r", 1);
    writeReport(reports() / "mirel-lower.ips", "r", 1);
    writeReport(reports() / "Retired" / "Mirel-0.ips", "older copy", 500);
    int waits = 0;
    CrashReportUploader uploads = uploader();
    uploads.run({}, [&](std::chrono::seconds seconds, std::stop_token) {
        EXPECT_EQ(seconds.count(), 30);
        ++waits;
        EXPECT_EQ(service.requestsTo("/app/mirel/crash-reports").size(), 10u);
        return true;
    });
    EXPECT_EQ(waits, 1);
    const auto sent = service.requestsTo("/app/mirel/crash-reports");
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent[0].header("X-VEXA-Crash-Schema"), "2");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_EQ(uploads.rememberedReports().size(), 13u);
    for (const auto& request : sent) {
        EXPECT_NE(request.body, "older copy");
    }
    service.clearRequests();
    uploader().run({}, [](auto, auto) { return true; });
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CrashUpload, AFailedReportIsTriedAgainLater) {
    writeReport(reports() / "Mirel-bad.ips", "fail", 10);
    writeReport(reports() / "Mirel-good.ips", "fine", 20);
    CrashReportUploader uploads = uploader();
    EXPECT_TRUE(uploads.uploadPendingReports({}));
    EXPECT_EQ(uploads.rememberedReports(), std::vector<std::string>{"Mirel-good.ips"});
    EXPECT_EQ(uploads.discoverReports({"Mirel-good.ips"}).size(), 1u);
}

}  // namespace
}  // namespace mirel::diagnostics
