#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Repository/RepositoryTestLibrary.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {

inline constexpr const char* kMainCamera = "camera_main";

// A library with one project whose active camera is "camera_main" on a 10 s, 30 fps timeline, and
// the real repository.
class CameraEditingTestProject {
public:
    CameraEditingTestProject();

    repository::FileProjectRepository& repository() { return repository_; }
    scene::SceneDocument documentOnDisk() const { return library_.documentOnDisk(kProjectID); }
    std::int64_t revision() const { return documentOnDisk().revision; }
    // The active camera as stored.
    scene::SceneCameraSettings camera() const;
    std::vector<scene::SceneCameraAnimationClip> clipsOnDisk() const;

    // A 1 s clip of the active camera from `start`, its field of view widening by 5 degrees.
    scene::SceneCameraAnimationClip clip(const std::string& id, double start) const;
    // Commits the clips in one transaction under `requestID`.
    void seedClips(const std::vector<scene::SceneCameraAnimationClip>& clips,
                   const std::string& requestID = "seed");

private:
    repository::testing::RepositoryTestLibrary library_;
    repository::FileProjectRepository repository_;
};

}  // namespace mirel::editing::testing
