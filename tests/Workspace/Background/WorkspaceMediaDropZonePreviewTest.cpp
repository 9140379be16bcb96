#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using scene::SceneBackgroundMediaKind;

// Zones shown with a picture, its source changed a few times, and destroyed at a varying point:
// before their preview is decoded (the decode still running, or its result already queued), or
// after it arrived, directly or through a deferred delete as a rebuilt section does. A preview
// arriving for a zone that went must reach nothing; under the sanitizers a delivery into a gone
// zone fails here.
TEST(WorkspaceMediaDropZonePreviewTest, AZoneGoneBeforeItsPreviewArrivesReceivesNothing) {
    mirel::testing::TemporaryDirectory scratch;
    std::vector<fs::path> files;
    // A large picture decodes slowly, so many zones go while it is decoded.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{16, 9}, {2400, 1600}}) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        const fs::path file = scratch.path() / (std::to_string(width) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        files.push_back(file);
    }
    std::mt19937 random(7);
    int goneWithoutPreview = 0;
    for (int round = 0; round < 120; ++round) {
        auto window = std::make_unique<QWidget>();
        WorkspaceMediaDropZone::Options options;
        options.acceptedKinds = {SceneBackgroundMediaKind::image};
        options.titleKey = "workspace.background.image.source";
        auto* zone = new WorkspaceMediaDropZone(std::move(options), window.get());
        zone->resize(300, 220);
        window->show();
        for (int change = 0, changes = 1 + static_cast<int>(random() % 3); change < changes;
             ++change) {
            zone->setSource(files[random() % files.size()], SceneBackgroundMediaKind::image);
            for (int turn = 0, turns = static_cast<int>(random() % 4); turn < turns; ++turn) {
                QCoreApplication::processEvents();
                zone->grab();
            }
        }
        if (!zone->hasPreview())
            ++goneWithoutPreview;
        if (round % 2 == 0) {
            window.release()->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            window.reset();
        }
    }
    EXPECT_GT(goneWithoutPreview, 0) << "no zone went while its preview was decoded";
    // A zone that stays shows its picture, after the decodes of the zones that went.
    WorkspaceMediaDropZone::Options options;
    options.acceptedKinds = {SceneBackgroundMediaKind::image};
    WorkspaceMediaDropZone kept(std::move(options));
    kept.setSource(files.back(), SceneBackgroundMediaKind::image);
    EXPECT_TRUE(testing::waitUntil([&] { return kept.hasPreview(); }));
}

}  // namespace
}  // namespace mirel::workspace
