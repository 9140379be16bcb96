/*
 * Exercises the session store against a live keyring, together with the lock file it keeps in its
 * folder. SetUp clears the stored item before each test, because the keyring outlives a test while
 * the temporary folder doesn't.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/SecretServiceSessionStore.h"
#include "Mirel/Support/UUID.h"
#include "TestSupport/TestSupport.h"

namespace mirel::account {
namespace {

// Runs only on the private keyring of run_with_keyring.sh.
class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MIREL_PRIVATE_KEYRING") == nullptr) {
            // The skip returns from SetUp, so neither the delete below nor the test body touches a
            // keyring that isn't the private one.
            GTEST_SKIP() << "needs the private keyring of run_with_keyring.sh";
        }
        store.deleteSecret();
    }
    mirel::testing::TemporaryDirectory folder;
    SecretServiceSessionStore store{folder.path() / "Mirel", "app.mirel.desktop.account.test",
                                    "mirel.oauth.session.test"};
};

TEST_F(SecretServiceStore, SavesComparesAndDeletes) {
    EXPECT_FALSE(store.load());
    const StoredAccountSessionSecret first{"refresh-1", support::makeUUIDString()};
    // Shares the session ID with `first`, so just the token tells the two apart.
    const StoredAccountSessionSecret second{"refresh-2", first.sessionID};
    store.save(first);
    EXPECT_EQ(store.load(), first);
    // The arguments are the new secret, then the one expected to be stored. A wrong token is
    // refused even with the right session ID.
    EXPECT_FALSE(store.replaceIfCurrent(second, {"other", first.sessionID}));
    EXPECT_TRUE(store.replaceIfCurrent(second, first));
    EXPECT_EQ(store.load(), second);
    // `first` was replaced above, so a holder of the old secret can't delete the newer one.
    EXPECT_FALSE(store.deleteIfCurrent(first));
    EXPECT_TRUE(store.deleteIfCurrent(second));
    EXPECT_FALSE(store.load());
    EXPECT_NO_THROW(store.deleteSecret());

    // A second store object (another process) sees the same item.
    store.save(first);
    SecretServiceSessionStore other{folder.path() / "Mirel", "app.mirel.desktop.account.test",
                                    "mirel.oauth.session.test"};
    EXPECT_EQ(other.load(), first);
    struct stat status {};
    ASSERT_EQ(::stat((folder.path() / "Mirel" / "AccountSession.lock").c_str(), &status), 0);
    // The mask drops the file-type bits, leaving owner read and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SecretServiceStore, AnEmptyRefreshTokenIsAnExpiredSession) {
    // Saving accepts the empty token; it is loading that reports the expired session.
    store.save({"", support::makeUUIDString()});
    try {
        store.load();
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, AccountFailure::Code::sessionExpired);
    }
}

TEST_F(SecretServiceStore, AnUntrustworthyLockFileRefusesEveryOperation) {
    std::filesystem::create_directories(folder.path() / "Mirel");
    const auto lock = folder.path() / "Mirel" / "AccountSession.lock";
    { std::ofstream(lock.string()); }
    // A second hard link raises the file's link count to two, and the store then refuses to use it
    // as a lock.
    ASSERT_EQ(::link(lock.c_str(), (folder.path() / "second-link").c_str()), 0);
    try {
        store.load();
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.message, "无法安全协调登录状态。");
    }
}

}  // namespace
}  // namespace mirel::account
