/*
 * Checks that a camera endpoint update survives a trip through JSON and that incomplete or unknown
 * input is refused. Both tests start from the valid object built by updateObject and change one
 * member, so the outcome can be traced to that member.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

namespace mirel::scene {
namespace {

JSONObject updateObject() {
    SceneCameraAnimationEndpointUpdate update;
    update.clipID = "clip_1";
    update.targetCameraID = "camera_main";
    update.endpoint = SceneCameraAnimationEndpoint::end;
    update.settings = SceneCameraSettings::workspaceDefault();
    // toJSON returns a temporary, so the object is copied out within this statement, before the
    // temporary is destroyed.
    return *update.toJSON().object();
}

TEST(SceneCameraAnimationEndpointUpdate, RoundTripsAndDropsUnknownKeys) {
    JSONObject object = updateObject();
    object.set("extra", JSONValue(1));
    const SceneCameraAnimationEndpointUpdate decoded =
        SceneCameraAnimationEndpointUpdate::fromJSON(JSONValue(object));
    EXPECT_EQ(decoded.endpoint, SceneCameraAnimationEndpoint::end);
    EXPECT_EQ(decoded.clipID, "clip_1");
    // Unknown keys are lost on decoding, so this type cannot carry extra data through a load and
    // save.
    EXPECT_FALSE(decoded.toJSON().object()->contains("extra"));
    EXPECT_EQ(SceneCameraAnimationEndpointUpdate::fromJSON(decoded.toJSON()), decoded);
    EXPECT_EQ(*decoded.toJSON().object()->find("endpoint"), JSONValue("end"));
}

TEST(SceneCameraAnimationEndpointUpdate, RefusesMissingSettingsAndUnknownEndpoints) {
    JSONObject withoutSettings = updateObject();
    withoutSettings.erase("settings");
    EXPECT_THROW(SceneCameraAnimationEndpointUpdate::fromJSON(JSONValue(withoutSettings)),
                 JSONDecodingFailure);
    // Endpoint names are matched exactly: "Start" with a capital is refused just like an unknown
    // word or an empty string.
    for (const char* endpoint : {"middle", "Start", ""}) {
        JSONObject object = updateObject();
        object.set("endpoint", JSONValue(endpoint));
        EXPECT_THROW(SceneCameraAnimationEndpointUpdate::fromJSON(JSONValue(object)),
                     JSONDecodingFailure)
            << endpoint;
    }
}

}  // namespace
}  // namespace mirel::scene
