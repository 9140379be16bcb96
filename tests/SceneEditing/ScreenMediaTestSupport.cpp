/*
 * Sets up a project holding phone "a", binds an importer to that project's repository, and gives
 * tests helpers that write a movie, import it and read the stored screen back from disk. Requests
 * copy the project's revision when they are built, so one built before another edit carries the
 * older revision.
 */
#include "SceneEditing/ScreenMediaTestSupport.h"

#include <cmath>

#include "Repository/MediaTestFiles.h"

namespace mirel::editing::testing {

void ScreenMediaTestProject::resetProject() {
    // The importer was built on the old project's repository, so it goes first. The old project is
    // then destroyed before its successor is constructed, so the two never exist together.
    importer_.reset();
    project.reset();
    project = std::make_unique<SceneEditingTestProject>(
        std::vector<scene::SceneDeviceInstance>{device("a", "mirel.phone")});
    importer_ = std::make_unique<scene::ImportSceneDeviceScreenMediaUseCase>(project->repository(),
                                                                             inspector);
}

scene::ImportSceneDeviceScreenMediaRequest ScreenMediaTestProject::importRequest(
    const std::filesystem::path& file, scene::SceneBackgroundMediaKind kind,
    const std::string& requestID) const {
    scene::ImportSceneDeviceScreenMediaRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = project->revision();
    request.requestID = requestID;
    request.sourceURL = "file://" + file.string();
    request.kind = kind;
    request.targetInstanceID = "a";
    request.expectedDeviceID = "mirel.phone";
    request.screenSlotID = kScreenSlot;
    return request;
}

scene::ImportSceneDeviceScreenMediaResult ScreenMediaTestProject::importMovie(
    const std::string& name, double seconds, bool hasAudio) {
    mirel::testing::media::MovieOptions options;
    options.framesPerSecond = 10;
    // At 10 frames per second, 2.0 seconds gives 20 frames and 0.5 gives 5. Rounding keeps a
    // product just below a whole number from losing a frame.
    options.frames = static_cast<int>(std::lround(seconds * options.framesPerSecond));
    options.hasAudio = hasAudio;
    const std::filesystem::path file = sources() / name;
    mirel::testing::media::writeMovie(file, options);
    // The request ID derives from the file name, so two imports under one name in the same project
    // share an ID.
    return importer().execute(
        importRequest(file, scene::SceneBackgroundMediaKind::video, "import-" + name), {});
}

scene::SceneDeviceScreenPresentation ScreenMediaTestProject::screenOnDisk() const {
    for (const scene::SceneDeviceInstance& instance : project->devicesOnDisk()) {
        if (instance.id == "a") {
            const auto found = instance.screenPresentations.find(kScreenSlot);
            if (found != instance.screenPresentations.end()) {
                return found->second;
            }
        }
    }
    // ADD_FAILURE marks the test failed without leaving the function, so a value must still be
    // returned.
    ADD_FAILURE() << "the phone has no stored screen presentation";
    return {};
}

}  // namespace mirel::editing::testing
