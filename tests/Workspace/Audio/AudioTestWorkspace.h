#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/TestSupport.h"

namespace mirel::workspace {
struct WorkspaceAudioEditingServices;
class WorkspaceAudioComposition;
class WorkspaceAudioModel;
}  // namespace mirel::workspace

namespace mirel::workspace::testing {

// An open workspace on a temporary library with the audio editing installed.
class AudioTestWorkspace {
public:
    AudioTestWorkspace();
    explicit AudioTestWorkspace(const WorkspaceAudioEditingServices& audioServices);
    ~AudioTestWorkspace();

    WorkspaceAudioModel& audio() const;
    std::optional<scene::SceneAudioTrack> trackOnDisk() const;
    std::string projectJSONOnDisk() const;
    std::int64_t revisionOnDisk() const;
    // Waits until the model neither saves, removes nor installs.
    bool settle() const;
    // A mono 16-bit PCM WAV of `seconds` at 8 kHz in the temporary folder.
    std::filesystem::path writeWAV(const std::string& name, double seconds = 1) const;
    // A file of `bytes` in the temporary folder.
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) const;
    // Imports a generated WAV and waits for it; false when the import failed.
    bool importTrack();

    mirel::testing::TemporaryDirectory scratch;
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceAudioComposition* composition = nullptr;
};

// The `bytes` lowest bytes of `value`, least significant first, as WAV headers store numbers.
std::string littleEndian(std::uint32_t value, int bytes);

}  // namespace mirel::workspace::testing
