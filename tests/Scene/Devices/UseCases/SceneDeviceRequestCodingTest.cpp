/*
 * Round-trips the request types for device edits through JSON and checks what their readers
 * accept. The two templates do the shared work: one fills in the fields common to the requests,
 * the other encodes, decodes and compares. The test then goes through the requests one after
 * another, adding cases for absent, null, unknown, malformed and missing members.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationRequest.h"
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationRequest.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorRequest.h"

namespace mirel::scene {
namespace {

// Takes the request by value and returns the filled copy, so a call can start from a temporary. It
// fits any type that has these four members.
template <class Request>
Request withCommonFields(Request request) {
    request.projectID = "project_a";
    request.expectedRevision = 7;
    request.requestID = "r-1";
    request.author = SceneOperationAuthor::mcpClient;
    return request;
}

template <class Request>
void expectRoundTrip(const Request& request) {
    const JSONValue coded = request.toJSON();
    EXPECT_EQ(Request::fromJSON(coded), request);
    // The written text differs from the enumerator's name, so this fails if the name itself were
    // written, which a round trip alone would not show.
    EXPECT_EQ(*coded.object()->at("author").string(), "mcp_client");
}

TEST(SceneDeviceRequestCodingTest, RequestsRoundTripAndLeaveOutAbsentOptionals) {
    auto add = withCommonFields(AddSceneDeviceIntentRequest{});
    add.deviceID = "mirel.phone";
    expectRoundTrip(add);
    // An absent optional leaves its key out of the object altogether; it is not written as null.
    EXPECT_FALSE(add.toJSON().object()->contains("variantID"));
    EXPECT_FALSE(add.toJSON().object()->contains("transform"));
    add.variantID = "v";
    add.transform = SceneDeviceTransform::identity();
    expectRoundTrip(add);

    auto color = withCommonFields(UpdateSceneDeviceColorRequest{});
    color.instanceID = "a";
    color.expectedDeviceID = "mirel.phone";
    expectRoundTrip(color);
    JSONObject nullColor = *color.toJSON().object();
    // Reading is more lenient than writing. A null colour decodes to the same request as one where
    // it was never set, and a key the type does not know is ignored, so the result still equals
    // `color`.
    nullColor.set("colorID", nullptr);
    nullColor.set("unknown", 1);
    EXPECT_EQ(UpdateSceneDeviceColorRequest::fromJSON(nullColor), color);

    auto articulation = withCommonFields(UpdateSceneDeviceArticulationRequest{});
    // A quarter is exact in binary, so the decoded value can be compared for plain equality.
    articulation.value = 0.25;
    expectRoundTrip(articulation);

    auto layout = withCommonFields(ApplySceneDeviceLayoutIntentRequest{});
    layout.settings.mode = SceneDeviceLayoutMode::grid;
    expectRoundTrip(layout);

    auto orientation = withCommonFields(UpdateSceneDeviceScreenOrientationRequest{});
    orientation.orientation = SceneDeviceScreenOrientationPolicy::landscape;
    expectRoundTrip(orientation);
    JSONObject badOrientation = *orientation.toJSON().object();
    // An orientation outside the known set must be refused, not replaced by a default.
    badOrientation.set("orientation", "sideways");
    EXPECT_THROW(UpdateSceneDeviceScreenOrientationRequest::fromJSON(badOrientation),
                 JSONDecodingFailure);

    auto fill = withCommonFields(UpdateSceneDeviceScreenContentModeRequest{});
    fill.contentMode = SceneBackgroundMediaContentMode::stretch;
    expectRoundTrip(fill);

    JSONObject missing = *fill.toJSON().object();
    // The request identifier is required, so dropping its key is an error, in contrast to the
    // optional members above.
    missing.erase("requestID");
    EXPECT_THROW(UpdateSceneDeviceScreenContentModeRequest::fromJSON(missing), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
