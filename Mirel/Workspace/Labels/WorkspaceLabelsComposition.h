#pragma once

#include <QObject>
#include <memory>
#include <string>

namespace mirel::scene {
class ProjectOperationFailure;
class InstalledDirectionalLabelFontCatalogProviding;
class ListInstalledDirectionalLabelFontsUseCase;
class SceneDirectionalLabelFontValidating;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceLabelsModel;
class WorkspaceLabelsPositionEditing;
class WorkspaceSession;
class WorkspaceView;

// Where the label editing finds the installed fonts; none: the system's (fontconfig). Both
// outlive the session.
struct WorkspaceLabelsEditingServices {
    const scene::SceneDirectionalLabelFontValidating* fontValidator = nullptr;
    const scene::InstalledDirectionalLabelFontCatalogProviding* fontCatalog = nullptr;
};

// The label editing of one open workspace: the label update and installed-font use cases and the
// labels model (registered as the session's `labels` editor, saving in the session's commit
// turn, its stored fonts checked once after opening). `attach` puts the labels section into a
// window and shows the model's failures as alerts.
//
// Owned by the session (a child QObject). Construction throws when the stored labels cannot be
// read (the workspace then does not open).
class WorkspaceLabelsComposition final : public QObject {
    Q_OBJECT
public:
    static WorkspaceLabelsComposition& install(WorkspaceSession& session,
                                               const WorkspaceLabelsEditingServices& services = {});
    static WorkspaceLabelsComposition* of(WorkspaceSession& session);
    ~WorkspaceLabelsComposition() override;

    WorkspaceLabelsModel& labels() const { return *model_; }
    // Shared, so that a font load still running when the workspace closes keeps what it reads.
    std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> listInstalledFonts()
        const;

    // The timeline side of the label position controls (not owned; nullptr: no controls).
    void setPositionEditing(WorkspaceLabelsPositionEditing* editing) { positionEditing_ = editing; }
    WorkspaceLabelsPositionEditing* positionEditing() const { return positionEditing_; }

    // Registers the labels section of `view` and its failure alerts.
    void attach(WorkspaceView& view);
    // The title key of the labels' failure alert: a font that is not installed is said as such
    // (text typed in a font the labels already used is saved all the same, drawn with a fallback
    // face); anything else could not be saved.
    static std::string failureTitleKey(const scene::ProjectOperationFailure& failure);

private:
    struct Services;
    WorkspaceLabelsComposition(WorkspaceSession& session,
                               const WorkspaceLabelsEditingServices& services);

    WorkspaceSession& session_;
    std::shared_ptr<Services> services_;
    std::unique_ptr<WorkspaceLabelsModel> model_;
    WorkspaceLabelsPositionEditing* positionEditing_ = nullptr;
};

}  // namespace mirel::workspace
