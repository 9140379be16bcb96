/*
 * Checks how a device's articulation value is offered for editing, previewed and committed, with a
 * real session and project repository behind it and fakes for the timeline and the host. A test
 * opens a project, asks for a presentation, and passes the edit session found in it to the preview
 * and commit calls. That session is tied to the document it was made from, so it does not survive
 * a commit. Commits finish later through the session's mutation queue, so tests wait for idle()
 * before they read the project back from disk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDeviceArticulationAnimationClip;
using scene::SceneDeviceArticulationAnimationEndpoint;
using Editing = WorkspaceDeviceArticulationEditing;

// The library package, the opened session and the editing object must all name this same project.
constexpr const char* kProject = "project_articulation";

// The lid of "mirel.laptop" over [0, 1].
class LidRange final : public scene::SceneDeviceArticulationCatalogValidating {
public:
    // Ignores both ids and the stop token, so the hinge would get the lid's range too. A value of
    // 1.7 comes back as 1 instead of being refused.
    double validatedArticulationValue(double value, const std::string&, const std::string&,
                                      std::stop_token) const override {
        return std::clamp(value, 0.0, 1.0);
    }
};

// A timeline whose answers are plain fields. The defaults describe one that is paused at 0 with
// nothing pending, which is the state that allows clip edits, so a test sets only what should
// differ.
class FakeTimeline final : public WorkspaceArticulationTimelineReading {
public:
    bool playing = false;
    // Kept apart from time, so a test can tell whether a value was taken from where playback
    // started or from the playhead.
    double playbackStart = 0;
    double time = 0;
    bool unsupported = false;
    bool pending = false;
    bool dragging = false;
    std::optional<double> skimmer;
    int documentChanges = 0;

    bool isPlaying() const override { return playing; }
    double inspectorPlaybackTime() const override { return playbackStart; }
    double currentTime() const override { return time; }
    bool hasUnsupportedAnimationData() const override { return unsupported; }
    bool hasPendingTimelineMutation() const override { return pending; }
    bool hasClipDragPreview() const override { return dragging; }
    std::optional<double> skimmerTime() const override { return skimmer; }
    void documentDidChange() override { ++documentChanges; }
};

// Stands in for the inspector that owns the selection, and records what the editing object asks of
// it. It keeps a reference to the session, so the session has to outlive it.
class FakeHost final : public WorkspaceArticulationDeviceHosting {
public:
    explicit FakeHost(WorkspaceSession& session) : session_(session) {}
    std::string selected = "a";
    std::vector<scene::ProjectOperationFailure> failures;
    // Mutations begun and not yet finished. A begin without its finish leaves this above 0, and
    // idle() then never becomes true.
    int mutating = 0;
    int synchronizations = 0;

    // Looks the device up in the session's current document on each call, so a committed value is
    // seen without any refresh here. An id that matches no device gives nullopt, which tests use
    // as "no selection".
    std::optional<scene::SceneDeviceInstance> canonicalSelectedDevice() const override {
        for (auto& device :
             scene::SceneDeviceProjection::devices(session_.documentStore().document()))
            if (device.id == selected)
                return device;
        return std::nullopt;
    }
    void synchronizeSelection() override { ++synchronizations; }
    void present(const scene::ProjectOperationFailure& failure) override {
        failures.push_back(failure);
    }
    void presentEditFailure(const std::exception_ptr& failure,
                            const scene::ProjectOperationFailure& fallback) override {
        // presentedEditFailure may return nothing, so a failed edit does not always add an entry
        // to failures.
        if (auto shown = presentedEditFailure(failure, fallback, WorkspaceOutsideWriter::unknown))
            failures.push_back(*shown);
    }
    void beginMutation() override { ++mutating; }
    void finishMutation() override { --mutating; }

private:
    WorkspaceSession& session_;
};

// Builds a clip that always moves the lid of device "a". Clips that are to meet need the first
// one's end equal to the second one's start.
SceneDeviceArticulationAnimationClip lidClip(const std::string& id, double start, double end,
                                             double from, double to) {
    SceneDeviceArticulationAnimationClip clip;
    clip.id = id;
    clip.targetInstanceID = "a";
    clip.articulationID = "lid";
    clip.name = "Open";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    clip.startValue = from;
    clip.endValue = to;
    // Linear timing keeps values inside a clip easy to work out: from 0.1 to 0.7 over 1 s to 2 s,
    // the value at 1.9 s is 0.1 + 0.9 * 0.6 = 0.64.
    clip.timing = scene::SceneMotionTiming::linear();
    return clip;
}

// A project with a laptop "a" (lid stored at 0.3, hinge at 0.1) and a phone "b", optionally with
// lid clips, open in a workspace session.
class ArticulationEditingTest : public ::testing::Test {
protected:
    // Each test calls this first, because session, host and editing are null until then. The
    // document is written to the library before it is opened, so the session starts from what the
    // repository read.
    void open(const std::vector<SceneDeviceArticulationAnimationClip>& clips = {}) {
        ensureWorkspaceTestApplication();
        scene::SceneDeviceInstance laptop;
        laptop.id = "a";
        laptop.deviceID = "mirel.laptop";
        laptop.articulationValues = {{"lid", 0.3}, {"hinge", 0.1}};
        scene::SceneDeviceInstance phone;
        phone.id = "b";
        phone.deviceID = "mirel.phone";
        phone.transform.position.x = 2;
        scene::SceneDocument document = scene::SceneDeviceProjection::applying(
            {laptop, phone}, repository::testing::RepositoryTestLibrary::document(kProject, 1));
        for (const auto& clip : clips)
            document = scene::SceneDeviceArticulationAnimationProjection::upserting(clip, document);
        library.addPackage(document);
        scene::OpenLibraryProjectUseCase opener(repository);
        session = std::make_unique<WorkspaceSession>(
            opener.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}),
            services);
        host = std::make_unique<FakeHost>(*session);
        // The callback below looks the document up through this pointer each time it is called. A
        // document captured here would go stale after the first commit.
        WorkspaceSession* s = session.get();
        editing = std::make_unique<Editing>(Editing::Collaborators{
            kProject, session->mutationCoordinator(), range, session->mutationQueue(),
            [s]() -> const scene::SceneDocument& { return s->documentStore().document(); }, *host});
        // Passes the address of the fixture's own timeline, so a test steers the editing object by
        // changing that object's fields in place.
        editing->setTimeline(&timeline, &timelineOwner);
    }

    scene::SceneDocument onDisk() const { return library.documentOnDisk(kProject); }
    double lidOnDisk() const {
        // front() relies on open() putting the laptop before the phone, and at() throws if the lid
        // has no stored value.
        return scene::SceneDeviceProjection::devices(onDisk()).front().articulationValues.at("lid");
    }
    // Both parts are needed: the host must have been told that the mutation finished, and the
    // queue must have nothing left running.
    bool idle() const { return host->mutating == 0 && !session->mutationQueue().isPerforming(); }

    // The order of these members matters. The repository takes its root from library, and refresh
    // and services are built from the repository. Destruction runs the other way, so editing goes
    // before the host, timeline, range and session it was given.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    scene::RefreshOpenProjectUseCase refresh{repository};
    WorkspaceSessionServices services{repository, repository, repository, repository,
                                      repository, refresh,    repository};
    std::unique_ptr<WorkspaceSession> session;
    LidRange range;
    FakeTimeline timeline;
    QObject timelineOwner;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<Editing> editing;
    // The range is 0 to 1 and the last number is the default, shown when no device is selected.
    const catalog::DeviceArticulationSummary lid{
        "lid", "Lid", scene::DeviceArticulationKind::rotationRadians, 0, 1, 0.5};
};

TEST_F(ArticulationEditingTest, StaticValueIsEditableAnywhereAndCommitsThroughTheTurn) {
    open();
    // No clip drives the lid, so neither playback nor the playhead at 7 s may block the edit or
    // change the value, which is the stored 0.3.
    timeline.playing = true;
    timeline.time = 7;
    const auto presentation = editing->articulationEditPresentation(lid);
    ASSERT_TRUE(presentation.session);
    EXPECT_TRUE(presentation.session->isStaticValue());
    EXPECT_DOUBLE_EQ(presentation.value, 0.3);
    EXPECT_EQ(presentation.session->expectedDeviceID, "mirel.laptop");

    editing->previewSelectedArticulation(lid, 1.7, *presentation.session);
    ASSERT_TRUE(editing->previewArticulationValues().contains("a"));
    EXPECT_EQ(editing->previewArticulationValues().at("a").at("lid"), 1) << "clamped";
    // The preview carries the device's other stored values along with the edited one, so showing
    // it does not lose the hinge.
    EXPECT_EQ(editing->previewArticulationValues().at("a").at("hinge"), 0.1);

    const std::int64_t before = onDisk().revision;
    editing->commitStaticArticulation(lid, 1, *presentation.session);
    // The mutation has begun by the time the commit returns, but it finishes only as the event
    // loop runs.
    EXPECT_EQ(host->mutating, 1);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host->failures.empty()) << host->failures.front().message;
    EXPECT_EQ(lidOnDisk(), 1);
    EXPECT_EQ(onDisk().revision, before + 1);
    EXPECT_TRUE(editing->previewArticulationValues().empty());
    EXPECT_EQ(host->synchronizations, 1);

    // The old session's revision is gone now: refused, nothing written, the preview removed.
    editing->previewSelectedArticulation(lid, 0.2, *presentation.session);
    // This refusal is reported before the call returns, so the checks follow without a wait.
    editing->commitStaticArticulation(lid, 0.2, *presentation.session);
    ASSERT_EQ(host->failures.size(), 1u);
    EXPECT_EQ(host->failures[0].message,
              "The project changed before the articulation edit was saved.");
    EXPECT_EQ(host->failures[0].suggestedAction, "Review the current keyframe and try again.");
    EXPECT_TRUE(editing->previewArticulationValues().empty());
    EXPECT_EQ(host->mutating, 0);
    EXPECT_EQ(lidOnDisk(), 1);
}

TEST_F(ArticulationEditingTest, SharedBoundaryMovesBothEndpointsAndPreviewsWhatItStores) {
    // The clips meet at 2 s with different values, 0.5 and 0.6, so the test can tell which side
    // the presentation takes.
    open({lidClip("clip-a", 0, 2, 0, 0.5), lidClip("clip-b", 2, 3, 0.6, 0.9)});
    timeline.time = 2;
    const auto presentation = editing->articulationEditPresentation(lid);
    ASSERT_TRUE(presentation.session);
    const auto* endpoints = std::get_if<WorkspaceDeviceArticulationEditSession::AnimationEndpoints>(
        &presentation.session->target);
    ASSERT_NE(endpoints, nullptr);
    ASSERT_EQ(endpoints->updates.size(), 2u);
    EXPECT_EQ(endpoints->updates[0].clipID, "clip-a");
    EXPECT_EQ(endpoints->updates[0].endpoint, SceneDeviceArticulationAnimationEndpoint::end);
    EXPECT_EQ(endpoints->updates[1].clipID, "clip-b");
    EXPECT_EQ(endpoints->updates[1].endpoint, SceneDeviceArticulationAnimationEndpoint::start);
    EXPECT_DOUBLE_EQ(presentation.value, 0.6) << "the second clip's start represents the boundary";

    editing->previewSelectedArticulation(lid, 0.8, *presentation.session);
    ASSERT_TRUE(editing->previewArticulationValues().contains("a"));
    EXPECT_DOUBLE_EQ(editing->previewArticulationValues().at("a").at("lid"), 0.8);

    // A copy, because endpoints points into the const presentation. Both updates get 0.8, which
    // closes the step between the clips.
    auto updates = endpoints->updates;
    for (auto& update : updates)
        update.value = 0.8;
    editing->commitArticulationEndpoints(updates, *presentation.session);
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }));
    EXPECT_TRUE(host->failures.empty());
    const auto a = scene::SceneDeviceArticulationAnimationProjection::clip("clip-a", onDisk());
    const auto b = scene::SceneDeviceArticulationAnimationProjection::clip("clip-b", onDisk());
    EXPECT_DOUBLE_EQ(a->endValue, 0.8);
    EXPECT_DOUBLE_EQ(b->startValue, 0.8);
    // The timeline is told of the change once, although two clips were changed.
    EXPECT_EQ(timeline.documentChanges, 1);
    EXPECT_TRUE(editing->previewArticulationValues().empty());
}

TEST_F(ArticulationEditingTest, ClipsAreEditableOnlyWhileTheTimelineIsPausedAndIdle) {
    open({lidClip("clip-a", 1, 2, 0.1, 0.7)});
    // The playhead is 0.1 s from the clip's end and 0.9 s from its start, so the end is edited and
    // its 0.7 is shown, not the 0.64 the lid has at that moment. The session still records 1.9 s
    // and does not snap to 2 s.
    timeline.time = 1.9;
    const auto paused = editing->articulationEditPresentation(lid);
    ASSERT_TRUE(paused.session);
    const auto& updates =
        std::get<WorkspaceDeviceArticulationEditSession::AnimationEndpoints>(paused.session->target)
            .updates;
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].endpoint, SceneDeviceArticulationAnimationEndpoint::end);
    EXPECT_DOUBLE_EQ(paused.value, 0.7);
    EXPECT_DOUBLE_EQ(paused.session->timelineTimeSeconds, 1.9);

    // Without an edit the slider shows the value evaluated at the playhead (linear: 0.64 at 1.9 s),
    // or while playing the boundary nearest to where playback started.
    struct Case {
        const char* name;
        std::function<void()> set;
        double value;
    };
    // Playback from 1.1 s is nearest to the start at 1 s, hence 0.1. The skimmer at 0.5 s
    // withholds the edit but does not move the value, which stays that of the playhead.
    const Case cases[] = {
        {"playing", [&] { timeline.playing = true, timeline.playbackStart = 1.1; }, 0.1},
        {"pending", [&] { timeline.pending = true; }, 0.64},
        {"dragging", [&] { timeline.dragging = true; }, 0.64},
        {"skimming", [&] { timeline.skimmer = 0.5; }, 0.64},
        {"unsupported", [&] { timeline.unsupported = true; }, 0.64},
    };
    for (const Case& c : cases) {
        // Assigning to the same object clears the last case's flags and keeps the address that the
        // editing object holds.
        timeline = FakeTimeline{};
        timeline.time = 1.9;
        c.set();
        const auto presentation = editing->articulationEditPresentation(lid);
        EXPECT_FALSE(presentation.session) << c.name;
        EXPECT_NEAR(presentation.value, c.value, 1e-9) << c.name;
    }
}

TEST_F(ArticulationEditingTest, UnsupportedDataForbidsStaticEditsAndNoSelectionShowsTheDefault) {
    open();
    timeline.unsupported = true;
    EXPECT_FALSE(editing->articulationEditPresentation(lid).session);
    host->selected = "missing";
    // Without a device there is no stored value to show, so the summary's default of 0.5 appears
    // and no edit is offered.
    EXPECT_EQ(editing->articulationEditPresentation(lid),
              (WorkspaceDeviceArticulationEditPresentation{0.5, std::nullopt}));
}

TEST(WorkspaceArticulationEndpointSelectionTest, OrdersCandidatesAndGroupsCoincidentEnds) {
    // Given in reverse on purpose, to show that the result does not follow the input order. The
    // ends are 5e-7 s apart, so they count as one boundary, and it is the nearest to 1.8 s.
    const std::vector<SceneDeviceArticulationAnimationClip> clips = {
        lidClip("b", 2.0000005, 3, 0.6, 0.9), lidClip("a", 0, 2, 0, 0.5)};
    const auto selection = Editing::nearestArticulationEndpointSelection(clips, 1.8);
    ASSERT_TRUE(selection);
    ASSERT_EQ(selection->updates.size(), 2u) << "ends within 1e-6 s meet";
    EXPECT_EQ(selection->updates[0].clipID, "a");
    EXPECT_EQ(selection->updates[1].clipID, "b");
    EXPECT_FALSE(Editing::nearestArticulationEndpointSelection({}, 1));
    // A time before all clips picks the first start, at 0 s, where no other end lies, so there is
    // one update.
    const auto first = Editing::nearestArticulationEndpointSelection(clips, -4);
    ASSERT_EQ(first->updates.size(), 1u);
    EXPECT_EQ(first->updates[0].endpoint, SceneDeviceArticulationAnimationEndpoint::start);
}

}  // namespace
}  // namespace mirel::workspace
