/*
 * Covers a stored session that is kept in two halves joined by a session ID: a secret, held in
 * memory here, and a metadata file on disk. loadStoredAccountSession lets the secret decide:
 * without it there is no session, and with it bad metadata is replaced by a minimal record.
 * persistAccountSessionRefresh compares the secret a refresh started from with the one stored now
 * before it settles the outcome. The tests also write the metadata file directly, to place content
 * there that didn't go through the store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountSessionStorage.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Support/UUID.h"
#include "TestSupport/TestSupport.h"

namespace mirel::account::testing {
namespace {

using Code = AccountFailure::Code;

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, an
// empty secret store and a new session ID.
class AccountSessionStorage : public ::testing::Test {
protected:
    std::filesystem::path metadataFile() const {
        return folder.path() / "Mirel" / FileAccountSessionMetadataStore::kFileName;
    }
    // Creates the folder itself, because a test may call this before the store has written
    // anything, and truncates so that no bytes of a longer earlier file remain.
    void writeMetadataFile(const std::string& bytes) const {
        std::filesystem::create_directories(folder.path() / "Mirel");
        std::ofstream(metadataFile(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // `members` is put straight after the session ID, so it must be empty or begin with a comma.
    std::string metadataJSON(const std::string& members) const {
        return R"({"formatVersion":1,"sessionID":")" + secret.sessionID + "\"" + members + "}";
    }

    // Declared before `metadata`, whose path is built from it; the order also keeps the folder in
    // place until the store is gone.
    mirel::testing::TemporaryDirectory folder;
    InMemorySecretStore secrets;
    FileAccountSessionMetadataStore metadata{folder.path() / "Mirel"};
    StoredAccountSessionSecret secret{std::string(40, 'r'), support::makeUUIDString()};
};

TEST_F(AccountSessionStorage, TheStoredSessionRepairsItsMetadata) {
    EXPECT_FALSE(loadStoredAccountSession(secrets, metadata));  // nothing stored at all

    writeMetadataFile(metadataJSON(R"(,"email":"a@b.cn")"));
    EXPECT_FALSE(loadStoredAccountSession(secrets, metadata));  // no secret: the file stays
    EXPECT_TRUE(std::filesystem::exists(metadataFile()));

    // The file is still the one written above. Finding its email now shows that the earlier load
    // without a secret left it intact.
    secrets.save(secret);
    std::optional<StoredAccountSessionSnapshot> kept = loadStoredAccountSession(secrets, metadata);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->metadata.email, "a@b.cn");

    const StoredAccountSessionMetadata minimal =
        StoredAccountSessionMetadata::minimal(secret.sessionID);
    // Missing, another session's or unreadable metadata is replaced by the minimal record.
    const std::string otherSession = R"({"formatVersion":1,"sessionID":")" +
                                     support::makeUUIDString() + R"(","email":"x@y.cn"})";
    // The cases are no file, another session's record, text that isn't JSON, format version 2, an
    // email of 255 letters without an @, a name of 101 letters, an account ID with a leading zero,
    // one that is 1 above the largest signed 64-bit number, and a title of 65536 letters.
    for (const std::string& bytes :
         {std::string(), otherSession, std::string("not json"),
          R"({"formatVersion":2,"sessionID":")" + secret.sessionID + "\"}",
          metadataJSON(R"(,"email":")" + std::string(255, 'e') + "\""),
          metadataJSON(R"(,"displayName":")" + std::string(101, 'n') + "\""),
          metadataJSON(R"(,"accountID":"0123")"),
          metadataJSON(R"(,"accountID":"9223372036854775808")"),
          metadataJSON(R"(,"title":")" + std::string(65536, 't') + "\"")}) {
        // The empty string stands for a missing file, not for an empty one.
        if (bytes.empty()) {
            std::filesystem::remove(metadataFile());
        } else {
            writeMetadataFile(bytes);
        }
        std::optional<StoredAccountSessionSnapshot> snapshot =
            loadStoredAccountSession(secrets, metadata);
        ASSERT_TRUE(snapshot) << bytes.substr(0, 80);
        EXPECT_EQ(snapshot->metadata, minimal) << bytes.substr(0, 80);
        // Reading through the store again proves that the minimal record was written to disk and
        // not merely returned.
        EXPECT_EQ(metadata.loadCurrent(), minimal) << bytes.substr(0, 80);
    }

    // A linked metadata file is neither read nor replaced, and the session still stands.
    const std::filesystem::path elsewhere = folder.path() / "elsewhere.json";
    // The target holds valid metadata for this very session, so following the link would bring its
    // email into the result.
    std::ofstream(elsewhere) << metadataJSON(R"(,"email":"a@b.cn")");
    std::filesystem::remove(metadataFile());
    std::filesystem::create_symlink(elsewhere, metadataFile());
    std::optional<StoredAccountSessionSnapshot> linked =
        loadStoredAccountSession(secrets, metadata);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->metadata, minimal);
    EXPECT_TRUE(std::filesystem::is_symlink(metadataFile()));
    // Asked directly, the store reports the link as an error; loadStoredAccountSession turns that
    // same error into the minimal record.
    EXPECT_THROW(metadata.loadCurrent(), AccountSessionFileError);
}

TEST_F(AccountSessionStorage, MetadataWritesAreCappedAndKeepTheOldFile) {
    StoredAccountSessionMetadata record = StoredAccountSessionMetadata::minimal(secret.sessionID);
    // The size of the record with an empty name: the minimal encoding plus the 17 bytes of the
    // added member. Each 'n' takes one byte in JSON, so a name of the cap minus this size fills
    // the file exactly.
    const std::size_t frame =
        encodeSessionMetadata(record).size() + std::string(R"(,"displayName":"")").size();
    record.displayName = std::string(FileAccountSessionMetadataStore::kMaximumBytes - frame, 'n');
    ASSERT_EQ(encodeSessionMetadata(record).size(), FileAccountSessionMetadataStore::kMaximumBytes);
    metadata.save(record);  // exactly the cap is written, and refused as corrupt on reading
    EXPECT_THROW(metadata.loadCurrent(), AccountSessionFileError);

    const StoredAccountSessionMetadata small =
        StoredAccountSessionMetadata::minimal(secret.sessionID);
    metadata.save(small);
    // One byte over the cap. The write has to be refused before the old file is touched, which the
    // next load confirms.
    record.displayName->push_back('n');
    EXPECT_THROW(metadata.save(record), AccountSessionFileError);
    EXPECT_EQ(metadata.loadCurrent(), small);
    // The mask drops everything but the permission bits; only the owner may read and write the
    // file.
    EXPECT_EQ(std::filesystem::status(metadataFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AccountSessionStorage, ARefreshKeepsOrRotatesTheStoredToken) {
    secrets.save(secret);
    auto payload = [](std::string access, std::optional<std::string> refresh) {
        return MirelOAuthTokenPayload{std::move(access), std::move(refresh), 3600};
    };
    // An answer without a refresh token means that the old one stays in use, so the secret comes
    // back unchanged.
    EXPECT_EQ(persistAccountSessionRefresh(payload("a", std::nullopt), secret, secrets), secret);
    try {
        // An empty access token spoils the whole answer, even though the refresh token beside it
        // is well formed.
        persistAccountSessionRefresh(payload("", std::string(40, 'n')), secret, secrets);
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::invalidResponse);
    }
    // Rotation changes the token but keeps the session ID, so the metadata file still belongs to
    // the session.
    const StoredAccountSessionSecret rotated{std::string(40, 'n'), secret.sessionID};
    EXPECT_EQ(persistAccountSessionRefresh(payload("a", rotated.refreshToken), secret, secrets),
              rotated);
    EXPECT_EQ(secrets.load(), rotated);

    // Another process already stored the same rotation: it stands; signed out meanwhile: cancelled.
    EXPECT_EQ(persistAccountSessionRefresh(payload("a", rotated.refreshToken), secret, secrets),
              rotated);
    // With the stored secret gone, a refresh that was under way must not bring the session back,
    // so it ends as cancelled.
    secrets.deleteSecret();
    try {
        persistAccountSessionRefresh(payload("a", std::string(40, 'm')), secret, secrets);
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::cancelled);
    }
}

}  // namespace
}  // namespace mirel::account::testing
