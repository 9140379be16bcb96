#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontValidator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/TestSupport.h"

namespace mirel::workspace {
class WorkspaceLabelsComposition;
class WorkspaceLabelsModel;
}  // namespace mirel::workspace

namespace mirel::workspace::testing {

// The system's font check, except for the names it is told to refuse.
class RefusingFontValidator final : public scene::SceneDirectionalLabelFontValidating {
public:
    bool isInstalledFont(std::string_view postScriptName) const override {
        return !refused.contains(std::string(postScriptName)) &&
               system.isInstalledFont(postScriptName);
    }
    std::set<std::string> refused;
    catalog::FontconfigDirectionalLabelFontValidator system;
};

// The library's opening as the synchronisation reads the project, each read starting
// `delayMilliseconds` late (a large project, a slow machine).
class DelayedProjectOpening final : public scene::LibraryProjectOpening {
public:
    explicit DelayedProjectOpening(scene::LibraryProjectOpening& repository)
        : repository_(repository) {}
    scene::OpenLibraryProjectResult openLibraryProject(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds.load()));
        return repository_.openLibraryProject(request, stop);
    }
    std::atomic<int> delayMilliseconds = 0;

private:
    scene::LibraryProjectOpening& repository_;
};

// An open workspace on a temporary library with the label editing installed; the project starts
// with `labels` stored when given.
class LabelsTestWorkspace {
public:
    explicit LabelsTestWorkspace(
        const std::optional<scene::SceneDirectionalLabelSettings>& labels = std::nullopt,
        std::set<std::string> refusedFonts = {});
    ~LabelsTestWorkspace();

    WorkspaceLabelsModel& labels() const;
    scene::SceneDirectionalLabelSettings labelsOnDisk() const;
    std::string projectJSONOnDisk() const;
    std::int64_t revisionOnDisk() const;
    // Waits until the model neither saves nor has work queued.
    bool settle() const;
    void undo() const;

    static constexpr const char* kProject = "project_labels";

    RefusingFontValidator fonts;
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    DelayedProjectOpening opening;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceLabelsComposition* composition = nullptr;
};

}  // namespace mirel::workspace::testing
