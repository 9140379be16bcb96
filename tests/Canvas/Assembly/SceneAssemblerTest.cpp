/*
 * Assembles shipped device models into engine scenes and checks the node tree, one rendered frame,
 * the calls made to the installers, and the refusals. Project writes a temporary package with a
 * picture and a document that refers to it, while Catalog opens the shipped models. Both reach
 * SceneAssembler through its constructor, the catalog as a pointer inside SceneAssemblyServices.
 * Doubles stand behind the other service pointers and record their calls, so a test can tell how
 * often and in what order work was requested. Since the services hold plain pointers, the catalog
 * and the doubles are declared before the assembler and outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Mirel/Canvas/Assembly/BackgroundInstalling.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/EnvironmentInstalling.h"
#include "Mirel/Canvas/Assembly/SceneAssembler.h"
#include "Mirel/Canvas/Assembly/SceneAssemblyFailure.h"
#include "Mirel/Canvas/Assembly/ScreenMediaComposing.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "TestSupport/TestSupport.h"

// Qt last: its "slots" keyword macro would break the label records' field of that name.
#include <QImage>

namespace mirel::canvas {
namespace {

// Stretches the picture over the raster, nearest pixel; counts its calls.
class StretchingComposer final : public ScreenMediaComposing {
public:
    // Lets a test tell a reused screen picture from a recomposed one: the images would be equal,
    // but the count would go up.
    int calls = 0;
    std::optional<engine::ImageData> compose(const engine::ImageData& source,
                                             const scene::SceneBackgroundMediaPresentation&,
                                             const scene::SceneBackgroundColor&,
                                             ScreenRasterSize size, std::optional<double>,
                                             std::stop_token) override {
        ++calls;
        engine::ImageData result;
        result.width = size.width;
        result.height = size.height;
        // Four bytes per pixel and no padding between rows. The cast comes first so that the whole
        // product is computed as size_t rather than int.
        result.bytes.resize(static_cast<std::size_t>(size.width) * size.height * 4);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                // Integer division rounds down, which keeps the index inside the source: with a
                // source 60 wide and a raster 1000 wide, x 999 gives 999 * 60 / 1000 = 59, the
                // last column.
                const int sx = x * source.width / size.width;
                const int sy = y * source.height / size.height;
                // Copies a whole pixel at once, so the source must also be tightly packed with
                // four bytes per pixel. The channel order passes through unchanged.
                std::copy_n(source.bytes.begin() + (sy * source.width + sx) * 4, 4,
                            result.bytes.begin() + (y * size.width + x) * 4);
            }
        }
        return result;
    }
};

// Reads a template's project.json from the bundled resources and decodes it. The resources root
// must exist, because it is dereferenced directly. The default template holds a phone and a watch,
// which the test of document order relies on.
scene::SceneDocument templateDocument(const std::string& id = "template_project_companion") {
    const auto root = catalog::BundledCatalogLocation::resourcesRoot();
    std::ifstream in(*root / "Templates" / (id + ".mirel") / "project.json", std::ios::binary);
    // The empty braces make the end-of-stream iterator, so the string takes the file up to its
    // end. Binary mode keeps the bytes as they are on disk.
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return scene::SceneDocumentCodec().decode(
        bytes, scene::SceneDocumentCodec::IdentityContext::templateProject);
}

// Used both for the phone's presentation and for the asset record's imported settings, so the two
// agree. The asset ID in the reference has to match the ID of the record that Project stores in
// the document.
scene::SceneBackgroundMediaSettings screenImage() {
    scene::SceneBackgroundMediaSettings media;
    media.reference = {"asset_screen", scene::SceneBackgroundMediaKind::image,
                       scene::SceneBackgroundMediaOrigin::importedFile};
    media.presentation = {scene::SceneBackgroundMediaContentMode::fill, 0, 1, 1};
    return media;
}

// Members are initialised in declaration order: the package path is built from the folder, so the
// folder has to come first. The constructor body then fills the package and completes the
// document.
struct Project {
    mirel::testing::TemporaryDirectory folder;
    std::filesystem::path package = folder.path() / "project_test.mirel";
    // The single-phone template: its camera looks at the phone standing at the origin.
    scene::SceneDocument document = templateDocument("template_project_launch");
    // Kept after construction so that a test can change it and apply it to the document again, as
    // the refusal test does with the colour.
    scene::SceneDeviceInstance phone;

    Project() {
        std::filesystem::create_directories(package / "Assets/Backgrounds");
        // One solid colour, so the stretching composer yields plain red at any raster size and the
        // rendered screen can be recognised by its red channel alone.
        QImage picture(60, 120, QImage::Format_RGBA8888);
        picture.fill(QColor(255, 0, 0));
        picture.save(
            QString::fromStdString((package / "Assets/Backgrounds/asset_screen.png").string()),
            "PNG");

        // This ID comes back in the node name "MirelDeviceInstance:device_primary", in the lookup
        // of the screen installation and in the record's screen target.
        phone.id = "device_primary";
        phone.deviceID = "mirel.phone.standard";
        phone.variantID = "default";
        phone.colorID = "coral";
        phone.screenPresentations["primary"].media = screenImage();
        phone.screenContent["primary"] = "asset_screen";

        scene::SceneBackgroundAssetRecord record;
        record.id = "asset_screen";
        // Relative to the package: joined to it, this is the path the picture was saved under
        // above.
        record.relativePath = "Assets/Backgrounds/asset_screen.png";
        record.contentTypeIdentifier = "public.png";
        record.byteCount = 10;
        record.sha256 = "sha256:" + std::string(64, 'a');
        record.operationID = "request-screen";
        record.destination = scene::SceneProjectMediaDestination::screen;
        record.importedSettings = screenImage();
        // Reads the phone's presentation, so it has to come after the media was assigned to it;
        // earlier it would describe a screen without a picture.
        record.screenTarget = scene::SceneDeviceScreenTarget{phone.id, phone.deviceID, "primary",
                                                             phone.screenPresentations["primary"]};
        document.revision = 5;
        document.assets = {record.storageValue()};
        // Applying a projection returns a changed document, so the result is assigned back. The
        // labels below are applied to the document that already holds the phone.
        document = scene::SceneDeviceProjection::applying({phone}, document);

        auto labels = scene::SceneDirectionalLabelSettings::workspaceDefault();
        labels.setText("Hello", scene::SceneDirectionalLabelSlot::top);
        document = scene::SceneDirectionalLabelProjection::applying(labels, document);
    }
};

// The resolver is built on the index, so the index is declared first and destroyed last. A Catalog
// must live as long as any assembler whose services point at its resolver.
struct Catalog {
    catalog::BundledDeviceCatalogFastIndex index{
        catalog::BundledCatalogLocation::deviceAssetsRoot(), nullptr};
    catalog::BundledDeviceModelResolver resolver{index};
};

// Inspects the node tree first and renders last, because the render step changes the scene by
// turning on default lighting.
TEST(SceneAssembler, AssemblesAShippedDeviceWithItsScreenColourAndLabelsAndRendersIt) {
    Project project;
    Catalog catalog;
    StretchingComposer composer;
    SceneAssemblyServices services;
    services.modelResolver = &catalog.resolver;
    services.screenMedia = &composer;
    SceneAssembler assembler(project.document, project.package, services, 160, 90);

    engine::Scene& scene = assembler.scene();
    EXPECT_EQ(scene.pointOfView(), &assembler.cameraNode());
    // The second argument tells whether the search goes deeper than the direct children. The label
    // anchor further down sits two levels below this node and is looked up with true.
    engine::Node* devices = scene.root().childNode("MirelCanvasDevices", false);
    ASSERT_NE(devices, nullptr);
    engine::Node* device = devices->childNode("MirelDeviceInstance:device_primary", false);
    ASSERT_NE(device, nullptr);
    // The shipped model is built in scene units: the instance is placed at its own size.
    EXPECT_EQ(device->scale, (engine::Vector3{1, 1, 1}));
    ASSERT_NE(device->childNode("MirelDevicePresentation", false), nullptr);
    // The colour variant reached the colourable body, not the screen.
    engine::Node* body = device->childNode("Body", true);
    // The phone was given the colour "coral". Its sRGB channels go through the engine's own
    // conversion, so both sides are compared in the form in which materials store colour.
    EXPECT_EQ(body->geometry->materials[0]->baseColor.color,
              engine::Color::fromSRGB(0.93f, 0.5f, 0.45f, 1));
    // The screen shows the composed picture at the offline raster size.
    const auto* binding = assembler.screenInstallation("device_primary")->binding("primary");
    ASSERT_NE(binding->installedImage(), nullptr);
    // The picture is 120 pixels high and the assembler was given a canvas of 160 by 90, so this
    // height comes from neither of them.
    EXPECT_EQ(binding->installedImage()->height(), 2048);
    EXPECT_EQ(composer.calls, 1);
    // The label hangs beside the device, at the place the layout gives its slot.
    engine::Node* anchor = devices->childNode("MirelDirectionalLabel:top", true);
    ASSERT_NE(anchor, nullptr);
    // The anchor hangs in a container beside the device nodes, not inside the device, which is why
    // its position is compared below in the coordinates of the devices node.
    EXPECT_EQ(anchor->parent()->name, "MirelDirectionalLabels");
    EXPECT_EQ(anchor->parent()->parent(), devices);
    // Above the phone's top edge (the standard phone is 14.88 units tall).
    EXPECT_GT(anchor->position.y, device->convertPositionTo({0, 7.44f, 0}, devices).y);

    // Posing again with nothing scrolled recomposes nothing.
    assembler.pose(1);
    // The constructor has already posed the scene at time 0, so this was at least the second pose,
    // and the count still stands at the single composition from assembly.
    EXPECT_EQ(composer.calls, 1);

    // No environment installer was given in the services, so the test provides light itself before
    // rendering.
    scene.defaultLightingEnabled = true;
    engine::Renderer renderer;
    engine::RenderRequest request;
    request.width = 160;
    request.height = 90;
    const auto image = renderer.renderImage(scene, request);
    // Points at the first of a pixel's four bytes, with rows 160 pixels long: (80, 45) starts at
    // (45 * 160 + 80) * 4 = 29120. The pointer is good only while image lives.
    const auto pixel = [&](int x, int y) { return image.bytes.data() + (y * 160 + x) * 4; };
    // The red screen faces the camera in the middle of the frame.
    const std::uint8_t* centre = pixel(80, 45);
    // Asks for a clear lead of red rather than an exact value, since lighting affects the rendered
    // colour.
    EXPECT_GT(centre[0], centre[1] + 60);
    EXPECT_GT(centre[0], centre[2] + 60);
    // The grey label text shows above the device.
    bool labelSeen = false;
    // Looks only at the top 20 rows and the middle 80 columns, where a label above the centred
    // phone falls. The break below leaves just the inner loop, so the flag in this condition ends
    // the outer one.
    for (int y = 0; y < 20 && !labelSeen; ++y) {
        for (int x = 40; x < 120; ++x) {
            const std::uint8_t* p = pixel(x, y);
            // Grey means channels that nearly agree: (120, 117, 114) passes, while a red (200, 40,
            // 40) fails on a difference of 160. The bytes are promoted to int before subtraction,
            // so a negative difference is handled by abs.
            if (p[0] > 90 && std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8) {
                labelSeen = true;
                break;
            }
        }
    }
    EXPECT_TRUE(labelSeen);
}

// Follows a stored value from the document to the node: the laptop's "lid" entry is applied during
// assembly, without a call to pose from the test.
TEST(SceneAssembler, StoredArticulationValuesMoveTheModelsParts) {
    Catalog catalog;
    SceneAssemblyServices services;
    services.modelResolver = &catalog.resolver;
    auto document = templateDocument();
    scene::SceneDeviceInstance laptop;
    laptop.id = "device_laptop";
    laptop.deviceID = "mirel.laptop.fourteen";
    laptop.variantID = "default";
    laptop.articulationValues = {{"lid", 0}};
    document = scene::SceneDeviceProjection::applying({laptop}, document);
    const mirel::testing::TemporaryDirectory package;
    SceneAssembler assembler(document, package.path(), services, 160, 90);
    ASSERT_NE(assembler.articulationState("device_laptop"), nullptr);
    // The model shows its lid open at the default; closed (0) it lies flat, unrotated.
    const engine::Node* lid =
        assembler.deviceNodesByInstanceID().at("device_laptop")->childNode("Lid", true);
    ASSERT_NE(lid, nullptr);
    // For a unit quaternion, w is the cosine of half the angle, so no rotation gives 1, while a
    // lid turned by 90 degrees would give about 0.707. The absolute value is taken because q and
    // -q are the same rotation.
    EXPECT_NEAR(std::fabs(lid->orientation.w), 1, 1e-5f);
    // No labels in the document: nothing is attached.
    EXPECT_FALSE(assembler.labelController().isAttached());
}

// Records what the scene's environment and background installers were asked to do.
struct RecordingInstallers final : EnvironmentInstalling, BackgroundInstalling {
    // One list for both interfaces, so the order between environment and background calls can be
    // checked too.
    std::vector<std::string> calls;
    void installEnvironment(engine::Scene& scene, const scene::SceneDocument&,
                            const std::filesystem::path&, std::stop_token) override {
        // Leaves a mark on the scene that the test reads back through the assembler, proving that
        // the installer was handed the assembler's own scene.
        scene.lightingEnvironment = engine::LightingEnvironment::ofColor(engine::Color::white());
        calls.push_back("environment");
    }
    void installBackground(engine::Scene&, const scene::SceneDocument&,
                           const std::filesystem::path&, int width, int height,
                           std::stop_token) override {
        calls.push_back("background " + std::to_string(width) + "x" + std::to_string(height));
    }
    void updateBackground(engine::Scene&, double time, std::stop_token) override {
        // std::to_string prints a double with six decimals, so 2.5 is logged as "2.500000"; the
        // expected strings depend on that.
        calls.push_back("frame " + std::to_string(time));
    }
};

// Every shipped device, the laptop with its lid included, gives the label layout a frame: its
// "Screen" node holds the panel in its own XY plane.
TEST(SceneAssembler, LabelsHangAroundEveryShippedKindOfDevice) {
    Catalog catalog;
    SceneAssemblyServices services;
    services.modelResolver = &catalog.resolver;
    for (const char* deviceID : {"mirel.laptop.fourteen", "mirel.tablet.eleven",
                                 "mirel.watch.fortyfive", "mirel.phone.compact"}) {
        // Adds the device ID to a failure message. It lasts for one pass of the loop, so each
        // device is reported under its own name.
        SCOPED_TRACE(deviceID);
        auto document = templateDocument();
        scene::SceneDeviceInstance device;
        device.id = "device_primary";
        device.deviceID = deviceID;
        device.variantID = "default";
        document = scene::SceneDeviceProjection::applying({device}, document);
        auto labels = scene::SceneDirectionalLabelSettings::workspaceDefault();
        labels.setText("Hello", scene::SceneDirectionalLabelSlot::top);
        document = scene::SceneDirectionalLabelProjection::applying(labels, document);
        const mirel::testing::TemporaryDirectory package;
        SceneAssembler assembler(document, package.path(), services, 160, 90);
        // The lid test shows that this is false for a document without labels, so true here comes
        // from the text set above.
        EXPECT_TRUE(assembler.labelController().isAttached());
    }
}

TEST(SceneAssembler, LightsAndBacksTheSceneThroughItsInstallersAndPosesEveryFrame) {
    Catalog catalog;
    RecordingInstallers installers;
    SceneAssemblyServices services;
    services.modelResolver = &catalog.resolver;
    // The same object serves as both installers, which is what puts their calls into one list.
    services.environment = &installers;
    services.background = &installers;
    const mirel::testing::TemporaryDirectory package;
    SceneAssembler assembler(templateDocument(), package.path(), services, 320, 180);
    assembler.pose(2.5);
    // The test posed only at 2.5, so "frame 0.000000" comes from the constructor, after both
    // installers have run. Comparing the whole list also rules out extra calls.
    EXPECT_EQ(installers.calls, (std::vector<std::string>{"environment", "background 320x180",
                                                          "frame 0.000000", "frame 2.500000"}));
    EXPECT_EQ(assembler.scene().lightingEnvironment.source, engine::EnvironmentSource::color);
    // The template's phone and watch, in document order.
    const auto& devices =
        assembler.scene().root().childNode("MirelCanvasDevices", false)->children();
    // Checked before the indexing below. A label container would be a child here as well, so
    // exactly two also means that the template brings no label text.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->name, "MirelDeviceInstance:device_primary");
    EXPECT_EQ(devices[1]->name, "MirelDeviceInstance:device_2");
    // The template places the phone at x -0.54 document units.
    EXPECT_FLOAT_EQ(devices[0]->position.x, -5.4f);
}

TEST(SceneAssembler, RefusesInstancesThatDoNotFitTheirModelAndMediaOutsideThePackage) {
    Catalog catalog;
    SceneAssemblyServices services;
    services.modelResolver = &catalog.resolver;
    StretchingComposer composer;
    services.screenMedia = &composer;
    // Builds an assembler only to see whether its constructor throws, and returns the kind of
    // failure. A successful assembly gives an empty optional, which equals no kind and so fails
    // the expectation; any other exception escapes and fails the test.
    const auto refusal = [&](const scene::SceneDocument& document,
                             const std::filesystem::path& package) {
        try {
            SceneAssembler(document, package, services, 160, 90);
        } catch (const SceneAssemblyFailure& failure) {
            return std::optional(failure.kind());
        }
        // Spelled out because a lambda with several returns needs one type for all of them;
        // std::nullopt would not match the optional returned above.
        return std::optional<SceneAssemblyFailure::Kind>();
    };
    {
        Project project;
        // Changing the phone alone leaves the document as it was, so it is applied again below.
        // The package and its picture stay intact, which leaves the unknown colour as the cause of
        // the refusal.
        project.phone.colorID = "ultraviolet";
        project.document =
            scene::SceneDeviceProjection::applying({project.phone}, project.document);
        EXPECT_EQ(refusal(project.document, project.package),
                  SceneAssemblyFailure::Kind::deviceResource);
    }
    {
        // The picture replaced by a link to a file outside the package.
        Project project;
        const auto picture = project.package / "Assets/Backgrounds/asset_screen.png";
        // Moved rather than rewritten, so the link leads to a picture that still decodes. Only its
        // place outside the package differs from the project that assembles without error.
        std::filesystem::rename(picture, project.folder.path() / "elsewhere.png");
        std::filesystem::create_symlink(project.folder.path() / "elsewhere.png", picture);
        EXPECT_EQ(refusal(project.document, project.package),
                  SceneAssemblyFailure::Kind::screenMedia);
    }
}

}  // namespace
}  // namespace mirel::canvas
