/*
 * Covers a crash report's life from the signal handler that writes it to the task that uploads it.
 * The writer tests fork, because a fatal signal has to end a process: the child installs the
 * handler and crashes, and the parent reads the exit status and the files left behind. The upload
 * tests write report files by hand with chosen ages and send them to a local service, either by
 * calling the uploader directly or through a task whose progress depends on the Qt event loop.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include "Account/LocalAccountService.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Diagnostics/CrashReportUploadTask.h"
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
        std::signal(SIGSEGV, SIG_DFL);  // not the sanitizer's reporter: the default action
        CrashReportWriter::install(folder.path() / "CrashReports", "1.2.3");
        std::raise(SIGSEGV);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells death by the signal from a child that survived the raise and reached its exit call.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<fs::path> reports;
    // Nothing in the test creates CrashReports, and the iterator throws on a missing folder, so
    // this also shows that the writer made it.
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
    // SIGSEGV is 11 on Linux.
    EXPECT_NE(firstLine.find(R"("signal":11)"), std::string::npos);
    // Each frame is a module's file name and an offset inside that file, no folder and no bare
    // address: the test program's own frames among them, within its file.
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    // The parent and the forked child run the same executable, so the parent's own file size
    // bounds the offsets the child wrote.
    const auto programSize = fs::file_size(fs::read_symlink("/proc/self/exe"));
    // Group 1 is the module and group 2 the hex offset, so libfoo.so+0x1a2b gives libfoo.so and
    // 1a2b. A lone question mark also matches; it leaves group 1 unset, which compares as empty
    // and so is not counted as a program frame.
    const std::regex frame(R"(([^/ "]+)\+0x([0-9a-f]+)|\?)");
    int frames = 0;
    int programFrames = 0;
    for (std::string line; std::getline(input, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, frame)) << line;
        ++frames;
        if (match[1] == program) {
            ++programFrames;
            EXPECT_LT(std::stoull(match[2].str(), nullptr, 16), programSize) << line;
        }
    }
    EXPECT_GT(frames, 2);
    EXPECT_GT(programFrames, 0);
}

// The handler in place before the writer's (a sanitizer's reporter) takes the signal after the
// report is written: a processor fault with its own context (its address), a sent signal as sent.
// Installing twice never makes the writer its own predecessor.
TEST(CrashReportWriter, TheHandlerInPlaceBeforeTakesTheSignalAfterTheReport) {
    struct Case {
        const char* name;
        bool fault;
    };
    for (const Case& test : {Case{"a processor fault", true}, Case{"a sent signal", false}}) {
        SCOPED_TRACE(test.name);
        mirel::testing::TemporaryDirectory folder;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct sigaction previous {};
            previous.sa_flags = SA_SIGINFO;
            previous.sa_sigaction = [](int signal, siginfo_t* info, void*) {
                // A positive si_code means the kernel raised the signal for a fault, and the
                // address is the null pointer written to below. A raised signal has a code of zero
                // or less. The exit status carries the finding to the parent: 41 for the fault, 42
                // for a sent signal, 43 for another signal number.
                const bool fault = info->si_code > 0 && info->si_addr == nullptr;
                ::_exit(signal == SIGSEGV ? (fault ? 41 : 42) : 43);
            };
            ::sigaction(SIGSEGV, &previous, nullptr);
            CrashReportWriter::install(folder.path() / "CrashReports", "1.2.3");
            CrashReportWriter::install(folder.path() / "CrashReports", "1.2.3");
            if (test.fault) {
                // The volatile pointer stops the compiler from assuming it is null, and the
                // volatile target keeps the store from being removed, so the write really happens.
                volatile int* volatile nowhere = nullptr;
                *nowhere = 1;
            } else {
                std::raise(SIGSEGV);
            }
            ::_exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The earlier handler leaves through _exit, so here a normal exit is expected, unlike in
        // the test above.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), test.fault ? 41 : 42);
        // Exactly one file although install ran twice: the second call must not lead to a second
        // report.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "CrashReports"),
                                fs::directory_iterator{}),
                  1);
    }
}

// Runs the event loop until `done` holds; false when it never does.
bool waitUntil(const std::function<bool()>& done) {
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Sleeping alone would not do: the task's results arrive as events on this thread, so its
        // state moves on only while events are processed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The fixture keeps a pointer to the object it hands to the uploader, so a test withdraws consent
// by changing the flag.
struct Consent final : CrashReportConsentProviding {
    bool allowed = true;
    bool allowsCrashReportUpload() const override { return allowed; }
};

// Holds the local service, the folder and the consent that the uploaders share. A report's body
// picks the answer: one containing "fail" gets a 503, another gets a success envelope.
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
        // Creates CrashReports as well as its subfolder; writeReport needs both, since opening an
        // output stream creates no folders.
        fs::create_directories(reports() / "Retired");
    }
    fs::path reports() const { return folder.path() / "CrashReports"; }
    void writeReport(const fs::path& file, const std::string& body, int ageSeconds) {
        // The temporary stream is closed at the end of this statement. A stream still open could
        // flush later and overwrite the time set next.
        std::ofstream(file) << body;
        fs::last_write_time(file,
                            fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }
    // Builds a new uploader over the same folders on each call, so what a second one knows of
    // earlier uploads can only come from disk.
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
    // The pass reports no work left to retry, although a report is waiting.
    EXPECT_FALSE(uploader().uploadPendingReports({}));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CrashUpload, TenPerPassNewestFirstThenTheRestAndEachOnce) {
    for (int index = 0; index < 12; ++index) {
        // A larger index means an older file: number 0 is 100 seconds old, number 11 is 111.
        writeReport(reports() / ("Mirel-" + std::to_string(index) + ".ips"), "r", 100 + index);
    }
    writeReport(reports() / "Mirel-upper.IPS", "r", 1);
    writeReport(reports() / "mirel-lower.ips", "r", 1);
    // Shares its file name with a newer report in the parent folder; its own body lets the check
    // below recognise it if it were sent.
    writeReport(reports() / "Retired" / "Mirel-0.ips", "older copy", 500);
    // Both tasks below use this one uploader, so the second goes on from what the first
    // remembered.
    auto uploads = std::make_shared<CrashReportUploader>(uploader());
    {
        // The first pass runs at once; the second waits for its timer.
        CrashReportUploadTask waiting(uploads, std::chrono::hours(1));
        waiting.start();
        ASSERT_TRUE(waitUntil([&] { return uploads->rememberedReports().size() == 10; }));
        // Lets the task take in the end of its pass on this thread before its counters are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(service.requestsTo("/app/mirel/crash-reports").size(), 10u);
        EXPECT_EQ(waiting.passesRun(), 1);
        EXPECT_FALSE(waiting.isFinished());
    }
    const auto first = service.requestsTo("/app/mirel/crash-reports");
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0].header("X-VEXA-Crash-Schema"), "2");
    EXPECT_EQ(first[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(first[0].header("Authorization"), "");

    service.clearRequests();
    CrashReportUploadTask run(uploads, std::chrono::milliseconds(0));
    run.start();
    // A repeated start must not add a pass.
    run.start();
    ASSERT_TRUE(waitUntil([&] { return run.isFinished(); }));
    EXPECT_EQ(run.passesRun(), 1);  // the three left fit in one pass, so no second one
    EXPECT_EQ(service.requestsTo("/app/mirel/crash-reports").size(), 3u);
    // Twelve numbered reports and one of the two oddly cased names make 13, sent as 10 and then 3.
    EXPECT_EQ(uploads->rememberedReports().size(), 13u);
    for (const auto& request : service.requests()) {
        EXPECT_NE(request.body, "older copy");
    }
    service.clearRequests();
    // A fresh uploader finds nothing to send, so the remembered names outlive the object that
    // recorded them.
    EXPECT_FALSE(uploader().uploadPendingReports({}));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CrashUpload, ASecondPassFollowsWhenTheFirstLeftWork) {
    for (int index = 0; index < 12; ++index) {
        writeReport(reports() / ("Mirel-" + std::to_string(index) + ".ips"), "r", 100 + index);
    }
    CrashReportUploadTask run(std::make_shared<CrashReportUploader>(uploader()),
                              std::chrono::milliseconds(1));
    run.start();
    ASSERT_TRUE(waitUntil([&] { return run.isFinished(); }));
    // Twelve reports at ten per pass need two passes, 10 and then 2.
    EXPECT_EQ(run.passesRun(), 2);
    EXPECT_EQ(service.requestsTo("/app/mirel/crash-reports").size(), 12u);
}

TEST_F(CrashUpload, TheReportFileIsSentByteForByte) {
    std::string bytes(3 << 20, '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // The pattern starts 0, 131, 11 and repeats every 251 bytes, so it holds zero bytes and
        // values above 127, and a block shifted by a power of two would not match.
        bytes[index] = static_cast<char>((index * 131) % 251);
    }
    writeReport(reports() / "Mirel-large.ips", bytes, 10);
    EXPECT_FALSE(uploader().uploadPendingReports({}));
    const auto sent = service.requestsTo("/app/mirel/crash-reports");
    ASSERT_EQ(sent.size(), 1u);
    // A plain comparison keeps a failure from printing three megabytes.
    EXPECT_TRUE(sent[0].body == bytes);
}

TEST_F(CrashUpload, AFailedReportIsTriedAgainLater) {
    // The failing report is the newer one, so it is tried first and must not keep the other from
    // being sent.
    writeReport(reports() / "Mirel-bad.ips", "fail", 10);
    writeReport(reports() / "Mirel-good.ips", "fine", 20);
    CrashReportUploader uploads = uploader();
    // True says that work is left, which is the failed report.
    EXPECT_TRUE(uploads.uploadPendingReports({}));
    EXPECT_EQ(uploads.rememberedReports(), std::vector<std::string>{"Mirel-good.ips"});
    // Of the two files, only the one not named in the argument is found.
    EXPECT_EQ(uploads.discoverReports({"Mirel-good.ips"}).size(), 1u);
}

}  // namespace
}  // namespace mirel::diagnostics
