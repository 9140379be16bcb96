#include "Mirel/Canvas/Live/View/WorkspaceCanvasFrameWorker.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <atomic>
#include <future>

#include "Mirel/Support/ThreadReaper.h"

namespace mirel::canvas {
namespace {

// The renderer's codes are premultiplied in linear light and then sRGB-encoded: white text at
// half coverage reads 188 with alpha 128. Painting wants sRGB-premultiplied codes; composed as
// they came, the code above its alpha overflows over a light checkerboard cell.
TEST(WorkspaceCanvasFrameWorkerTest, TranslucentPixelsComposeOverTheCheckerboardWithoutFringes) {
    struct Case {
        std::array<unsigned char, 4> rendered;
        std::array<unsigned char, 4> shown;
        QRgb overWhite;
        QRgb overBlack;
    };
    const Case cases[] = {
        {{188, 188, 188, 128}, {128, 128, 128, 128}, qRgb(255, 255, 255), qRgb(128, 128, 128)},
        {{255, 255, 255, 255}, {255, 255, 255, 255}, qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, qRgb(255, 255, 255), qRgb(0, 0, 0)},
        {{9, 9, 9, 0}, {0, 0, 0, 0}, qRgb(255, 255, 255), qRgb(0, 0, 0)},
        // Black at half coverage stays black: only the white below shows through.
        {{0, 0, 0, 128}, {0, 0, 0, 128}, qRgb(127, 127, 127), qRgb(0, 0, 0)},
        // Mid grey (linear 0.2, code 124) at a quarter: linear 0.05 encodes to 63.
        {{63, 63, 63, 64}, {31, 31, 31, 64}, qRgb(222, 222, 222), qRgb(31, 31, 31)},
    };
    for (const Case& test : cases) {
        std::array<unsigned char, 4> pixel = test.rendered;
        WorkspaceCanvasFrameWorker::premultiplyInSRGB(pixel.data(), 1);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(pixel[channel], test.shown[channel], 1)
                << int(test.rendered[0]) << "/" << int(test.rendered[3]) << " channel " << channel;
        }
        for (const auto& [under, expected] :
             {std::pair{QColor(Qt::white), test.overWhite}, {QColor(Qt::black), test.overBlack}}) {
            QImage picture(pixel.data(), 1, 1, 4, QImage::Format_RGBA8888_Premultiplied);
            picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&picture);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            painter.fillRect(0, 0, 1, 1, under);
            painter.end();
            const QRgb shown = picture.pixel(0, 0);
            EXPECT_NEAR(qRed(shown), qRed(expected), 2) << int(test.rendered[0]);
            EXPECT_NEAR(qGreen(shown), qGreen(expected), 2) << int(test.rendered[0]);
            EXPECT_NEAR(qBlue(shown), qBlue(expected), 2) << int(test.rendered[0]);
        }
    }
}

// The worker goes at once, its thread finishing the job in progress and its renderer's teardown
// on its own; the process then joins that thread before it exits.
TEST(WorkspaceCanvasFrameWorkerTest, GoesWithoutWaitingForTheJobInProgress) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    auto worker = std::make_unique<WorkspaceCanvasFrameWorker>();
    worker->preparePictureBackground([&started, released, &finished](bool, QString) {
        started.set_value();
        released.wait();
        finished = true;
    });
    started.get_future().wait();
    worker.reset();  // returns while the job still runs
    EXPECT_FALSE(finished);
    release.set_value();
    support::ThreadReaper::joinAll();
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace mirel::canvas
