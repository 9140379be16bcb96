#include "Mirel/App/Session/WorkspaceUnsavedChanges.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {
namespace {

using scene::SceneDirectionalLabelSlot;
using testing::waitUntil;

constexpr WindowIdentity kUnsavedAtCloseWindow = 0x1000;

class WorkspaceUnsavedAtCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph.library.addPackage("project_alpha");
        graph.factory.setUnsavedAtClose([this](const std::string& name) { told.push_back(name); });
        graph.model.open(
            {"project_alpha", std::nullopt}, [](const WorkspaceWindowID&) {},
            [](const std::string&, std::function<void()> done) { done(); });
        ASSERT_TRUE(waitUntil([&] { return !graph.model.isOpening("project_alpha"); }));
        graph.model.workspaceWindowDidAppear("project_alpha", kUnsavedAtCloseWindow);
        session = graph.model.workspaceSessions().at("project_alpha").get();
        name = session->summary().name;
    }
    void TearDown() override { support::FileOperationFaultInjector::clear(); }

    workspace::WorkspaceLabelsModel& labels() const {
        return workspace::WorkspaceLabelsComposition::of(*session)->labels();
    }
    // Types `text` into the top label with the disk full and waits for the refusal.
    void typeOnAFullDisk(const std::string& text) {
        support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                            ENOSPC);
        labels().previewText(text, SceneDirectionalLabelSlot::top);
        labels().commitInteraction();
        ASSERT_TRUE(waitUntil([&] { return labels().failure().has_value(); }));
    }
    void closeWindow() {
        bool closed = false;
        graph.model.workspaceWindowDidDisappear(kUnsavedAtCloseWindow,
                                                [&](bool) { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
    std::string topLabelOnDisk() const {
        return scene::SceneDirectionalLabelProjection::settings(
                   graph.library.documentOnDisk("project_alpha"))
            .text(SceneDirectionalLabelSlot::top);
    }

    testing::AppSessionTestGraph graph;
    workspace::WorkspaceSession* session = nullptr;
    std::string name;
    std::vector<std::string> told;
};

// Text a full disk refused is asked about while the window is open and said once when the window
// closes on a disk that is still full; the project keeps its earlier text.
TEST_F(WorkspaceUnsavedAtCloseTest, ClosingOnAFullDiskSaysTheLabelTextWasNotSaved) {
    const std::string before = topLabelOnDisk();
    EXPECT_FALSE(showsLabelTextTheDiskRefused(*session));
    typeOnAFullDisk("Lost?");
    EXPECT_TRUE(showsLabelTextTheDiskRefused(*session));
    closeWindow();
    EXPECT_EQ(told, std::vector<std::string>{name});
    EXPECT_EQ(topLabelOnDisk(), before);
}

// Once space is freed the close saves the kept text and says nothing.
TEST_F(WorkspaceUnsavedAtCloseTest, ClosingOnceThereIsRoomSavesTheTextAndSaysNothing) {
    typeOnAFullDisk("Kept");
    support::FileOperationFaultInjector::clear();
    EXPECT_TRUE(showsLabelTextTheDiskRefused(*session));  // not saved until the next flush
    closeWindow();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(topLabelOnDisk(), "Kept");
}

}  // namespace
}  // namespace mirel::app
