#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Mirel/Canvas/Assembly/SceneAssembler.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"

// Every shipped template, assembled as the canvas and the export assemble it, shows each of its
// devices and a new label whole inside its camera's frame at the canvas's size.
namespace mirel::canvas {
namespace {

using scene::SceneDirectionalLabelSlot;

constexpr const char* kShippedTemplateIDs[] = {
    "template_project_launch", "template_project_workspace", "template_project_companion"};

// A template's document as the generator wrote it ("Templates") or as the dashboard ships and
// opens it ("DashboardTemplates/Templates").
std::string shippedTemplateBytes(const std::filesystem::path& folder, const std::string& id) {
    const auto root = catalog::BundledCatalogLocation::resourcesRoot();
    std::ifstream in(*root / folder / (id + ".mirel") / "project.json", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

// The document a project made from the template starts with: the dashboard's copy.
scene::SceneDocument shippedTemplateDocument(const std::string& id) {
    return scene::SceneDocumentCodec().decode(
        shippedTemplateBytes("DashboardTemplates/Templates", id),
        scene::SceneDocumentCodec::IdentityContext::templateProject);
}

bool insideShadowCards(const engine::Node& node) {
    for (const engine::Node* each = &node; each != nullptr; each = each->parent()) {
        if (each->name == "Shadows")
            return true;
    }
    return false;
}

// Where the drawn boxes of a subtree (shadow cards left out) reach in the frame, in pixels.
struct FrameReach {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    bool allInFront = true;
    int boxes = 0;
};

FrameReach reach(const engine::Node& subtree, const engine::Node& root,
                 const engine::ViewProjection& view) {
    FrameReach result;
    subtree.visit([&](const engine::Node& node) {
        if (node.isHidden || insideShadowCards(node))
            return false;
        if (node.geometry && !node.geometry->boundingBox().isEmpty()) {
            ++result.boxes;
            for (const auto& corner : node.geometry->boundingBox().corners()) {
                const auto point = view.project(node.convertPositionTo(corner, &root));
                result.allInFront = result.allInFront && point.z > 0 && point.z < 1;
                result.left = std::min(result.left, point.x);
                result.right = std::max(result.right, point.x);
                result.top = std::min(result.top, point.y);
                result.bottom = std::max(result.bottom, point.y);
            }
        }
        return true;
    });
    return result;
}

void expectInsideFrame(const FrameReach& reach, float width, float height,
                       const std::string& what) {
    EXPECT_GT(reach.boxes, 0) << what;
    EXPECT_TRUE(reach.allInFront) << what;
    EXPECT_TRUE(reach.left >= 0 && reach.top >= 0 && reach.right <= width && reach.bottom <= height)
        << what << " reaches x " << reach.left << "..." << reach.right << ", y " << reach.top
        << "..." << reach.bottom << " of " << width << " x " << height;
}

// The relative luminance of an sRGB colour (channels 0...1).
double luminance(double red, double green, double blue) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

// A document assembled over the shipped device catalog at its canvas size and posed at time 0,
// with the frame its camera sees.
struct FramedScene {
    catalog::BundledDeviceCatalogFastIndex index{
        catalog::BundledCatalogLocation::deviceAssetsRoot(), nullptr};
    catalog::BundledDeviceModelResolver resolver{index};
    float width;
    float height;
    SceneAssembler assembler;
    engine::ViewProjection view;

    explicit FramedScene(const scene::SceneDocument& document)
        : width(static_cast<float>(document.canvas.width)),
          height(static_cast<float>(document.canvas.height)),
          assembler(document, {}, SceneAssemblyServices{&resolver}, static_cast<int>(width),
                    static_cast<int>(height)) {
        assembler.pose(0);
        view =
            engine::ViewProjection::make(assembler.scene(), assembler.cameraNode(), width, height);
    }

    void expectInside(const engine::Node& subtree, const std::string& what) {
        expectInsideFrame(reach(subtree, assembler.scene().root(), view), width, height, what);
    }
};

// The dashboard's catalog is a copy of the generated templates (tools/dashboardtemplates): a
// template regenerated without refreshing the catalog would open with its old camera.
TEST(ShippedTemplateFraming, TheDashboardShipsTheGeneratedTemplates) {
    for (const std::string id : kShippedTemplateIDs) {
        const std::string generated = shippedTemplateBytes("Templates", id);
        ASSERT_FALSE(generated.empty()) << id;
        EXPECT_EQ(shippedTemplateBytes("DashboardTemplates/Templates", id), generated) << id;
    }
}

TEST(ShippedTemplateFraming, EveryDeviceOfEachTemplateIsWholeInsideItsCameraFrame) {
    for (const std::string id : kShippedTemplateIDs) {
        FramedScene framed(shippedTemplateDocument(id));
        ASSERT_FALSE(framed.assembler.deviceNodesByInstanceID().empty()) << id;
        for (const auto& [instanceID, node] : framed.assembler.deviceNodesByInstanceID())
            framed.expectInside(*node, id + " " + instanceID);
    }
}

// A new label's default colour reads on each template's background: at least the 3:1 contrast
// that large text needs (the default size is 50 points).
TEST(ShippedTemplateFraming, ANewLabelsColourStandsOutFromEachTemplatesBackground) {
    for (const std::string id : kShippedTemplateIDs) {
        const auto document = shippedTemplateDocument(id);
        const auto background = scene::SceneBackgroundProjection::settings(document);
        ASSERT_EQ(background.mode, scene::SceneBackgroundMode::color) << id;
        const auto label = scene::SceneDirectionalLabelProjection::settings(document)
                               .style(SceneDirectionalLabelSlot::top)
                               .color;
        const double a = luminance(label.red, label.green, label.blue);
        const double b =
            luminance(background.color.red, background.color.green, background.color.blue);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0) << id;
    }
}

// A new label is typed into one slot with the set's default style; the slots above and below
// the device are the ones a label takes first (the labels inspector opens on the top slot).
TEST(ShippedTemplateFraming, ANewLabelAboveOrBelowTheFirstDeviceIsWholeInsideEachTemplateFrame) {
    for (const std::string id : kShippedTemplateIDs) {
        for (const auto slot :
             {SceneDirectionalLabelSlot::top, SceneDirectionalLabelSlot::bottom}) {
            auto document = shippedTemplateDocument(id);
            auto labels = scene::SceneDirectionalLabelProjection::settings(document);
            labels.setText("Launch day", slot);
            document = scene::SceneDirectionalLabelProjection::applying(labels, document);
            FramedScene framed(document);
            const engine::Node* container = framed.assembler.scene().root().childNode(
                WorkspaceSceneLabelController::kContainerName, true);
            ASSERT_NE(container, nullptr) << id;
            framed.expectInside(*container, id + " label " + std::string(scene::toString(slot)));
        }
    }
}

}  // namespace
}  // namespace mirel::canvas
