/*
 * Checks how the store merges whole catalogs and single credential answers into one snapshot, and
 * how a session generation guards both. A snapshot carries the generation that replaceCatalog and
 * install must be given back; after resetSession an older number is refused. A new catalog
 * replaces all items, while a credential answer changes one known item and can only push revision
 * and time forward.
 */
#include <gtest/gtest.h>

#include "Downloads/ResourceServiceSamples.h"
#include "Mirel/Downloads/InstallationResourceAccessStore.h"
#include "Mirel/Downloads/MirelResourceWirePayloads.h"

namespace mirel::downloads {
namespace {

using namespace std::chrono_literals;

// Goes through the wire payload's own fromJSON, so items, revision and server time arrive as they
// would from a decoded answer.
ResourceAccessCatalogSnapshot catalog(std::int64_t revision, std::vector<std::string> codes) {
    scene::JSONArray items;
    for (const std::string& code : codes) {
        items.push_back(scene::JSONValue(testing::catalogItemWire(code)));
    }
    return MirelResourceCatalogPayload::fromJSON(
               scene::JSONValue(testing::catalogWire(items, revision)))
        .snapshot();
}

// The tests tell by release "2.0" and the disabled availability whether install touched the item.
ResourceAccessServiceAuthorizationDecision decision(const std::string& code, std::int64_t revision,
                                                    ResourceTime time) {
    ResourceAccessServiceAuthorizationDecision answer;
    answer.resourceCode = code;
    answer.releaseVersion = "2.0";
    answer.availability = ResourceAvailability::disabled;
    answer.catalogRevision = revision;
    answer.serverTime = time;
    answer.errorCode = "MIREL_RESOURCE_DISABLED";
    return answer;
}

TEST(InstallationResourceAccessStoreTest, StartsEmptyAndDropsAnswersOfAnEarlierSession) {
    InstallationResourceAccessStore store;
    const auto fresh = store.snapshot();
    EXPECT_EQ(fresh.sessionGeneration, 0u);
    EXPECT_FALSE(fresh.hasLoadedCatalog);
    EXPECT_EQ(fresh.catalogRevision, 0);
    EXPECT_EQ(fresh.serverTime, ResourceTime::min());
    EXPECT_TRUE(fresh.itemsByCode.empty());

    store.resetSession();
    // Both calls pass generation 0 while the store is at 1. Even revision 9 and the latest
    // possible time leave no trace.
    EXPECT_FALSE(store.replaceCatalog(catalog(5, {"a"}), fresh.sessionGeneration));
    EXPECT_FALSE(store.install(decision("a", 9, ResourceTime::max()), fresh.sessionGeneration));
    const auto after = store.snapshot();
    EXPECT_EQ(after.sessionGeneration, 1u);
    EXPECT_FALSE(after.hasLoadedCatalog);
    EXPECT_EQ(after.catalogRevision, 0);
    EXPECT_TRUE(after.itemsByCode.empty());

    store.resetSession();
    EXPECT_EQ(store.snapshot().sessionGeneration, 2u);
    // One reset behind is enough to be refused: the store is at 2 and the call passes 1.
    EXPECT_FALSE(store.replaceCatalog(catalog(5, {"a"}), 1));
}

TEST(InstallationResourceAccessStoreTest, TheLastCatalogWinsAndSnapshotsDoNotChange) {
    InstallationResourceAccessStore store;
    EXPECT_TRUE(store.replaceCatalog(catalog(5, {"a", "b"}), 0));
    const auto before = store.snapshot();
    // Revision 3 follows 5 and still wins, so a catalog, unlike a credential answer, may lower the
    // revision.
    EXPECT_TRUE(store.replaceCatalog(catalog(3, {"c"}), 0));
    const auto after = store.snapshot();
    EXPECT_EQ(after.catalogRevision, 3);
    EXPECT_EQ(after.itemsByCode.size(), 1u);
    EXPECT_TRUE(after.itemsByCode.contains("c"));
    EXPECT_EQ(before.itemsByCode.size(), 2u);
}

TEST(InstallationResourceAccessStoreTest, CredentialAnswersMoveRevisionAndTimeOnlyForward) {
    InstallationResourceAccessStore store;
    const auto loaded = catalog(10, {"a"});
    ASSERT_TRUE(store.replaceCatalog(loaded, 0));

    // Revision 4 is below 10 and the time is an hour early, so both stay, yet the item takes the
    // answer's release and availability.
    EXPECT_TRUE(store.install(decision("a", 4, loaded.serverTime - 1h), 0));
    auto snapshot = store.snapshot();
    EXPECT_EQ(snapshot.catalogRevision, 10);
    EXPECT_EQ(snapshot.serverTime, loaded.serverTime);
    EXPECT_EQ(snapshot.itemsByCode.at("a").releaseVersion, "2.0");
    EXPECT_EQ(snapshot.itemsByCode.at("a").availability, ResourceAvailability::disabled);

    // A code the catalog lacks still moves the revision from 10 to 12 and the time by an hour, but
    // adds no item.
    EXPECT_TRUE(store.install(decision("unknown", 12, loaded.serverTime + 1h), 0));
    snapshot = store.snapshot();
    EXPECT_EQ(snapshot.catalogRevision, 12);
    EXPECT_EQ(snapshot.serverTime, loaded.serverTime + 1h);
    EXPECT_FALSE(snapshot.itemsByCode.contains("unknown"));

    // Without a release version the answer is accepted, but its availability is not taken over:
    // the item stays disabled.
    auto partial = decision("a", 12, loaded.serverTime);
    partial.releaseVersion.reset();
    partial.availability = ResourceAvailability::published;
    EXPECT_TRUE(store.install(partial, 0));
    EXPECT_EQ(store.snapshot().itemsByCode.at("a").availability, ResourceAvailability::disabled);
}

}  // namespace
}  // namespace mirel::downloads
