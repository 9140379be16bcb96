#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Articulation/WorkspaceArticulationEditingPorts.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditSession.h"
#include "Mirel/Workspace/Views/WorkspaceWeakTarget.h"

namespace mirel::scene {
class SceneDeviceArticulationCatalogValidating;
class SceneMutationIntentTransacting;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// One clip endpoint at the boundary an articulation edit moves together with the others, and the
// value the slider shows for the boundary (its representative endpoint's).
struct WorkspaceArticulationEndpointSelection {
    std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates;
    double value = 0;
    friend bool operator==(const WorkspaceArticulationEndpointSelection&,
                           const WorkspaceArticulationEndpointSelection&) = default;
};

// The articulation side of the workspace device model behind the device inspector's articulation
// sliders (a laptop lid): which value a slider shows and what its edit may change (the instance's
// static value when the articulation has no clip; otherwise, while the timeline is paused and
// idle, the clip endpoints at the boundary nearest to the playhead), the live preview of a drag
// on the canvas, and the commits through the workspace's commit turn, refusing an edit whose
// document changed meanwhile. Main thread only.
class WorkspaceDeviceArticulationEditing final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        std::string projectID;
        scene::SceneMutationIntentTransacting& transactor;
        const scene::SceneDeviceArticulationCatalogValidating& catalog;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The workspace's current document.
        std::function<const scene::SceneDocument&()> document;
        WorkspaceArticulationDeviceHosting& host;
    };

    explicit WorkspaceDeviceArticulationEditing(Collaborators collaborators,
                                                QObject* parent = nullptr);
    ~WorkspaceDeviceArticulationEditing() override;

    // The workspace's timeline; `owner` is its lifetime.
    void setTimeline(WorkspaceArticulationTimelineReading* timeline, QObject* owner);

    WorkspaceDeviceArticulationEditPresentation articulationEditPresentation(
        const catalog::DeviceArticulationSummary& definition) const;
    void previewSelectedArticulation(const catalog::DeviceArticulationSummary& definition,
                                     double value,
                                     const WorkspaceDeviceArticulationEditSession& session);
    void commitStaticArticulation(const catalog::DeviceArticulationSummary& definition,
                                  double value,
                                  const WorkspaceDeviceArticulationEditSession& session);
    void commitArticulationEndpoints(
        std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates,
        const WorkspaceDeviceArticulationEditSession& session);

    // The complete articulation values the canvas shows for instances being previewed.
    const std::map<std::string, std::map<std::string, double>>& previewArticulationValues() const {
        return previews_;
    }
    // The device model empties every preview when its selection changes or it reloads.
    void clearPreviews();
    // After endpoints the device model committed: the timeline sees the stored document and the
    // previews go.
    void landedEndpointsCommitted();
    // What the canvas shows at a time: the evaluated values of every instance.
    static std::map<std::string, std::map<std::string, double>> timelineValues(
        const scene::SceneDocument& document, double timeSeconds);
    // The coincident endpoints nearest to `time` (within 1e-6 s of each other), ordered by
    // `endpointCandidateOrder`; none without clips.
    static std::optional<WorkspaceArticulationEndpointSelection>
    nearestArticulationEndpointSelection(
        const std::vector<scene::SceneDeviceArticulationAnimationClip>& clips, double time);
    // A value clamped into the definition's range.
    static double clamped(const catalog::DeviceArticulationSummary& definition, double value);

    static constexpr double kEndpointTolerance = 1e-6;

Q_SIGNALS:
    void previewsChanged();

private:
    std::map<std::string, double> timelineArticulationValues(
        const scene::SceneDeviceInstance& device, double timeSeconds) const;
    bool rejectStaleArticulationEdit(const WorkspaceDeviceArticulationEditSession& session);
    void setPreview(const std::string& instanceID, std::map<std::string, double> values);
    void removePreview(const std::string& instanceID);
    // Main thread, after the commit's turn went back: the outcome (a failure, or none) shown.
    void staticArticulationCommitted(const std::string& instanceID, std::exception_ptr failure);
    void articulationEndpointsCommitted(const std::string& instanceID, std::exception_ptr failure);

    Collaborators collaborators_;
    WorkspaceWeakTarget<WorkspaceArticulationTimelineReading> timeline_;
    std::map<std::string, std::map<std::string, double>> previews_;
    // Last: waits for commits still running on worker threads.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
