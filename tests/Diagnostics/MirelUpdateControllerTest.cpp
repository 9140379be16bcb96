/*
 * Runs the update check against a local HTTPS service that publishes a feed and a detached
 * signature. A key pair is made for each test: its public half goes into the controller's settings
 * and its private half signs whatever the test publishes. The controllers claim to be version
 * 1.2.0, so the feed's version decides between an update and none. Posted notifications land in a
 * recorder that can also refuse them.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>

#include <QByteArray>

#include "Account/LocalAccountService.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Diagnostics/MirelUpdateController.h"
#include "TestSupport/TestSupport.h"

namespace mirel::diagnostics {
namespace {

using account::testing::LocalAccountService;

// Returns false and records nothing while unauthorised, so the controller can tell a refused
// notification from a posted one.
struct Notifications final : UpdateNotificationScheduling {
    std::vector<UpdateNotificationRequest> posted;
    bool authorised = true;
    bool schedule(const UpdateNotificationRequest& request) override {
        if (!authorised) {
            return false;
        }
        posted.push_back(request);
        return true;
    }
};

// An Ed25519 key pair made for the test: the raw public key and a signing function.
struct SigningKey {
    // OpenSSL objects need their own free function, so the deleter type is spelled out and the
    // default value supplies it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    SigningKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY* made = nullptr;
        // The context must be initialised for key generation before a key is made. It can be freed
        // afterwards because the key does not depend on it.
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &made);
        EVP_PKEY_CTX_free(context);
        key.reset(made);
    }
    std::string publicKey() const {
        std::string raw(32, '\0');
        // An in and out value: the buffer's capacity going in, the bytes written coming out. An
        // Ed25519 public key is 32 bytes raw.
        std::size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }
    std::string sign(const std::string& bytes) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest is null because Ed25519 hashes the message itself. For the same reason the
        // signing below is one call over all the bytes, not a series of updates.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get());
        // An Ed25519 signature is 64 bytes.
        std::string signature(64, '\0');
        std::size_t size = signature.size();
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(context);
        return signature;
    }
};

class UpdateCheck : public ::testing::Test {
protected:
    // Takes the feed and the signed bytes separately: passing the same string twice gives a valid
    // feed, passing different ones a feed whose signature does not match. Publishing again within
    // a test changes what the next check gets.
    void publish(const std::string& feed, const std::string& signedBytes) {
        const std::string signature =
            QByteArray::fromStdString(key.sign(signedBytes)).toBase64().toStdString();
        // The handlers capture copies, because they answer requests after this method has
        // returned.
        service.on("GET", "/feed.json",
                   [feed](const httplib::Request&, httplib::Response& response) {
                       response.set_content(feed, "application/json");
                   });
        service.on("GET", "/feed.json.sig",
                   [signature](const httplib::Request&, httplib::Response& response) {
                       response.set_content(signature, "text/plain");
                   });
    }
    // Each call makes a new controller over the same folder, service and recorder. The flag
    // selects the language of the notification texts.
    std::unique_ptr<MirelUpdateController> controller(bool english = true) {
        auto made = std::make_unique<MirelUpdateController>(
            UpdateFeedSettings{service.baseURL() + "/feed.json", key.publicKey()},
            std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()),
            "1.2.0", folder.path(), [english] { return english; });
        made->setNotifications(notifications);
        return made;
    }
    LocalAccountService service;
    mirel::testing::TemporaryDirectory folder;
    SigningKey key;
    std::shared_ptr<Notifications> notifications = std::make_shared<Notifications>();
};

TEST_F(UpdateCheck, ANewerSignedVersionIsNotifiedOnce) {
    const std::string feed = R"({"version":"1.10.0","displayVersion":"1.10"})";
    publish(feed, feed);
    auto updates = controller();
    // Version parts compare as numbers: 10 is above 2, although as text 1.10.0 would sort before
    // 1.2.0.
    EXPECT_EQ(updates->checkForUpdates(false, {}), (AvailableUpdate{"1.10.0", "1.10"}));
    // The second check still returns the update; only the notification is held back.
    EXPECT_EQ(updates->checkForUpdates(false, {}), (AvailableUpdate{"1.10.0", "1.10"}));
    ASSERT_EQ(notifications->posted.size(), 1u);
    EXPECT_EQ(notifications->posted[0].notificationID, "update-available-1.10.0");
    EXPECT_EQ(notifications->posted[0].title, "Mirel 1.10 is available");
    EXPECT_EQ(updates->lastNotifiedVersion(), "1.10.0");
}

TEST_F(UpdateCheck, AUserCheckPostsNothingAndATamperedFeedAnnouncesNothing) {
    const std::string feed = R"({"version":"2.0.0","displayVersion":"2.0"})";
    publish(feed, feed);
    // The first argument marks a check the user asked for, which gives its answer through the
    // return value.
    EXPECT_TRUE(controller()->checkForUpdates(true, {}));
    EXPECT_TRUE(notifications->posted.empty());
    // The feed offers 2.0.0 but the signature covers other bytes, so the newer version must be
    // ignored.
    publish(feed, R"({"version":"1.0.0"})");
    EXPECT_FALSE(controller()->checkForUpdates(false, {}));
    EXPECT_TRUE(notifications->posted.empty());
    // Correctly signed but below 1.2.0, so it is the version comparison that turns it down.
    const std::string older = R"({"version":"1.1.9"})";
    publish(older, older);
    EXPECT_FALSE(controller()->checkForUpdates(false, {}));
}

TEST_F(UpdateCheck, AnInteractiveCheckTellsAFailedCheckFromAnUpToDateOne) {
    using Status = UpdateCheckResult::Status;
    const std::string newer = R"({"version":"2.0.0","displayVersion":"2.0"})";
    publish(newer, newer);
    EXPECT_EQ(controller()->checkForUpdatesInteractively({}),
              (UpdateCheckResult{Status::available, AvailableUpdate{"2.0.0", "2.0"}}));
    EXPECT_TRUE(notifications->posted.empty());
    // Equal to the running version, which counts as up to date.
    const std::string same = R"({"version":"1.2.0"})";
    publish(same, same);
    EXPECT_EQ(controller()->checkForUpdatesInteractively({}).status, Status::upToDate);
    publish(newer, same);  // a signature over other bytes
    EXPECT_EQ(controller()->checkForUpdatesInteractively({}).status, Status::failed);
    // The signature is valid but the version field is absent, so the failure comes from reading
    // the feed.
    const std::string malformed = R"({"displayVersion":"2.0"})";
    publish(malformed, malformed);
    EXPECT_EQ(controller()->checkForUpdatesInteractively({}).status, Status::failed);
    // Nothing is expected to listen on this local port, so the check fails at the connection,
    // before a feed or signature exists.
    MirelUpdateController unreachable(
        UpdateFeedSettings{"https://127.0.0.1:1/feed.json", key.publicKey()},
        std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()), "1.2.0",
        folder.path(), {});
    EXPECT_EQ(unreachable.checkForUpdatesInteractively({}).status, Status::failed);
}

TEST_F(UpdateCheck, UnauthorisedNotificationsAreTriedAgainAndChineseTextsFollowTheInterface) {
    const std::string feed = R"({"version":"1.3.0","displayVersion":"1.3"})";
    publish(feed, feed);
    notifications->authorised = false;
    auto updates = controller(false);
    updates->checkForUpdates(false, {});
    // A refused notification must not be recorded as given, or the next check would stay silent
    // about this version.
    EXPECT_FALSE(updates->lastNotifiedVersion());
    notifications->authorised = true;
    updates->checkForUpdates(false, {});
    ASSERT_EQ(notifications->posted.size(), 1u);
    EXPECT_EQ(notifications->posted[0].title, "Mirel 1.3 可以更新了");
    EXPECT_EQ(notifications->posted[0].body, "打开 Mirel 查看并安装这个版本。");
    // The result is 1 when the first version is higher, with 10 above 9 as numbers. The next line
    // shows that a missing part counts as zero.
    EXPECT_EQ(MirelUpdateController::compareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(MirelUpdateController::compareVersions("1.0", "1.0.0"), 0);
}

}  // namespace
}  // namespace mirel::diagnostics
