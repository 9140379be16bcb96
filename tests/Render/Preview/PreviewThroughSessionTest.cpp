// Preview stills made by the real offline render session: a shipped phone over a coloured
// background, written as PNG files of the requested size.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Render/Preview/PreviewFakes.h"
#include "Render/Session/SessionFakes.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

// Runs the use case with the real frame renderer, so only the snapshot source and the device
// resources are fakes. Pixels are read from the written file, which covers drawing, encoding and
// the output address together.
TEST(PreviewThroughSession, StillsShowTheDeviceOverTheBackground) {
    mirel::testing::TemporaryDirectory directory;
    testing::FakeResources resources;
    FinalFrameRenderer frames(resources.resources());
    auto document = testing::documentWithColor(0, 0, 1, 1);
    document.projectID = "project_preview";
    document.revision = 2;
    document.canvas.colorSpace = "Display P3";
    testing::FakeSnapshots snapshots(document);
    MirelPreviewRenderer renderer(directory.path() / "cache", frames);
    RenderMirelPreviewUseCase useCase(snapshots, renderer);

    // Revision 2 has to match the document, or the fake snapshots refuse with a revision conflict.
    const auto result = useCase.execute({"project_preview", 2, "still-1", {0, 1}, 96, 64}, {});
    ASSERT_EQ(result.frames.size(), 2u);
    const auto path = RenderFileURL::toPath(result.frames[0].outputURI);
    ASSERT_TRUE(path);
    const QImage still(QString::fromStdString(path->string()));
    ASSERT_EQ(still.size(), QSize(96, 64));
    const QColor corner = still.pixelColor(0, 0);
    // Bounds in place of exact values leave room for colour conversion to the canvas colour space.
    EXPECT_GT(corner.blue(), 240);
    EXPECT_LT(corner.red() + corner.green(), 20);
    // (48, 32) is the middle of the 96 by 64 still, while the corner shows background only.
    EXPECT_NE(still.pixelColor(48, 32), corner) << "the phone stands in the centre";
}

}  // namespace
}  // namespace mirel::render
