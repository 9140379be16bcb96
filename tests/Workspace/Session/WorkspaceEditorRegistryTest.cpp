/*
 * Drives the editor registry with five fake editors and checks the order in which it reloads,
 * adopts and flushes them, and which revision an editor is taken to show after a reload has
 * failed. The fakes append to one shared log, so the order of calls across editors can be compared
 * as a single list. A flush does not end by itself: the fake parks the callback and a test runs it
 * later, which lets the test look at the registry between two steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"

namespace mirel::workspace {
namespace {

// An editor that records what the registry asks of it; its flush finishes when the test says so.
class RecordingEditor : public WorkspaceEditor {
public:
    RecordingEditor(WorkspaceEditorKind kind, std::string name, std::vector<std::string>& log)
        : kind_(kind), name_(std::move(name)), log_(log) {}

    WorkspaceEditorKind editorKind() const override { return kind_; }
    void validateCanonical(const scene::SceneDocument&) const override {}
    void reloadFromCanonical() override {
        // Logged before the throw, so an editor that fails still appears as the last call made.
        log_.push_back("reload " + name_);
        if (failsReload)
            throw std::runtime_error(name_ + " cannot read the document");
    }
    void flushPendingChanges(std::function<void()> done) override {
        log_.push_back("flush " + name_);
        // Running a callback can lead to another flush of the same editor, which assigns to this
        // member. The tests therefore move the callback out before they call it.
        pendingFlush = std::move(done);
    }
    bool hasUnsavedEdits() const override { return unsaved; }
    void adoptOutsideWrite() override {
        log_.push_back("adopt " + name_);
        if (failsReload)
            throw std::runtime_error(name_ + " cannot read the document");
    }

    bool failsReload = false;
    bool unsaved = false;
    std::function<void()> pendingFlush;

private:
    WorkspaceEditorKind kind_;
    std::string name_;
    std::vector<std::string>& log_;
};

class WorkspaceEditorRegistryTest : public ::testing::Test {
protected:
    WorkspaceEditorRegistryTest() {
        using enum WorkspaceEditorKind;
        // Registered out of order on purpose: the registry imposes the session's orders.
        for (auto [kind, name] :
             std::vector<std::pair<WorkspaceEditorKind, std::string>>{{timeline, "timeline"},
                                                                      {device, "device"},
                                                                      {labels, "labels"},
                                                                      {camera, "camera"},
                                                                      {background, "background"}}) {
            // The registry is given the object behind the pointer, so growth of the vector does
            // not move what it refers to.
            editors.push_back(std::make_unique<RecordingEditor>(kind, name, log));
            registry.add(*editors.back());
        }
    }

    RecordingEditor& editor(const std::string& name) {
        for (auto& held : editors) {
            if (held->editorKind() == kindNamed(name))
                return *held;
        }
        throw std::logic_error(name);
    }
    static WorkspaceEditorKind kindNamed(const std::string& name) {
        using enum WorkspaceEditorKind;
        if (name == "timeline")
            return timeline;
        if (name == "device")
            return device;
        if (name == "labels")
            return labels;
        if (name == "camera")
            return camera;
        return background;
    }

    // Declared first and so destroyed last: the editors hold a reference to it.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingEditor>> editors;
    // Declared after the editors, so it is destroyed while they still exist.
    WorkspaceEditorRegistry registry;
};

TEST_F(WorkspaceEditorRegistryTest, ReloadsInTheFixedOrderWithTheTimelineLast) {
    registry.reloadAll(7);
    EXPECT_EQ(log, (std::vector<std::string>{"reload camera", "reload background", "reload labels",
                                             "reload device", "reload timeline"}));
}

TEST_F(WorkspaceEditorRegistryTest, FailedReloadStopsAndMarksTheRestStaleUntilTheyReload) {
    editor("labels").failsReload = true;
    EXPECT_THROW(registry.reloadAll(7), std::runtime_error);
    EXPECT_EQ(log.back(), "reload labels");
    using enum WorkspaceEditorKind;
    // The 7 given to reloadAll is the revision shown before the reload. Camera and background got
    // through and follow the current revision 8; labels threw, and device and timeline were never
    // reached, so those three are still taken to show 7.
    EXPECT_EQ(registry.expectedRevision(camera, 8), 8);
    EXPECT_EQ(registry.expectedRevision(background, 8), 8);
    EXPECT_EQ(registry.expectedRevision(labels, 8), 7);
    EXPECT_EQ(registry.expectedRevision(device, 8), 7);
    EXPECT_EQ(registry.expectedRevision(timeline, 8), 7);

    // A second adoption that fails earlier keeps the older revision the labels still show.
    editor("background").failsReload = true;
    EXPECT_THROW(registry.reloadAll(8), std::runtime_error);
    // Background had caught up in the first reload, so it falls behind at 8 and not at 7.
    EXPECT_EQ(registry.expectedRevision(background, 9), 8);
    EXPECT_EQ(registry.expectedRevision(labels, 9), 7);

    editor("background").failsReload = false;
    editor("labels").failsReload = false;
    // With no editor failing, the marks are cleared and every kind follows the revision passed in,
    // here 10.
    registry.reloadAll(9);
    for (auto kind : {camera, background, labels, device, timeline}) {
        EXPECT_FALSE(registry.isStale(kind));
        EXPECT_EQ(registry.expectedRevision(kind, 10), 10);
    }
}

// An editor with an edit still to save keeps it over an outside write: it saves first (its saves
// land on the adopted document) and adopts only once they are done; the others adopt at once. An
// editor gone before its saves end adopts nothing.
TEST_F(WorkspaceEditorRegistryTest, OutsideWriteWaitsForTheSavesOfAnEditorWithUnsavedEdits) {
    editor("labels").unsaved = true;
    editor("camera").unsaved = true;
    registry.reloadAll(7, /*afterOutsideWrite=*/true);
    // Camera and labels have got only as far as their flush, yet the editors after them have
    // already adopted: a save in progress holds up its own editor alone.
    EXPECT_EQ(log, (std::vector<std::string>{"flush camera", "adopt background", "flush labels",
                                             "adopt device", "adopt timeline"}));
    // Typed on while its saves ran: the labels save that too before they adopt.
    auto finishLabels = std::move(editor("labels").pendingFlush);
    // Unsaved is still true here, so the end of this flush leads to a second one instead of an
    // adoption.
    finishLabels();
    EXPECT_EQ(log.back(), "flush labels");
    editor("labels").unsaved = false;
    // The second flush stored a new callback. Run with unsaved cleared, it lets the labels adopt.
    finishLabels = std::move(editor("labels").pendingFlush);
    finishLabels();
    EXPECT_EQ(log.back(), "adopt labels");

    // Taken out before the editor is destroyed, so the late end of its save can still be played.
    auto finishCamera = std::move(editor("camera").pendingFlush);
    // The registry has to let go of the editor before erase_if destroys it.
    registry.remove(editor("camera"));
    std::erase_if(editors, [](const auto& held) {
        return held->editorKind() == WorkspaceEditorKind::camera;
    });
    log.clear();
    finishCamera();
    EXPECT_TRUE(log.empty());
}

TEST_F(WorkspaceEditorRegistryTest, FlushesOneEditorAfterAnotherInFlushOrder) {
    bool done = false;
    registry.flushAll([&] { done = true; });
    EXPECT_EQ(log, std::vector<std::string>{"flush camera"});
    // Ending one flush starts the next within the same call, so the callback needed in the
    // following round is already there. The order differs from that of a reload: the timeline
    // comes second here, not last.
    for (const char* next : {"camera", "timeline", "background", "labels"}) {
        EXPECT_FALSE(done);
        auto finish = std::move(editor(next).pendingFlush);
        finish();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"flush camera", "flush timeline", "flush background",
                                             "flush labels", "flush device"}));
    // Four of five flushes have ended; the caller hears nothing until the device is done too.
    EXPECT_FALSE(done);
    auto finish = std::move(editor("device").pendingFlush);
    finish();
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace mirel::workspace
