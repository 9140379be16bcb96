/*
 * Tests the use cases for posting, for asking permission and for the primer outcome, first on
 * fakes and then on the store that keeps the outcome in a settings file. The use cases turn
 * service and store errors into typed failures with a message for the user. Several checks look at
 * the fakes' counters, since the order of the steps matters as much as the result: a refused call
 * must not have reached the next step. The file tests open the same settings file with QSettings
 * to prepare or inspect what the store reads and writes.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <cmath>
#include <fstream>
#include <limits>

#include "Mirel/Notifications/System/SettingsSystemNotificationPrimerStore.h"
#include "Mirel/Notifications/System/SystemNotificationUseCases.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Notifications/FakeSystemNotificationService.h"
#include "TestSupport/TestSupport.h"

namespace mirel::notifications {
namespace {

using testing::FakePrimerStore;
using testing::FakeSystemNotificationService;
using Status = SystemNotificationAuthorizationStatus;

// The identifier has spaces around it on purpose: it passes validation, and the results must
// return it unchanged.
ScheduleSystemNotificationRequest request(std::string title = "Done") {
    return {
        " update-available-2.0 ", MirelSystemNotificationKind::updateAvailable, std::move(title),
        "A new version is ready.",
        MirelSystemNotificationDestination::of(MirelSystemNotificationDestination::Kind::updates)};
}

// Runs a post that is expected to fail and hands back its failure for comparison. If the post
// succeeds, the test is marked as failed, and the returned value only satisfies the signature.
SystemNotificationFailure scheduleFailure(const SystemNotificationUseCases& useCases,
                                          const ScheduleSystemNotificationRequest& r,
                                          std::stop_token stop = {}) {
    try {
        useCases.schedule.execute(r, stop);
    } catch (const SystemNotificationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "scheduled";
    return SystemNotificationFailure::unavailable();
}

TEST(SystemNotificationUseCases, ScheduleChecksContentThenPermissionThenPosts) {
    auto service = std::make_shared<FakeSystemNotificationService>();
    const SystemNotificationUseCases useCases(service);

    EXPECT_EQ(scheduleFailure(useCases, request("")), SystemNotificationFailure::invalidArgument());
    // Invalid content is refused before the permission is even read.
    EXPECT_EQ(service->inspectionCount(), 0);

    EXPECT_EQ(scheduleFailure(useCases, request()).code,
              SystemNotificationFailure::Code::notAuthorized);
    // Posting without permission fails and does not ask the user for it.
    EXPECT_EQ(service->requests, 0);
    EXPECT_TRUE(service->postedRequests().empty());

    service->authorization = {Status::authorized, false, false};  // alerts off still posts
    const ScheduleSystemNotificationResult result = useCases.schedule.execute(request(), {});
    EXPECT_EQ(result.notificationID, " update-available-2.0 ");
    EXPECT_EQ(result.systemIdentifier, "mirel.system. update-available-2.0 ");

    std::stop_source cancelled;
    cancelled.request_stop();
    const SystemNotificationFailure failure =
        scheduleFailure(useCases, request(), cancelled.get_token());
    EXPECT_EQ(failure, SystemNotificationFailure::cancelled());
    EXPECT_TRUE(failure.retryable);
    // Still the one post from the authorized call above: neither the refused nor the cancelled one
    // reached the service.
    EXPECT_EQ(service->postedRequests().size(), 1u);

    service->scheduleError = true;
    const SystemNotificationFailure unavailable = scheduleFailure(useCases, request());
    EXPECT_EQ(unavailable.code, SystemNotificationFailure::Code::unavailable);
    EXPECT_EQ(unavailable.suggestedAction, "请稍后重试。");
}

TEST(SystemNotificationUseCases, RequestAuthorizationMapsErrors) {
    auto service = std::make_shared<FakeSystemNotificationService>();
    const SystemNotificationUseCases useCases(service);
    EXPECT_EQ(useCases.requestAuthorization.execute({}).status, Status::authorized);
    service->requestError = true;
    // The inner handler checks the code and rethrows, so that EXPECT_THROW can check the type as
    // well; EXPECT_THROW alone would not show the code.
    EXPECT_THROW(
        {
            try {
                useCases.requestAuthorization.execute({});
            } catch (const SystemNotificationFailure& failure) {
                EXPECT_EQ(failure.code, SystemNotificationFailure::Code::unavailable);
                throw;
            }
        },
        SystemNotificationFailure);
}

TEST(SystemNotificationUseCases, FirstStoredPrimerOutcomeWinsAndDatesMustBeFinite) {
    auto store = std::make_shared<FakePrimerStore>();
    const SystemNotificationPrimerUseCases useCases(store);
    EXPECT_EQ(useCases.inspect.execute({}), std::nullopt);

    const auto deferred =
        useCases.complete.execute({SystemNotificationPrimerChoice::deferred, 10}, {});
    EXPECT_TRUE(deferred.changed);
    // Neither another choice nor a later date replaces the stored outcome. The call succeeds with
    // changed false and returns the first record, dated 10 and not 20.
    const auto again =
        useCases.complete.execute({SystemNotificationPrimerChoice::enableRequested, 20}, {});
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.completion,
              (SystemNotificationPrimerCompletion{SystemNotificationPrimerChoice::deferred, 10}));

    auto empty = std::make_shared<FakePrimerStore>();
    const SystemNotificationPrimerUseCases emptyUseCases(empty);
    try {
        emptyUseCases.complete.execute(
            {SystemNotificationPrimerChoice::deferred, std::numeric_limits<double>::infinity()},
            {});
        ADD_FAILURE() << "stored an infinite date";
    } catch (const SystemNotificationPrimerFailure& failure) {
        EXPECT_EQ(failure, SystemNotificationPrimerFailure::invalidArgument());
    }
    // The infinite date is refused before the store is called, so nothing could have been written.
    EXPECT_EQ(empty->completions, 0);
}

class PrimerStoreTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory folder;
    // Built from folder, which must therefore be declared first. The temporary directory gives
    // each test a settings file of its own.
    QString file = QString::fromStdString((folder.path() / "settings.ini").string());
};

TEST_F(PrimerStoreTest, AdoptsTheLegacyRecordAndKeepsTheFirstOutcome) {
    {
        // The block ends the QSettings object, whose destructor writes its changes to the file
        // before the store opens it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(SettingsSystemNotificationPrimerStore::kLegacyKey,
                          QByteArray(R"({"choice":"enable_requested","completedAt":12.5})"));
    }
    auto store = std::make_shared<SettingsSystemNotificationPrimerStore>(file);
    const SystemNotificationPrimerCompletion legacy{SystemNotificationPrimerChoice::enableRequested,
                                                    12.5};
    EXPECT_EQ(store->inspectCompletion(), legacy);
    {
        QSettings settings(file, QSettings::IniFormat);
        // Reading was enough to copy the legacy record to the current key, and the old key is left
        // in place.
        EXPECT_TRUE(settings.contains(SettingsSystemNotificationPrimerStore::kKey));
        EXPECT_TRUE(settings.contains(SettingsSystemNotificationPrimerStore::kLegacyKey));
    }
    const auto result = store->complete({SystemNotificationPrimerChoice::deferred, 99});
    // An adopted record counts as the first outcome, so the later choice does not replace it.
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.completion, legacy);
}

TEST_F(PrimerStoreTest, AWriteThatFailsIsReportedAndNothingCounts) {
    // The settings file would sit below a regular file, so it can never be written.
    const QString blocker = QString::fromStdString((folder.path() / "blocker").string());
    // The temporary stream closes at the end of the statement, which leaves a regular file where
    // the settings path needs a folder.
    std::ofstream(blocker.toStdString()) << "not a folder";
    auto store = std::make_shared<SettingsSystemNotificationPrimerStore>(blocker + "/primer.ini");
    const SystemNotificationPrimerUseCases useCases(store);
    try {
        useCases.complete.execute({SystemNotificationPrimerChoice::deferred, 1}, {});
        ADD_FAILURE() << "recorded without a write";
    } catch (const SystemNotificationPrimerFailure& failure) {
        EXPECT_EQ(failure.message, "暂时无法保存系统通知引导状态。");
    }
    // The failed outcome must not linger in memory either: the same store object still reports
    // that nothing is stored.
    EXPECT_EQ(store->inspectCompletion(), std::nullopt);
}

TEST_F(PrimerStoreTest, StoresJSONWithANumericDateAndFailsOnCorruptData) {
    auto store = std::make_shared<SettingsSystemNotificationPrimerStore>(file);
    const auto result = store->complete({SystemNotificationPrimerChoice::deferred, 800000000.25});
    EXPECT_TRUE(result.changed);
    {
        QSettings settings(file, QSettings::IniFormat);
        // Compared byte by byte to fix the stored format: the date is a plain JSON number that
        // keeps its fraction and has no exponent.
        EXPECT_EQ(settings.value(SettingsSystemNotificationPrimerStore::kKey).toByteArray(),
                  QByteArray(R"({"choice":"deferred","completedAt":800000000.25})"));
        settings.setValue(SettingsSystemNotificationPrimerStore::kKey, QByteArray("{not json"));
        // A valid legacy record stands next to the corrupt one, so the failure below shows that
        // the store does not fall back to the old key when the current one cannot be read.
        settings.setValue(SettingsSystemNotificationPrimerStore::kLegacyKey,
                          QByteArray(R"({"choice":"deferred","completedAt":1})"));
    }
    const SystemNotificationPrimerUseCases useCases(store);
    try {
        // The store was created before the file was changed through another QSettings object, so
        // it has to read the current value and not repeat the outcome it wrote itself.
        useCases.inspect.execute({});
        ADD_FAILURE() << "read corrupt data";
    } catch (const SystemNotificationPrimerFailure& failure) {
        EXPECT_EQ(failure.message, "暂时无法保存系统通知引导状态。");
    }
}

}  // namespace
}  // namespace mirel::notifications
