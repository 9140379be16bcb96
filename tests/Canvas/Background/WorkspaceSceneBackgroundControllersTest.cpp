/*
 * Steps the gradient and image controllers by hand and checks what they deliver. Both queue their
 * work on a ManualWorkScheduler, so nothing happens until a test calls step, runReady or drain,
 * and a test can act between two steps. Callbacks note image widths or request names, with 0 for
 * an absent image. Together the tests cover the coarse and full passes, the dropping of outdated
 * work, the raster cache and a failed decode.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QtGlobal>
#include <fstream>
#include <string>
#include <vector>

#include "Canvas/Background/ManualWorkScheduler.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageController.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderWorker.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveGradientController.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

// Global because Qt's message handler is a plain function pointer and cannot capture. It keeps its
// content between tests, so it is cleared before use.
std::vector<std::string> loggedMessages;

void recordMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category may be null, and a std::string must not be built from a null pointer.
    loggedMessages.push_back(std::string(context.category ? context.category : "") + ": " +
                             message.toStdString());
}

scene::SceneBackgroundSettings linear(double red) {
    scene::SceneBackgroundSettings settings;
    settings.mode = scene::SceneBackgroundMode::linear;
    settings.linear.startColor = {red, 0, 0, 1};
    settings.linear.endColor = {0, 0, 1, 1};
    settings.linear.endPoint = {1, 1};
    return settings;
}

TEST(WorkspaceSceneBackgroundProgressiveGradientControllerTest, InstallsPreviewThenFullImage) {
    ManualWorkScheduler scheduler;
    WorkspaceSceneBackgroundProgressiveGradientController controller(scheduler);
    std::vector<int> installedWidths;
    int completions = 0;
    controller.update(
        linear(1), {1000, 500},
        [&](std::shared_ptr<engine::Image> image) {
            installedWidths.push_back(image ? image->width() : 0);
        },
        [&] { ++completions; });
    // The update has only queued work so far, so nothing is installed until drain.
    EXPECT_TRUE(controller.isRunning());
    scheduler.drain();
    // The preview is 160 wide, the final image has the requested width, and completion is reported
    // once for both.
    EXPECT_EQ(installedWidths, (std::vector<int>{160, 1000}));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(controller.isRunning());

    // Settings without a gradient install nothing but an absent image, then complete.
    installedWidths.clear();
    controller.update(
        scene::SceneBackgroundSettings{}, {10, 10},
        [&](std::shared_ptr<engine::Image> image) {
            installedWidths.push_back(image ? image->width() : 0);
        },
        [&] { ++completions; });
    scheduler.drain();
    EXPECT_EQ(installedWidths, (std::vector<int>{0}));
    EXPECT_EQ(completions, 2);
}

TEST(WorkspaceSceneBackgroundProgressiveGradientControllerTest, ANewerUpdateDiscardsTheOlder) {
    ManualWorkScheduler scheduler;
    WorkspaceSceneBackgroundProgressiveGradientController controller(scheduler);
    std::vector<std::string> installed;
    std::vector<std::string> completed;
    const auto request = [&](const std::string& name, double red) {
        // The name is captured by value: the callbacks run after request has returned, when the
        // string behind its reference parameter is gone.
        controller.update(
            linear(red), {64, 48},
            [&, name](std::shared_ptr<engine::Image>) { installed.push_back(name); },
            [&, name] { completed.push_back(name); });
    };
    request("first", 1);
    // Only the background step runs, so the result of the first preview has not been installed
    // when the second request arrives.
    scheduler.step();  // the first preview renders
    request("second", 0.5);
    scheduler.drain();
    // Two entries, one per pass, even though the requested width of 64 is below the preview's 160.
    // Nothing from the first request is installed or completed.
    EXPECT_EQ(installed, (std::vector<std::string>{"second", "second"}));
    EXPECT_EQ(completed, (std::vector<std::string>{"second"}));
}

class WorkspaceSceneBackgroundImageControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        package_ = folder_.path() / "Project.mirel";
        std::filesystem::create_directories(package_ / "Assets");
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(QColor(0, 128, 255));
        ASSERT_TRUE(
            image.save(QString::fromStdString((package_ / "Assets" / "a.png").string()), "PNG"));
        media_.reference.assetID = "a";
        controller_ = std::make_unique<WorkspaceSceneBackgroundImageController>(
            std::make_shared<WorkspaceSceneBackgroundMediaRenderWorker>(), scheduler_,
            [this](std::shared_ptr<engine::Image> image, const WorkspaceSceneProjectFile&,
                   const scene::SceneBackgroundMediaReference&) {
                frames_.push_back(image ? image->width() : 0);
            },
            [this] { ++stateChanges_; });
    }

    // Returns the raster if it is already cached, otherwise null while decoding is queued. Apart
    // from the file name only the width varies, so a new width is enough to make a new request.
    std::shared_ptr<engine::Image> show(double width, const std::string& name = "a.png") {
        return controller_->update({package_, package_ / "Assets" / name}, media_, {0, 0, 0, 1},
                                   {width, 30}, std::nullopt);
    }

    mirel::testing::TemporaryDirectory folder_;
    std::filesystem::path package_;
    scene::SceneBackgroundMediaSettings media_;
    // Declared before the controller that is built on it, so it is destroyed after it.
    ManualWorkScheduler scheduler_;
    std::unique_ptr<WorkspaceSceneBackgroundImageController> controller_;
    std::vector<int> frames_;
    int stateChanges_ = 0;
};

TEST_F(WorkspaceSceneBackgroundImageControllerTest, DecodesInTwoPassesAndAnswersRepeatsAtOnce) {
    EXPECT_EQ(show(300), nullptr);
    EXPECT_TRUE(controller_->isDecoding());
    scheduler_.runReady();
    // The first pass is held to 256 and the second reaches the requested 300, although the file is
    // only 40 pixels wide.
    EXPECT_EQ(frames_, (std::vector<int>{256, 300}));
    EXPECT_EQ(stateChanges_, 2);
    EXPECT_TRUE(controller_->hasFinishedCurrentRequest());
    const auto frame = show(300);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 300);
    // No work was queued, so the repeated request was answered from the cache.
    EXPECT_TRUE(scheduler_.background.empty());
}

TEST_F(WorkspaceSceneBackgroundImageControllerTest, KeepsTheFourMostRecentRasters) {
    for (const double width : {10, 11, 12, 13}) {
        show(width);
        scheduler_.runReady();
    }
    // A cache hit counts as a use and calls nobody.
    const auto before = frames_.size();
    // Using 10 again makes 11 the oldest: the order is now 11, 12, 13, 10. The request for 14
    // therefore pushes out 11, where plain insertion order would have dropped 10.
    ASSERT_TRUE(show(10));
    EXPECT_EQ(frames_.size(), before);
    EXPECT_TRUE(controller_->hasFinishedCurrentRequest());
    show(14);
    scheduler_.runReady();
    EXPECT_TRUE(show(10));   // still cached
    EXPECT_FALSE(show(11));  // evicted: decodes again
    EXPECT_TRUE(controller_->isDecoding());
}

TEST_F(WorkspaceSceneBackgroundImageControllerTest, ResetOfAnIdleControllerChangesNothing) {
    controller_->reset();
    EXPECT_EQ(controller_->generation(), 0u);
    show(20);
    controller_->reset();
    // Unlike the idle reset above, this one has a pending request to abandon, so the generation
    // moves on. The queued work stays in the scheduler and still runs below.
    EXPECT_EQ(controller_->generation(), 1u);
    scheduler_.runReady();
    EXPECT_TRUE(frames_.empty());  // the reset request's work found itself stale
}

TEST_F(WorkspaceSceneBackgroundImageControllerTest, AFileThatIsNoImageIsLoggedOnceAndSettles) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // decode starts.
    std::ofstream(package_ / "Assets" / "text.png") << "not an image";
    loggedMessages.clear();
    // Decoding runs inside runReady on this thread, so its messages fall between the two handler
    // calls. The previous handler is put back before the expectations.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    show(20, "text.png");
    scheduler_.runReady();
    qInstallMessageHandler(previous);
    EXPECT_EQ(loggedMessages,
              (std::vector<std::string>{
                  "mirel.SceneBackgroundMedia: Background image decoding failed."}));
    // One absent frame and one message: after the failure no second pass follows, and the request
    // still counts as finished.
    EXPECT_EQ(frames_, (std::vector<int>{0}));
    EXPECT_TRUE(controller_->hasFinishedCurrentRequest());
    EXPECT_EQ(stateChanges_, 1);
}

}  // namespace
}  // namespace mirel::canvas
