// Renders the preview image of every shipped project template from the template's document: the
// frame at time 0 of <resources>/Templates/<id>.mirel/project.json, drawn by the offline renderer
// at the canvas's aspect with the device models of <devices> and the environments of <resources>,
// written to <output>/<id>/preview.png. The dashboard's template card therefore shows the devices,
// screens, camera, background and environment the created project has. tools/devicegen runs it
// for Resources/Devices/Templates; tools/dashboardtemplates/make_catalog.py copies the previews.
//
// Usage: mirel_templatepreview <resources folder> <devices folder> <output folder>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"

namespace {

using namespace mirel;

// The preview's width in pixels; its height follows the template's canvas.
constexpr double kTemplatePreviewWidth = 512;

std::string readTemplateDocument(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input)
        throw std::runtime_error("cannot read " + file.string());
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: mirel_templatepreview <resources folder> <devices folder> <output "
                     "folder>\n";
        return 2;
    }
    // The renderer draws off screen; QImage needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::filesystem::path resources = std::filesystem::absolute(argv[1]);
    const std::filesystem::path devicesFolder = std::filesystem::absolute(argv[2]);
    const std::filesystem::path output = std::filesystem::absolute(argv[3]);
    try {
        catalog::BundledDeviceCatalogFastIndex devices{devicesFolder, nullptr};
        catalog::BundledDeviceModelResolver models{devices};
        catalog::BundledEnvironmentPresetCatalogIndex presetIndex{resources};
        catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
        render::FinalRenderResources renderResources{presets};
        render::FinalCanvasAssembly assembly{models};
        render::FinalCanvasBackdrop backdrop{renderResources};
        render::FinalResourcesVideoSourcing videos{renderResources};
        render::FinalFrameRenderer frames{{assembly, backdrop, videos}};

        int written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(resources / "Templates")) {
            if (entry.path().extension() != ".mirel")
                continue;
            const std::string id = entry.path().stem().string();
            const scene::SceneDocument document = scene::SceneDocumentCodec().decode(
                readTemplateDocument(entry.path() / "project.json"),
                scene::SceneDocumentCodec::IdentityContext::templateProject);
            const double height =
                std::round(kTemplatePreviewWidth * static_cast<double>(document.canvas.height) /
                           static_cast<double>(document.canvas.width));
            auto session = frames.makeSession(
                document, entry.path(), render::OutputSize{kTemplatePreviewWidth, height}, {});
            const engine::ImageData image = session->image(0, true, {});
            if (image.format != engine::PixelFormat::rgba8SRGB || !image.isValid())
                throw std::runtime_error("unexpected frame format for " + id);
            const QImage frame(image.bytes.data(), image.width, image.height, image.width * 4,
                               QImage::Format_RGBA8888);
            const auto folder = output / id;
            std::filesystem::create_directories(folder);
            // Opaque pixels only: the preview is a card's picture, never composited.
            if (!frame.convertToFormat(QImage::Format_RGB888)
                     .save(QString::fromStdString((folder / "preview.png").string()), "PNG"))
                throw std::runtime_error("cannot write the preview of " + id);
            ++written;
        }
        std::cout << written << " template previews written\n";
    } catch (const std::exception& error) {
        std::cerr << "templatepreview: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
