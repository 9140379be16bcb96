#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Workspace/Camera/CameraInteractionSurface.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::workspace {
class WorkspaceCameraComposition;
}

namespace mirel::workspace::testing {

// An open workspace on a temporary library whose project stores the default camera, with the
// camera editing installed as the application installs it.
class CameraTestWorkspace {
public:
    CameraTestWorkspace();
    ~CameraTestWorkspace();

    scene::SceneCameraSettings cameraOnDisk() const;
    std::int64_t revisionOnDisk() const;
    // No camera save queued or running.
    bool idle() const;

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceCameraComposition* camera = nullptr;
};

// A timeline the test sets by hand.
class FakeCameraTimeline final : public WorkspaceCameraTimelineEditing {
public:
    struct Timing {
        std::optional<scene::SceneCameraAnimationEasingPreset> easing;
        std::optional<double> duration;
        std::optional<bool> jumpCut;
        // The clip named by the change; none for a change of the selected clip.
        std::optional<std::string> clipID;
        // The commit of the open timing edit, not a change made outside it.
        bool commitsEdit = false;
    };

    WorkspaceCameraEditAvailability availability = WorkspaceCameraEditAvailability::available;
    std::optional<scene::SceneCameraAnimationClip> clip;
    std::optional<std::string> focused;
    bool unsupported = false;
    bool pending = false;
    std::pair<double, double> range{0.1, 10};
    std::vector<Timing> timings;
    // A timing edit is open; how many were opened.
    bool editOpen = false;
    int editsBegun = 0;

    // Tells the observers that something changed.
    void notify();

    WorkspaceCameraEditAvailability cameraEditAvailability() const override { return availability; }
    std::optional<scene::SceneCameraAnimationClip> selectedClip() const override { return clip; }
    std::optional<std::string> focusedClipID() const override { return focused; }
    bool hasUnsupportedAnimationData() const override { return unsupported; }
    bool hasPendingTimelineMutation() const override { return pending; }
    std::pair<double, double> allowedTimingDurationRange(
        const scene::SceneCameraAnimationClip&) const override {
        return range;
    }
    void updateSelectedAnimationTiming(
        std::optional<scene::SceneCameraAnimationEasingPreset> easing,
        std::optional<double> duration, std::optional<bool> jumpCut) override {
        // Queued: pending until the test says it was saved.
        timings.push_back({easing, duration, jumpCut, std::nullopt, true});
        pending = true;
        editOpen = false;
    }
    void commitAnimationTimingEdit(const std::string& clipID, double duration) override {
        timings.push_back({std::nullopt, duration, std::nullopt, clipID, true});
        pending = true;
        editOpen = false;
    }
    // Queued like the others, and leaves the open timing edit open.
    void updateAnimationTiming(const std::string& clipID,
                               std::optional<scene::SceneCameraAnimationEasingPreset> easing,
                               std::optional<double> duration,
                               std::optional<bool> jumpCut) override {
        timings.push_back({easing, duration, jumpCut, clipID, false});
        pending = true;
    }
    void beginSelectedAnimationTimingEdit() override {
        if (!editOpen)
            ++editsBegun;
        editOpen = true;
    }
    void endSelectedAnimationTimingEdit() override { editOpen = false; }
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers_.push_back({QPointer<const QObject>(context), std::move(onChange)});
    }

private:
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> observers_;
};

// A canvas whose hit test answers what the test sets.
class FakeCameraSurface final : public CameraInteractionSurface {
public:
    QSizeF size{800, 600};
    std::optional<double> hit;
    std::vector<QPointF> hitTests;
    int redraws = 0;

    QSizeF viewSize() const override { return size; }
    std::optional<double> hitTest(QPointF viewPoint) const override {
        const_cast<FakeCameraSurface*>(this)->hitTests.push_back(viewPoint);
        return hit;
    }
    void requestRedraw() override { ++redraws; }
};

// A clip of the default camera from `start` to `end` seconds.
scene::SceneCameraAnimationClip cameraClip(const std::string& id, double start, double end);

}  // namespace mirel::workspace::testing
