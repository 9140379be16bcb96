#include "Mirel/Canvas/Live/View/WorkspaceCanvasFrameWorker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::canvas {

namespace {

// For each alpha 1...254 and code 0...255: the sRGB code of the straight colour, times alpha.
std::vector<unsigned char> makeCanvasSRGBPremultiplyTable() {
    std::vector<unsigned char> table(256 * 256, 0);
    for (int alpha = 1; alpha < 255; ++alpha) {
        const double a = alpha / 255.0;
        for (int code = 0; code < 256; ++code) {
            const double encoded = code / 255.0;
            const double linear =
                encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
            const double straight = std::min(linear / a, 1.0);
            const double straightCode = straight <= 0.0031308
                                            ? straight * 12.92
                                            : 1.055 * std::pow(straight, 1 / 2.4) - 0.055;
            table[static_cast<std::size_t>(alpha) * 256 + static_cast<std::size_t>(code)] =
                static_cast<unsigned char>(
                    std::lround(std::clamp(straightCode * a, 0.0, 1.0) * 255));
        }
    }
    return table;
}

}  // namespace

void WorkspaceCanvasFrameWorker::premultiplyInSRGB(unsigned char* bytes, std::size_t pixelCount) {
    static const std::vector<unsigned char> table = makeCanvasSRGBPremultiplyTable();
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        unsigned char* rgba = bytes + pixel * 4;
        const unsigned alpha = rgba[3];
        if (alpha == 255) {
            continue;
        }
        if (alpha == 0) {
            rgba[0] = rgba[1] = rgba[2] = 0;
            continue;
        }
        const unsigned char* row = table.data() + static_cast<std::size_t>(alpha) * 256;
        rgba[0] = row[rgba[0]];
        rgba[1] = row[rgba[1]];
        rgba[2] = row[rgba[2]];
    }
}

WorkspaceCanvasFrameWorker::WorkspaceCanvasFrameWorker() : thread_([this] { run(); }) {}

WorkspaceCanvasFrameWorker::~WorkspaceCanvasFrameWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void WorkspaceCanvasFrameWorker::draw(std::shared_ptr<const engine::FrameSnapshot> snapshot,
                                      engine::RenderRequest request, double devicePixelRatio,
                                      std::function<void(QImage&)> finish,
                                      std::function<void(Picture)> done) {
    request.pointOfView = nullptr;  // the snapshot was taken through it
    auto job = [this, snapshot = std::move(snapshot), request, devicePixelRatio,
                finish = std::move(finish), done = std::move(done)]() mutable {
        Picture picture;
        picture.snapshot = snapshot;
        try {
            if (engine::Renderer* drawing = renderer()) {
                std::unique_ptr<engine::ImageData> data;
                {
                    const support::PerformanceTraceSpan traced("canvas.frame.render");
                    data = std::make_unique<engine::ImageData>(
                        drawing->renderImage(*snapshot, request));
                }
                // The picture shares the read-back bytes rather than copying them.
                uchar* bytes = data->bytes.data();
                const int width = data->width;
                const int height = data->height;
                premultiplyInSRGB(
                    bytes, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
                picture.image = QImage(
                    bytes, width, height, static_cast<qsizetype>(width) * 4,
                    QImage::Format_RGBA8888_Premultiplied,
                    [](void* owned) { delete static_cast<engine::ImageData*>(owned); },
                    data.release());
                // Reordered here into the window's pixel format, so the window thread only copies.
                picture.image.convertTo(QImage::Format_ARGB32_Premultiplied);
                picture.image.setDevicePixelRatio(devicePixelRatio);
                if (finish) {
                    finish(picture.image);
                }
            } else {
                picture.failure = failure_;
            }
        } catch (const std::exception& failure) {
            picture.failure = QString::fromUtf8(failure.what());
        }
        done(std::move(picture));
    };
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
}

void WorkspaceCanvasFrameWorker::prepareRenderer() {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([this] { renderer(); });
    }
    changed_.notify_one();
}

void WorkspaceCanvasFrameWorker::preparePictureBackground(
    std::function<void(bool kindsLeft, QString failure)> done) {
    auto job = [this, done = std::move(done)] {
        bool left = false;
        QString failure;
        try {
            if (engine::Renderer* drawing = renderer()) {
                left = drawing->preparePictureBackground();
            } else {
                failure = failure_;
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        done(left, failure);
    };
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
}

engine::Renderer* WorkspaceCanvasFrameWorker::renderer() {
    if (!renderer_ && failure_.isEmpty()) {
        try {
            const support::PerformanceTraceSpan traced("renderer.create");
            renderer_ = std::make_unique<engine::Renderer>(engine::Renderer::Context::ownHeadless);
        } catch (const std::exception& failure) {
            failure_ = QString::fromUtf8(failure.what());
        }
    }
    return renderer_.get();
}

void WorkspaceCanvasFrameWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                break;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
    // The renderer's GPU objects go with its context, on the thread that used them.
    renderer_.reset();
}

}  // namespace mirel::canvas
