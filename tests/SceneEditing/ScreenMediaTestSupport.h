#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaUseCase.h"
#include "SceneEditing/SceneEditingTestProject.h"
#include "TestSupport/TestSupport.h"

namespace mirel::editing::testing {

inline constexpr const char* kScreenSlot = "screen";

// Passes every call on to another inspector and counts them.
class CountingInspector final : public scene::SceneDeviceScreenMediaInspecting {
public:
    explicit CountingInspector(const scene::SceneDeviceScreenMediaInspecting& inner)
        : inner_(inner) {}
    mutable std::atomic<int> calls{0};
    scene::SceneDeviceScreenMediaMetadata inspectSceneDeviceScreenMedia(
        const std::filesystem::path& file, scene::SceneBackgroundMediaKind kind,
        std::stop_token stop) const override {
        ++calls;
        return inner_.inspectSceneDeviceScreenMedia(file, kind, stop);
    }

private:
    const scene::SceneDeviceScreenMediaInspecting& inner_;
};

// Reports the same metadata for every file.
class FixedInspector final : public scene::SceneDeviceScreenMediaInspecting {
public:
    explicit FixedInspector(scene::SceneDeviceScreenMediaMetadata metadata) : metadata_(metadata) {}
    scene::SceneDeviceScreenMediaMetadata inspectSceneDeviceScreenMedia(
        const std::filesystem::path&, scene::SceneBackgroundMediaKind,
        std::stop_token) const override {
        return metadata_;
    }

private:
    scene::SceneDeviceScreenMediaMetadata metadata_;
};

// A project with one phone "a", the real repository and inspector, and a folder of source files
// outside the library.
class ScreenMediaTestProject : public ::testing::Test {
protected:
    ScreenMediaTestProject() { resetProject(); }

    // Starts over with a fresh project (the source folder stays).
    void resetProject();
    const std::filesystem::path& sources() const { return sources_.path(); }
    const scene::ImportSceneDeviceScreenMediaUseCase& importer() const { return *importer_; }

    // An import of `file` onto the phone's screen at the project's revision, automatic policy.
    scene::ImportSceneDeviceScreenMediaRequest importRequest(const std::filesystem::path& file,
                                                             scene::SceneBackgroundMediaKind kind,
                                                             const std::string& requestID) const;
    // Writes a movie into the source folder and imports it; returns the result.
    scene::ImportSceneDeviceScreenMediaResult importMovie(const std::string& name,
                                                          double seconds = 0.5,
                                                          bool hasAudio = false);
    // The phone's screen presentation as stored on disk.
    scene::SceneDeviceScreenPresentation screenOnDisk() const;

    std::unique_ptr<SceneEditingTestProject> project;
    repository::SystemSceneDeviceScreenMediaInspector inspector;

private:
    mirel::testing::TemporaryDirectory sources_;
    std::unique_ptr<scene::ImportSceneDeviceScreenMediaUseCase> importer_;
};

}  // namespace mirel::editing::testing
