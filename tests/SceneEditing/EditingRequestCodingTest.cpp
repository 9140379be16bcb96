/*
 * Checks that the request and result records of the camera-clip and device-screen edits survive a
 * trip through JSON. A shared template encodes a record, decodes it again, compares the two and
 * looks up one optional key in the encoded object; the first test calls it on the same record
 * before and after its optional fields are filled. The second test takes the JSON of a
 * default-built request and puts in one bad enumeration text, so that text is the sole change. No
 * project is opened.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeRequest.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimResult.h"

namespace mirel::editing::testing {
namespace {

// Each request reads back equal from its JSON form, with its optional fields present and absent,
// and leaves absent fields out.
template <class Record>
void expectRoundTrip(const Record& record, const char* optionalKey, bool present) {
    const scene::JSONValue json = record.toJSON();
    EXPECT_EQ(Record::fromJSON(json), record);
    // The key is looked up in the encoded object because the equality check alone would not show
    // whether an empty field was left out or written as a null.
    EXPECT_EQ(json.object()->find(optionalKey) != nullptr, present) << optionalKey;
}

TEST(EditingRequestCodingTest, RequestsRoundTripAndOmitAbsentFields) {
    scene::ImportSceneDeviceScreenMediaRequest import;
    import.projectID = "p";
    import.requestID = "r";
    import.sourceURL = "file:///tmp/a.mp4";
    import.kind = scene::SceneBackgroundMediaKind::video;
    expectRoundTrip(import, "videoPlayback", false);
    expectRoundTrip(import, "automaticFallbackOrientation", false);
    import.videoPlayback = scene::SceneBackgroundVideoPlayback{false, 0, 1.5};
    import.automaticFallbackOrientation = scene::SceneDeviceScreenOrientation::landscape;
    import.orientationPolicy = scene::SceneDeviceScreenOrientationPolicy::portrait;
    expectRoundTrip(import, "videoPlayback", true);
    expectRoundTrip(import, "automaticFallbackOrientation", true);

    scene::UpdateSceneDeviceScreenVideoTrimRequest trim;
    trim.projectID = "p";
    expectRoundTrip(trim, "trim", false);
    trim.trim = scene::SceneVideoTrimRange{0.25, 1.5};
    expectRoundTrip(trim, "trim", true);
    scene::UpdateSceneDeviceScreenVideoTrimResult trimmed;
    expectRoundTrip(trimmed, "trim", false);

    scene::UpdateCameraAnimationTimingRequest timing;
    timing.clipID = "intro";
    expectRoundTrip(timing, "easing", false);
    timing.easing = scene::SceneCameraAnimationEasingPreset::easeInOut;
    timing.durationSeconds = 2.5;
    timing.jumpCut = false;
    expectRoundTrip(timing, "easing", true);
    expectRoundTrip(timing, "jumpCut", true);

    scene::CreateCameraAnimationAtTimeRequest create;
    create.proposedStartTimeSeconds = 1.5;
    expectRoundTrip(create, "proposedEndTimeSeconds", false);
    create.proposedEndTimeSeconds = 2.5;
    expectRoundTrip(create, "proposedEndTimeSeconds", true);
    // 0.0 and -0.0 compare equal but differ in their sign bit, so a hash taken over the raw bits
    // would separate two equal requests. Equal requests must hash alike, or a hashed container
    // could hold both.
    auto negativeZero = create;
    negativeZero.proposedStartTimeSeconds = 0.0;
    auto positiveZero = negativeZero;
    negativeZero.proposedStartTimeSeconds = -0.0;
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(negativeZero.hash(), positiveZero.hash());
}

TEST(EditingRequestCodingTest, UnknownEnumerationTextsAreRefused) {
    // The object is copied out because the request and its JSON are temporaries that end with this
    // statement, while the copy is edited on the next line.
    scene::JSONObject timing = *scene::UpdateCameraAnimationTimingRequest{}.toJSON().object();
    timing.set("easing", scene::JSONValue("wobble"));
    EXPECT_THROW(scene::UpdateCameraAnimationTimingRequest::fromJSON(timing),
                 scene::JSONDecodingFailure);
    scene::JSONObject import = *scene::ImportSceneDeviceScreenMediaRequest{}.toJSON().object();
    import.set("orientationPolicy", scene::JSONValue("sideways"));
    EXPECT_THROW(scene::ImportSceneDeviceScreenMediaRequest::fromJSON(import),
                 scene::JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::editing::testing
