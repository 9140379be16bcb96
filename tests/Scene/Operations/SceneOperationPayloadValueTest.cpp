/*
 * Exercises payloads as plain values: assigning one held case over another, assigning a payload to
 * itself, and building a payload from a case struct. The sample list in the shared header feeds
 * the first two tests, so a sample added there is covered by them without further work. Results
 * are compared through the payload's own equality, backed by its kind and, in the last test, by
 * the address of a string buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "SceneOperationTestSamples.h"

namespace mirel::scene {
namespace {

using P = SceneOperationPayload;

std::vector<P> samplePayloads() {
    std::vector<P> payloads;
    for (testing::PayloadSample& sample : testing::allPayloadSamples()) {
        payloads.push_back(std::move(sample.payload));
    }
    return payloads;
}

TEST(SceneOperationPayloadValueTest, AssignmentBetweenAnyTwoCasesGivesTheAssignedPayload) {
    const std::vector<P> payloads = samplePayloads();
    for (const P& target : payloads) {
        for (const P& source : payloads) {
            SCOPED_TRACE(std::string(target.caseName()) + " = " + std::string(source.caseName()));
            P copied = target;
            copied = source;
            EXPECT_EQ(copied, source);
            EXPECT_EQ(copied.kind(), source.kind());

            P moved = target;
            // The move consumes a copy, because source is a const element that later pairs compare
            // against.
            P donor = source;
            moved = std::move(donor);
            EXPECT_EQ(moved, source);
        }
    }
}

TEST(SceneOperationPayloadValueTest, SelfAssignmentKeepsThePayload) {
    for (const P& sample : samplePayloads()) {
        SCOPED_TRACE(std::string(sample.caseName()));
        P payload = sample;
        // Assigning through a reference names the same object, so source and target share storage
        // during the assignment.
        const P& alias = payload;
        payload = alias;
        EXPECT_EQ(payload, sample);
        P& self = payload;
        payload = std::move(self);
        EXPECT_EQ(payload, sample);
    }
}

TEST(SceneOperationPayloadValueTest, ACaseIsCopiedFromLvaluesAndMovedFromRvalues) {
    P::SetDeviceColor color{"device_1", "phone_pro", "graphite"};

    const P fromLvalue = color;
    EXPECT_EQ(*fromLvalue.get<P::SetDeviceColor>(), color);
    EXPECT_EQ(color.instanceID, "device_1");

    const P::SetDeviceColor& constColor = color;
    // std::move on a const reference gives a const rvalue, which cannot be emptied, so color must
    // keep its strings.
    const P fromConstRvalue = std::move(constColor);
    EXPECT_EQ(color.instanceID, "device_1");
    EXPECT_EQ(fromConstRvalue, fromLvalue);

    // Common string implementations keep short text inside the object. Sixty-four characters force
    // a heap buffer, whose address can then follow the move.
    std::string longID(64, 'd');
    P::RemoveDevice removal{longID};
    const char* const buffer = removal.instanceID.data();
    const P fromRvalue = std::move(removal);
    EXPECT_EQ(fromRvalue.kind(), SceneOperationPayloadKind::removeDevice);
    EXPECT_EQ(fromRvalue.get<P::RemoveDevice>()->instanceID, longID);
    // A moved string hands over its heap buffer rather than copying it.
    EXPECT_EQ(fromRvalue.get<P::RemoveDevice>()->instanceID.data(), buffer);
}

}  // namespace
}  // namespace mirel::scene
