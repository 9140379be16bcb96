/*
 * Exercises the stored receipts that let a repeated creation request return its first result
 * instead of creating a second project. The fixture sends each creation through the store with an
 * identifier, a fingerprint of the input, a callback that builds the result and one that makes the
 * package. Tests then repeat the request, or first plant or damage the receipt on disk, and watch
 * whether the store replays, creates or refuses. The last test checks the fingerprint alone,
 * without a repository.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/Library/RequestStorage.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::ProjectOperationFailure;
using testing::RepositoryTestLibrary;

// Expected both for changed input and for a receipt that cannot be relied on, so the caller gets
// the same advice in either case.
constexpr const char* kReusedMessage =
    "This request identifier was already used with different input.";

// Every field is fixed or taken from the arguments. The constant time matters: a result stamped
// with the current time would differ between calls and break the comparisons of replayed with
// expected results.
ProjectCreationResult resultFor(const std::string& projectID, const std::string& requestID) {
    ProjectCreationResult result;
    result.summary.id = projectID;
    result.summary.name = "Created";
    result.summary.createdAt =
        std::chrono::system_clock::time_point(std::chrono::seconds(1714557600));
    result.summary.updatedAt = result.summary.createdAt;
    result.summary.canvasWidth = 1600;
    result.summary.canvasHeight = 900;
    result.requestID = requestID;
    result.changed = true;
    result.createdNewCopy = true;
    return result;
}

// Only the name varies, so equal names mean equal input. The project identifier is not part of
// this identity, which lets a test reuse a fingerprint for another project.
std::string fingerprintOfName(const std::string& name) {
    JSONObject identity;
    identity.set("name", name);
    identity.set("source", "a/b");
    return RequestReceiptStore::fingerprint(RequestKind::createBlank, identity);
}

class RequestReceiptStoreTest : public ::testing::Test {
protected:
    // One receipted creation of `projectID` with the fingerprint of `name`; counts creations.
    ProjectCreationResult create(const std::string& requestID, const std::string& projectID,
                                 const std::string& name) {
        // The first callback only builds the result; the second makes the package and raises the
        // count. A replay must leave the count unchanged.
        return store().performReceiptedCreation(
            requestID, RequestKind::createBlank, fingerprintOfName(name),
            [&] { return resultFor(projectID, requestID); },
            [&] {
                ++creations;
                library.addPackage(projectID);
            });
    }

    // Repeats a creation and requires the refusal. FAIL leaves only this helper, so the calling
    // test continues; an exception of another type is not caught here and fails the test.
    void expectReused(const std::string& requestID, const std::string& projectID,
                      const std::string& name) {
        try {
            create(requestID, projectID, name);
            FAIL() << "the request was not refused";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::requestIDReused);
            EXPECT_EQ(failure.message, kReusedMessage);
            EXPECT_EQ(failure.suggestedAction, "Create a new request identifier.");
        }
    }

    const RequestReceiptStore& store() { return repository.requestReceipts(); }
    fs::path receiptPath(const std::string& requestID) { return store().receiptURL(requestID); }

    // Must be declared before the repository, which takes its root: members are initialised in
    // order of declaration and destroyed in reverse.
    RepositoryTestLibrary library;
    FileProjectRepository repository{library.root()};
    int creations = 0;
};

TEST_F(RequestReceiptStoreTest, RepeatedRequestReplaysItsStoredResultAndCreatesOnce) {
    const auto first = create("req-1", "project_one", "One");
    const auto second = create("req-1", "project_one", "One");
    EXPECT_EQ(first, second);
    EXPECT_EQ(creations, 1);
    // Reads the file itself, which shows that the committed state reached the disk and is not
    // merely remembered by the store.
    const auto stored = RequestReceipt::fromJSON(scene::LosslessJSONValueCodec::decode(
        RepositoryTestLibrary::readText(receiptPath("req-1"))));
    EXPECT_EQ(stored.state, RequestReceiptState::committed);
    EXPECT_EQ(stored.formatVersion, 2);
    // The file name comes from the storage key, not from the identifier as the caller wrote it.
    EXPECT_EQ(receiptPath("req-1").filename(),
              "request_" + RequestStorage::requestStorageKey("req-1") + ".json");
}

TEST_F(RequestReceiptStoreTest, SameIdentifierWithDifferentInputIsRefused) {
    create("req-2", "project_two", "Two");
    // The text is kept to show that a refusal leaves the first receipt untouched, so the original
    // request can still be replayed.
    const std::string before = RepositoryTestLibrary::readText(receiptPath("req-2"));
    expectReused("req-2", "project_two", "Another name");
    EXPECT_EQ(RepositoryTestLibrary::readText(receiptPath("req-2")), before);
    EXPECT_EQ(creations, 1);
}

// A pending receipt does not say whether the creation finished; the presence of the package
// decides. The first half has no package and the count goes from 0 to 1, the second has one and
// the count stays at 1.
TEST_F(RequestReceiptStoreTest, PendingReceiptReplaysOnlyWhenItsPackageExists) {
    // Interrupted before the package existed: the next attempt creates it afresh.
    RequestReceipt pending;
    pending.formatVersion = 2;
    pending.state = RequestReceiptState::pending;
    pending.kind = RequestKind::createBlank;
    pending.fingerprint = fingerprintOfName("Three");
    pending.result = resultFor("project_three", "req-3");
    store().write(pending, receiptPath("req-3"));
    EXPECT_EQ(create("req-3", "project_three", "Three"), pending.result);
    EXPECT_EQ(creations, 1);

    // Interrupted after the package existed: replayed without creating anything.
    pending.result = resultFor("project_four", "req-4");
    // Added directly, not through the creation callback, so it does not raise the count.
    library.addPackage("project_four");
    store().write(pending, receiptPath("req-4"));
    // The name stays "Three" because the pending receipt still carries that fingerprint; another
    // name would count as different input.
    EXPECT_EQ(create("req-4", "project_four", "Three"), pending.result);
    EXPECT_EQ(creations, 1);
}

TEST_F(RequestReceiptStoreTest, FailedCreationDeletesItsReceipt) {
    // The exception of the creation callback must reach the caller with its own type.
    EXPECT_THROW(store().performReceiptedCreation(
                     "req-5", RequestKind::createBlank, fingerprintOfName("Five"),
                     [] { return resultFor("project_five", "req-5"); },
                     [] { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(receiptPath("req-5")));
    // The identifier is free again after the failure. The count is 1 because the failed attempt
    // used its own callbacks, which do not count.
    create("req-5", "project_five", "Five");
    EXPECT_EQ(creations, 1);
}

// Each round commits a receipt, spoils it or its package, then repeats the identical request.
// Refusing is the cautious answer: creating again could make a second project for a request that
// had already succeeded.
TEST_F(RequestReceiptStoreTest, UntrustworthyReceiptsBlockTheirIdentifier) {
    struct Case {
        const char* name;
        // Receives the receipt's path; the first case ignores it and removes the package instead.
        // Unlike a pending receipt, a committed one without its package is not created afresh.
        std::function<void(const fs::path&)> corrupt;
    };
    const fs::path outsideFile = library.outside() / "receipt.json";
    const std::vector<Case> cases = {
        {"committed receipt whose package was removed",
         [&](const fs::path&) { fs::remove_all(library.packagePath("project_six")); }},
        {"empty", [](const fs::path& url) { RepositoryTestLibrary::writeText(url, ""); }},
        {"larger than 1 MiB",
         [](const fs::path& url) {
             // One byte past the limit, the smallest size that is too large.
             fs::resize_file(url, RequestReceiptStore::kMaximumReceiptBytes + 1);
         }},
        {"symbolic link",
         [&](const fs::path& url) {
             // The link leads to an exact copy of the valid receipt, so the link itself, not the
             // content, must cause the refusal.
             fs::copy_file(url, outsideFile, fs::copy_options::overwrite_existing);
             fs::remove(url);
             fs::create_symlink(outsideFile, url);
         }},
        {"malformed", [](const fs::path& url) { RepositoryTestLibrary::writeText(url, "{"); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears the package left by the round before, so each creation starts without one.
        fs::remove_all(library.packagePath("project_six"));
        // Every round needs an unused identifier, since the last one is now blocked. The index
        // comes from the element's address, so the loop must bind by reference; the third case
        // gives "req-6-2".
        const std::string requestID =
            std::string("req-6-") + std::to_string(&testCase - cases.data());
        create(requestID, "project_six", "Six");
        testCase.corrupt(receiptPath(requestID));
        // Same input as the creation above, so a differing fingerprint cannot explain the refusal.
        expectReused(requestID, "project_six", "Six");
    }
}

TEST_F(RequestReceiptStoreTest, LegacyReceiptsReplayOrBlockTheirIdentifier) {
    const fs::path legacyFolder = library.root() / ".requests";
    fs::create_directories(legacyFolder);
    library.addPackage("project_legacy");
    const std::string fingerprint = fingerprintOfName("Legacy");
    const auto summary = resultFor("project_legacy", "request_ABC").summary;
    // This older form stores no canvas, so the replay has to take it from the project's document
    // on disk, as checked below.
    JSONObject legacyResult;
    legacyResult.set("summary", summary.toJSON());
    legacyResult.set("requestID", "request_ABC");
    legacyResult.set("createdNewCopy", true);
    JSONObject legacy;
    legacy.set("kind", "create_blank");
    legacy.set("fingerprint", fingerprint);
    legacy.set("result", JSONValue(legacyResult));
    // "request_" with upper-case letters is found under the lower-cased stem.
    RepositoryTestLibrary::writeText(legacyFolder / "project_abc.json",
                                     scene::LosslessJSONValueCodec::encode(JSONValue(legacy)));

    auto replayed = store().replayedResult("request_ABC", RequestKind::createBlank, fingerprint);
    ASSERT_TRUE(replayed.has_value());
    EXPECT_EQ(replayed->summary, summary);
    EXPECT_EQ(replayed->canvas, library.documentOnDisk("project_legacy").canvas);
    EXPECT_FALSE(replayed->previousRevision.has_value());
    // An older receipt is still bound to its input: another fingerprint is refused, not replayed.
    EXPECT_THROW(
        store().replayedResult("request_ABC", RequestKind::createBlank, fingerprintOfName("Other")),
        ProjectOperationFailure);

    // The oldest scene-resource receipt spends its identifier for ever.
    JSONObject retired;
    // With neither a fingerprint nor a result there is nothing to compare or replay, so the lookup
    // must throw instead of reporting that no receipt was found.
    retired.set("kind", "create_from_scene_resource");
    retired.set("projectID", "project_old-request");
    RepositoryTestLibrary::writeText(legacyFolder / "project_old-request.json",
                                     scene::LosslessJSONValueCodec::encode(JSONValue(retired)));
    EXPECT_THROW(
        store().replayedResult("old-request", RequestKind::createFromSceneResource, fingerprint),
        ProjectOperationFailure);
}

TEST(RequestReceiptFingerprintTest, DependsOnKindAndExactIdentity) {
    JSONObject identity;
    identity.set("projectID", "project_a");
    identity.set("expectedRevision", JSONValue::integer(3));
    const std::string fingerprint =
        RequestReceiptStore::fingerprint(RequestKind::moveToTrash, identity);
    // The same kind and identity must give the same text each time, or a repeated request would be
    // refused as different input.
    EXPECT_EQ(fingerprint, RequestReceiptStore::fingerprint(RequestKind::moveToTrash, identity));
    EXPECT_NE(fingerprint, RequestReceiptStore::fingerprint(RequestKind::createBlank, identity));
    // Kind text directly followed by the sorted compact JSON, slashes escaped.
    JSONObject withSlash;
    // "b" is set before "a", so the expected text proves sorting and not the order of insertion.
    withSlash.set("b", "x/y");
    withSlash.set("a", JSONValue::integer(1));
    EXPECT_EQ(RequestReceiptStore::fingerprint(RequestKind::importCopy, withSlash),
              support::sha256Hex(R"(import_copy{"a":1,"b":"x\/y"})"));
}

}  // namespace
}  // namespace mirel::repository
