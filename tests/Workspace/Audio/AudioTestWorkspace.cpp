/*
 * Sets up a real workspace on a temporary library and gives the audio tests ways to drive it and
 * to read back what was saved. The constructor adds a package, opens it into a session and
 * installs the audio editing; the destructor winds these down in order. Imports go through the
 * audio model, while the on-disk readers go to the library's files, so a test can compare the
 * shown state with the stored one. Edits finish later, so settle() comes between an edit and a
 * look at the disk.
 */
#include "Workspace/Audio/AudioTestWorkspace.h"

#include <fstream>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProject = "project_audio";

}  // namespace

// For example, littleEndian(16000, 4) yields the bytes 80 3E 00 00, since 16000 is 0x3E80.
std::string littleEndian(std::uint32_t value, int bytes) {
    std::string text;
    for (int index = 0; index < bytes; ++index)
        text.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    return text;
}

AudioTestWorkspace::AudioTestWorkspace() : AudioTestWorkspace(WorkspaceAudioEditingServices{}) {}

// The initializers rely on the order of the members in the class: library comes before repository,
// which refresh and services refer to.
AudioTestWorkspace::AudioTestWorkspace(const WorkspaceAudioEditingServices& audioServices)
    : repository(library.root()), refresh(repository), services{repository, repository, repository,
                                                                repository, repository, refresh,
                                                                repository} {
    library.addPackage(kProject);
    scene::OpenLibraryProjectUseCase open(repository);
    session = std::make_unique<WorkspaceSession>(
        open.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}), services);
    composition = &WorkspaceAudioComposition::install(*session, audioServices);
}

AudioTestWorkspace::~AudioTestWorkspace() {
    // Closes the workspace as the application does, so that no commit outlives the session.
    settle();
    bool closed = false;
    session->flushPendingBackgroundChanges(
        [this, &closed] { session->releaseHistoryResources([&closed] { closed = true; }); });
    workspace::testing::waitUntil([&closed] { return closed; });
    session.reset();
}

WorkspaceAudioModel& AudioTestWorkspace::audio() const {
    return composition->audio();
}

std::optional<scene::SceneAudioTrack> AudioTestWorkspace::trackOnDisk() const {
    return scene::SceneAudioProjection::track(library.documentOnDisk(kProject));
}

std::string AudioTestWorkspace::projectJSONOnDisk() const {
    return repository::testing::RepositoryTestLibrary::readText(library.packagePath(kProject) /
                                                                "project.json");
}

std::int64_t AudioTestWorkspace::revisionOnDisk() const {
    return library.documentOnDisk(kProject).revision;
}

bool AudioTestWorkspace::settle() const {
    // This looks at the audio model alone, not at the history. After an undo, tests therefore wait
    // for the track itself to change before they settle.
    return workspace::testing::waitUntil([this] {
        const auto& model = audio();
        return !model.saveTask() && !model.removalTask() && !model.installationTask() &&
               !model.isSaving() && !model.isBusy();
    });
}

fs::path AudioTestWorkspace::writeWAV(const std::string& name, double seconds) const {
    // The default of one second gives 8000 samples, 16000 data bytes and a RIFF size of 16036. A
    // fraction of a sample is cut off.
    const auto samples = static_cast<std::uint32_t>(seconds * 8000);
    const std::uint32_t dataBytes = samples * 2;
    std::string bytes = "RIFF" + littleEndian(36 + dataBytes, 4) + "WAVEfmt " +
                        littleEndian(16, 4) + littleEndian(1, 2) + littleEndian(1, 2) +
                        littleEndian(8000, 4) + littleEndian(16000, 4) + littleEndian(2, 2) +
                        littleEndian(16, 2) + "data" + littleEndian(dataBytes, 4);
    // The mask keeps samples within 0 to 16383, so none turns negative as a signed 16-bit value.
    // The ramp starts over about every 169 samples.
    for (std::uint32_t index = 0; index < samples; ++index)
        bytes += littleEndian((index * 97) & 0x3FFF, 2);
    return writeFile(name, bytes);
}

fs::path AudioTestWorkspace::writeFile(const std::string& name, const std::string& bytes) const {
    const fs::path file = scratch.path() / name;
    // The stream is a temporary, so the file is flushed and closed before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

bool AudioTestWorkspace::importTrack() {
    audio().importAudio(writeWAV("theme.wav"));
    return settle() && audio().track().has_value() && !audio().failure();
}

}  // namespace mirel::workspace::testing
