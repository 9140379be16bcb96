/*
 * Builds a complete project package for the end-to-end tests and prepares the renderer that draws
 * it. The RealProject constructor runs a fixed chain of steps over one document, each taking the
 * result of the step before and assigning the changed document back. Pictures are painted into a
 * scratch folder first, then copied into the package by importImage, which also records them in
 * the document. Devices, screens and background refer to these pictures by asset ID, so the ID in
 * a reference and the ID in its record must agree.
 */
#include "Render/EndToEnd/RealProject.h"

#include <sanitizer/lsan_interface.h>

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "Render/Session/SessionFakes.h"

// Qt's headers come last: its "slots" keyword would clash with the label settings' member.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace mirel::render::testing::endToEnd {
namespace {

namespace fs = std::filesystem;

// The instance names single out a device within the document, while the model names are stored as
// its deviceID. addDevices uses both pairs twice, for placing the devices and for targeting their
// screens.
constexpr const char* kPhoneInstance = "device_primary";
constexpr const char* kPhoneModel = "mirel.phone.standard";
constexpr const char* kWatchInstance = "device_watch";
constexpr const char* kWatchModel = "mirel.watch.fortyfive";
constexpr const char* kScreenSlot = "primary";
// The backdrop's two colours: a blue at the start of the gradient and the left of the picture,
// a warm tone at the end and the right.
constexpr unsigned kBackdropStartRGB = 0x2a6fd0;
constexpr unsigned kBackdropEndRGB = 0xe68c3c;

fs::path shippedResources() {
    return shippedDevices().parent_path();
}

// Splits 0xRRGGBB into its channels: 0x2a6fd0 becomes 42, 111, 208. The red part is not masked, so
// the value must fit in 24 bits.
QColor rgb(unsigned value) {
    return QColor::fromRgb(value >> 16, (value >> 8) & 0xff, value & 0xff);
}

// The same split scaled to the range 0 to 1, with full opacity: the red 0x2a becomes 42 / 255,
// about 0.165.
scene::SceneBackgroundColor color(unsigned value) {
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0,
            1};
}

// Four saturated quadrants, so a screen showing it is easy to tell from the device and backdrop.
void writeTestPicture(const fs::path& file) {
    // The picture of 300 by 400 divides evenly into quadrants of 150 by 200: red and green on top,
    // yellow and near-white below.
    QImage picture(300, 400, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 150, 200, QColor(230, 40, 40));
    painter.fillRect(150, 0, 150, 200, QColor(40, 200, 60));
    painter.fillRect(0, 200, 150, 200, QColor(250, 220, 40));
    painter.fillRect(150, 200, 150, 200, QColor(240, 240, 240));
    painter.end();
    picture.save(QString::fromStdString(file.string()), "PNG");
}

// A landscape picture fading from the background colour on the left to a warm tone on the right.
void writeBackgroundPicture(const fs::path& file) {
    QImage picture(320, 180, QImage::Format_RGB32);
    QPainter painter(&picture);
    // The gradient's line is horizontal and as wide as the picture, so colour changes with x
    // alone. Halfway across, at x = 160, it is about (136, 125, 134).
    QLinearGradient gradient(0, 0, 320, 0);
    gradient.setColorAt(0, rgb(kBackdropStartRGB));
    gradient.setColorAt(1, rgb(kBackdropEndRGB));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    picture.save(QString::fromStdString(file.string()), "JPEG", 95);
}

// Sets just the identity, the model and the sideways position; everything else keeps the defaults
// of a device instance.
scene::SceneDeviceInstance device(const std::string& instanceID, const std::string& deviceID,
                                  double x) {
    scene::SceneDeviceInstance instance;
    instance.id = instanceID;
    instance.deviceID = deviceID;
    instance.transform.position.x = x;
    return instance;
}

}  // namespace

RealOfflineRenderer::RealOfflineRenderer()
    : devices_(shippedDevices(), nullptr), presetIndex_(shippedResources()) {}

void RealOfflineRenderer::loadFontsOnce() {
    // Allocations made while this object lives are left out of leak reports. It is declared first
    // and therefore destroyed last, after the controller and the scene.
    __lsan::ScopedDisabler disabled;
    engine::Scene scene;
    engine::Node& device = scene.root().addChild(engine::Node::make("device"));
    auto labels = scene::SceneDirectionalLabelSettings::workspaceDefault();
    // A label needs text before its font is used; this is the same text and slot that the
    // RealProject constructor puts in its document.
    labels.setText("Mirel", scene::SceneDirectionalLabelSlot::top);
    canvas::WorkspaceSceneLabelController controller;
    controller.synchronize(labels, device, scene.root());
    controller.clear();
}

RealProject::RealProject(const fs::path& folder, const Canvas& canvas, RealBackground background)
    : project_(folder, canvas.seconds), scratch_(folder / "Sources") {
    // addDevices and setBackground paint their source pictures into this folder, so it has to
    // exist before either runs.
    fs::create_directories(scratch_);
    // A reference to the project's own document, not a copy, so every assignment to it below
    // changes the project itself.
    scene::SceneDocument& document = project_.document();
    document.projectID = "project_real_outputs";
    document.canvas.width = canvas.width;
    document.canvas.height = canvas.height;
    document.canvas.frameRate = canvas.frameRate;
    document.canvas.colorSpace = canvas.colorSpace;
    project_.addBackgroundMusic({0, canvas.seconds, 44100, 2, {canvas.clickSeconds}});

    addDevices();
    setBackground(background);

    scene::SceneEnvironmentSettings environment =
        scene::SceneEnvironmentSettings::workspaceDefault();
    environment.mode = scene::SceneEnvironmentMode::environmentPreset;
    environment.presetID = "mirel.environment.studio-small-03-4k";
    document = scene::SceneEnvironmentProjection::applying(environment, document);

    scene::SceneDirectionalLabelSettings labels =
        scene::SceneDirectionalLabelSettings::workspaceDefault();
    labels.setText("Mirel", scene::SceneDirectionalLabelSlot::top);
    document = scene::SceneDirectionalLabelProjection::applying(labels, document);

    animateCamera(canvas.seconds);
}

void RealProject::addDevices() {
    scene::SceneDocument& document = project_.document();
    std::vector<scene::SceneDeviceInstance> devices{device(kPhoneInstance, kPhoneModel, -0.6),
                                                    device(kWatchInstance, kWatchModel, 0.7)};
    // The devices go into the document before any screen is filled, because the loop below reads
    // them back from there.
    document = scene::SceneDeviceProjection::applying(devices, document);

    const fs::path wallpaper =
        shippedResources() / "Wallpapers" / "Images" / "energy" / "energy-01.jpg";
    const fs::path picture = scratch_ / "TestPicture.png";
    writeTestPicture(picture);
    const struct {
        const char* instanceID;
        const char* deviceID;
        fs::path source;
        const char* assetID;
    } screens[] = {{kPhoneInstance, kPhoneModel, picture, "asset_screen_picture"},
                   {kWatchInstance, kWatchModel, wallpaper, "asset_screen_wallpaper"}};
    for (const auto& screen : screens) {
        scene::SceneBackgroundMediaSettings media;
        // This asset ID is the link between the screen and the file: importImage stores its record
        // under the same ID.
        media.reference = {screen.assetID, scene::SceneBackgroundMediaKind::image,
                           scene::SceneBackgroundMediaOrigin::importedFile};
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = media;
        importImage(screen.source, screen.assetID, scene::SceneProjectMediaDestination::screen,
                    scene::SceneDeviceScreenTarget{screen.instanceID, screen.deviceID, kScreenSlot,
                                                   presentation});
        // Read afresh on each pass, since the list is written back as a whole. On the second pass
        // it already holds the phone's picture, which a list kept from before the loop would wipe
        // out.
        devices = scene::SceneDeviceProjection::devices(document);
        for (auto& instance : devices) {
            if (instance.id == screen.instanceID) {
                // The slot gets both the presentation and the plain asset ID, and the two must
                // name the same picture.
                instance.screenPresentations[kScreenSlot] = presentation;
                instance.screenContent[kScreenSlot] = screen.assetID;
            }
        }
        document = scene::SceneDeviceProjection::applying(devices, document);
    }
}

void RealProject::setBackground(RealBackground kind) {
    scene::SceneDocument& document = project_.document();
    scene::SceneBackgroundSettings background = scene::SceneBackgroundSettings::workspaceDefault();
    // The gradient's colours and points are filled in for every kind of background; the mode
    // chosen below decides which kind applies.
    background.linear.startColor = color(kBackdropStartRGB);
    background.linear.endColor = color(kBackdropEndRGB);
    // The gradient runs diagonally from one corner to the opposite one, unlike the picture, which
    // fades from left to right.
    background.linear.startPoint = {0, 0};
    background.linear.endPoint = {1, 1};
    switch (kind) {
        case RealBackground::gradient:
            background.mode = scene::SceneBackgroundMode::linear;
            break;
        case RealBackground::image: {
            const fs::path picture = scratch_ / "Backdrop.jpg";
            writeBackgroundPicture(picture);
            background.mode = scene::SceneBackgroundMode::image;
            // The import changes the document by adding the asset's record. The projection after
            // the switch starts from that changed document, so the record is kept.
            background.image = importImage(picture, "asset_background_picture",
                                           scene::SceneProjectMediaDestination::background);
            break;
        }
        case RealBackground::transparent:
            background.mode = scene::SceneBackgroundMode::transparent;
            break;
    }
    document = scene::SceneBackgroundProjection::applying(background, document);
}

// Over the clip the orbit turns from its starting angle to 25 degrees and the camera's z goes from
// 6 to 5. The timing is linear and spans the whole canvas, so no two frames share a camera
// position.
void RealProject::animateCamera(double seconds) {
    scene::SceneDocument& document = project_.document();
    scene::SceneCameraSettings start = scene::SceneCameraSettings::workspaceDefault();
    start.rig.cameraLocalPosition.z = 6;
    // The resting camera is stored first, because the clip names it as its target by ID.
    document = scene::SceneCameraProjection::applying(start, document);
    scene::SceneCameraAnimationClip clip;
    clip.id = "clip_camera_swing";
    clip.targetCameraID = start.id;
    clip.name = "Swing";
    clip.startTime = 0;
    clip.endTime = seconds;
    clip.startState = start;
    // The end starts as a copy of the start, so that only the orbit and the distance set below
    // differ.
    clip.endState = start;
    clip.endState.rig.orbitRotationDegrees.y = 25;
    clip.endState.rig.cameraLocalPosition.z = 5;
    clip.motionPayload.timing = scene::SceneMotionTiming::linear();
    document = scene::SceneCameraAnimationProjection::upserting(clip, document);
}

// Copies first and measures afterwards: size and digest are taken from the file inside the
// package, so the record describes exactly what a reader of the package will find. Returns the
// settings that refer to the asset; addDevices has built its own and ignores them.
scene::SceneBackgroundMediaSettings RealProject::importImage(
    const fs::path& source, const std::string& assetID,
    scene::SceneProjectMediaDestination destination,
    const std::optional<scene::SceneDeviceScreenTarget>& screenTarget) {
    const std::string extension = source.extension().string();
    scene::SceneBackgroundAssetRecord record;
    record.id = assetID;
    record.kind = scene::SceneBackgroundMediaKind::image;
    // Screen pictures land in this directory too, for example
    // Assets/Backgrounds/asset_screen_picture.png; the record's destination tells the uses apart.
    record.relativePath = "Assets/Backgrounds/" + assetID + extension;
    // Any extension other than .png is recorded as JPEG, so a source in a third format needs a
    // case here.
    record.contentTypeIdentifier = extension == ".png" ? "public.png" : "public.jpeg";
    const fs::path file = package() / record.relativePath;
    // Copying does not create directories, so the package must already contain the target folder.
    // An earlier file of the same name is replaced.
    fs::copy_file(source, file, fs::copy_options::overwrite_existing);
    record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
    record.sha256 = "sha256:" + support::sha256HexOfFile(file);
    record.operationID = "import-" + assetID;
    record.destination = destination;
    record.screenTarget = screenTarget;
    record.importedSettings.reference = {assetID, scene::SceneBackgroundMediaKind::image,
                                         scene::SceneBackgroundMediaOrigin::importedFile};
    record.previousRevision = 1;
    record.revision = 2;
    // A fixed time instead of the clock keeps the document identical from run to run.
    record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    project_.document() = scene::SceneBackgroundAssetProjection::replacing(record, document());
    return record.importedSettings;
}

}  // namespace mirel::render::testing::endToEnd
