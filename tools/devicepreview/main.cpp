// Renders device preview images with our engine: `mirel_devicepreview <jobs.json>` renders
// every preview the job file lists (see PreviewJob.h) and writes each as an 8-bit RGB PNG.
// The same jobs give the same bytes: no clocks or random numbers, fixed encoder settings, and
// Mesa's software rasteriser held to one code path (below).

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "tools/devicepreview/PreviewJob.h"
#include "tools/devicepreview/PreviewStudio.h"

namespace {

// llvmpipe compiles its shaders for the host processor, so wider vectors, AVX or fused
// multiply-add could round differently from one machine to the next. Holding it to 128-bit
// SSE4.1 code on a fixed number of rasteriser threads keeps the arithmetic the same on every
// x86-64 machine that has SSE4.1. A caller's own settings win (to compare paths).
void holdRasteriserToOneCodePath() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("GALLIUM_OVERRIDE_CPU_CAPS", "sse4.1", 0);
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    setenv("LP_NUM_THREADS", "2", 0);
}

void writePNG(const mirel::devicepreview::PreviewPicture& picture, const std::string& path) {
    QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                 QImage::Format_RGB888);
    // A fixed 100 dpi: Qt's default resolution would otherwise follow the screen.
    constexpr int kDotsPerMeter = 3937;
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + path);
    }
    QImageWriter writer(&file, "png");
    // Qt scales PNG compression from 0 to 100 (zlib level 9). No gamma, text or time chunks:
    // the bytes depend on the pixels only.
    writer.setCompression(100);
    if (!writer.write(image) || !file.commit()) {
        throw std::runtime_error("cannot write " + path + ": " +
                                 writer.errorString().toStdString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <preview jobs .json>\n", argv[0]);
        return 2;
    }
    holdRasteriserToOneCodePath();
    try {
        const auto jobs = mirel::devicepreview::readPreviewJobs(argv[1]);
        mirel::devicepreview::PreviewStudio studio;
        for (const auto& job : jobs) {
            writePNG(studio.render(job), job.outputPath);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mirel_devicepreview: %s\n", error.what());
        return 1;
    }
    return 0;
}
