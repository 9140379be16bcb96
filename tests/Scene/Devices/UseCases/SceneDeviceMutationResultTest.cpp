/*
 * Checks how a finished transaction, the document after it and a list of device identifiers are
 * turned into the result of a device mutation. The helpers build a document of plain devices and a
 * transaction that either did or did not change the project. The first test covers which
 * identifiers are listed and counted, the second the JSON form and what its reader tolerates.
 */
#include <gtest/gtest.h>

#include <string>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

SceneDocument documentWith(std::size_t deviceCount) {
    std::vector<SceneDeviceInstance> devices;
    for (std::size_t index = 0; index < deviceCount; ++index) {
        SceneDeviceInstance device;
        device.id = "d" + std::to_string(index);
        device.deviceID = "mirel.phone";
        // The extension field is there to be dropped: a later check finds it missing from the
        // device summaries in the result.
        device.transform.extensionFields.set("kept", "yes");
        devices.push_back(device);
    }
    // The devices are projected onto a document decoded from a fixture, so everything apart from
    // them comes from that stored file. The test needs the fixture to be readable.
    const SceneDocument base =
        SceneDocumentCodec().decode(mirel::testing::readFixture("Scene/Document/minimal.json"));
    return SceneDeviceProjection::applying(devices, base);
}

SceneMutationTransactionResult transaction(bool changed) {
    SceneMutationTransactionResult made;
    made.projectID = "project_a";
    made.previousRevision = 3;
    // A change moves the revision on by one, from 3 to 4; without a change it stays equal to the
    // previous revision, so the two fields never contradict the flag.
    made.revision = changed ? 4 : 3;
    made.requestID = "r";
    made.changed = changed;
    return made;
}

TEST(SceneDeviceMutationResultTest, ListsDistinctChangedDevicesCutAt128) {
    const SceneDocument document = documentWith(2);
    // The repeated identifier is dropped before counting, so three entries give a list and a count
    // of two.
    const auto repeated =
        SceneDeviceMutationExecutor::result(transaction(true), document, {"a", "b", "a"});
    EXPECT_EQ(repeated.changedDeviceIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(repeated.changedDeviceCount, 2);

    // The transaction's flag outweighs the identifiers passed in: nothing changed, so "a" is not
    // reported. The devices of the document are still listed, both of them.
    const auto unchanged = SceneDeviceMutationExecutor::result(transaction(false), document, {"a"});
    EXPECT_TRUE(unchanged.changedDeviceIDs.empty());
    EXPECT_EQ(unchanged.changedDeviceCount, 0);
    EXPECT_EQ(unchanged.devices.size(), 2u);
    EXPECT_TRUE(unchanged.devices[0].transform.extensionFields.empty());

    // The two counts lie at and beyond the cut. With 128 identifiers all are listed and none
    // omitted; with 130 the list stops at 128, while the total stays 130 and the omitted count is
    // 2.
    for (const std::size_t count : {128u, 130u}) {
        std::vector<std::string> identifiers;
        for (std::size_t index = 0; index < count; ++index) {
            identifiers.push_back("id" + std::to_string(index));
        }
        const auto cut =
            SceneDeviceMutationExecutor::result(transaction(true), document, identifiers);
        EXPECT_EQ(cut.changedDeviceIDs.size(), 128u);
        EXPECT_EQ(cut.changedDeviceCount, static_cast<std::int64_t>(count));
        EXPECT_EQ(cut.omittedChangedDeviceIDCount, static_cast<std::int64_t>(count) - 128);
    }
}

TEST(SceneDeviceMutationResultTest, CodedFormLeavesOutAbsentColourAndReadsMissingWarnings) {
    const auto result =
        SceneDeviceMutationExecutor::result(transaction(true), documentWith(1), {"d0"});
    EXPECT_EQ(SceneDeviceMutationResult::fromJSON(result.toJSON()), result);
    EXPECT_FALSE(result.devices[0].toJSON().object()->contains("colorID"));

    // The object is copied so that a key can be taken out. A result coded without warnings must
    // read back with an empty list and not fail.
    JSONObject coded = *result.toJSON().object();
    coded.erase("warnings");
    EXPECT_TRUE(SceneDeviceMutationResult::fromJSON(coded).warnings.empty());
    JSONObject summary = *result.devices[0].toJSON().object();
    // The same leniency holds inside each device summary, where missing articulation values read
    // as none.
    summary.erase("articulationValues");
    EXPECT_TRUE(SceneDeviceSummary::fromJSON(summary).articulationValues.empty());
}

}  // namespace
}  // namespace mirel::scene
