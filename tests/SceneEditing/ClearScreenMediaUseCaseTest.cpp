/*
 * Checks how two screen media use cases, clearing the media and setting a video's volume, refuse a
 * request that does not fit the stored device. Each test fills one request, runs it, then changes
 * a single field and runs it again. Fields changed earlier stay as they are, so the failure that
 * comes back also shows which check runs first.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeUseCase.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

// Refuses every screen slot.
class NoScreens final : public catalog::SceneDeviceScreenCatalogValidating {
public:
    // The text differs from the media mismatch message, which lets a test tell which of the two
    // checks refused.
    void validateScreenSlot(const std::string&, const std::string&,
                            std::stop_token) const override {
        throw scene::ProjectOperationFailure(
            scene::ProjectOperationFailure::Code::invalidDevice,
            "The requested device does not contain that screen surface.", true, true);
    }
};

TEST(ClearScreenMediaUseCaseTest, RefusesAScreenWithoutTheExpectedMediaAndBadIdentifiers) {
    SceneEditingTestProject project{{device("a", "mirel.phone")}};
    scene::ClearSceneDeviceScreenMediaUseCase clear{project.repository()};
    scene::ClearSceneDeviceScreenMediaRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = project.revision();
    request.requestID = "clear-1";
    request.instanceID = "a";
    request.expectedDeviceID = "mirel.phone";
    request.screenSlotID = "main";
    // Device "a" was created without naming any media, so expecting "asset_photo" cannot match
    // what is stored.
    request.expectedMediaAssetID = "asset_photo";
    EXPECT_EQ(failureOf([&] { clear.execute(request, {}); }).message,
              "The target device screen media changed before it was cleared.");

    // The request is unchanged and would still fail on the media, yet the catalog's message comes
    // back: the screen slot is validated before the media is compared.
    NoScreens catalog;
    scene::ClearSceneDeviceScreenMediaUseCase checked{project.repository(), &catalog};
    EXPECT_EQ(failureOf([&] { checked.execute(request, {}); }).message,
              "The requested device does not contain that screen surface.");

    // Without the "asset_" prefix of the earlier value, the identifier itself is refused.
    request.expectedMediaAssetID = "photo";
    EXPECT_EQ(failureOf([&] { clear.execute(request, {}); }).code,
              scene::ProjectOperationFailure::Code::invalidBackground);
    // The bad media identifier is still in the request, so a revision conflict here means that the
    // revision is checked ahead of it.
    request.expectedRevision = -1;
    EXPECT_EQ(failureOf([&] { clear.execute(request, {}); }).code,
              scene::ProjectOperationFailure::Code::revisionConflict);
}

TEST(ScreenVideoAudioVolumeUseCaseTest, RefusesVolumesOutOfRangeAndAScreenWithoutThatVideo) {
    SceneEditingTestProject project{{device("a", "mirel.phone")}};
    scene::UpdateSceneDeviceScreenVideoAudioVolumeUseCase volume{project.repository()};
    scene::UpdateSceneDeviceScreenVideoAudioVolumeRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = project.revision();
    request.requestID = "volume-1";
    request.instanceID = "a";
    request.expectedDeviceID = "mirel.phone";
    request.screenSlotID = "main";
    request.expectedMediaAssetID = "asset_video";
    // A volume in range gets as far as the comparison with the stored video, which this device
    // lacks.
    request.volume = 0.5;
    EXPECT_EQ(failureOf([&] { volume.execute(request, {}); }).message,
              "The target device screen video changed before its audio volume update.");
    // The video is still missing, but the volume message wins, so the range is checked first.
    for (const double outside : {-0.1, 1.1}) {
        request.volume = outside;
        EXPECT_EQ(failureOf([&] { volume.execute(request, {}); }).message,
                  "The device screen video audio volume is invalid.");
    }
    // None of the three refusals committed anything.
    EXPECT_EQ(project.revision(), request.expectedRevision);
}

}  // namespace
}  // namespace mirel::editing::testing
