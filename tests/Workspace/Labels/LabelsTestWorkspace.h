#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontValidator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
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
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceLabelsComposition* composition = nullptr;
};

}  // namespace mirel::workspace::testing
