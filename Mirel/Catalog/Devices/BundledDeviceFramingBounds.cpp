/*
 * Turns a document's devices into one box, and that box into a sphere for framing the camera.
 * framingSphere asks framingBox, which takes each device's model box from modelBounds, lets
 * extendByLabels grow the first measured one, and moves the corners into document space. Boxes
 * stay in model units until that last move, so label sizes are worked out in model units too. Only
 * the model boxes are cached; labels and transforms are read from the document on every call.
 */
#include "Mirel/Catalog/Devices/BundledDeviceFramingBounds.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {

namespace {

using scene::SceneDirectionalLabelSlot;

constexpr double kModelUnitsPerDocumentUnit = 10;
// The label layout of the canvas: a gap and a text scale that follow the device's largest side.
constexpr double kLabelReferenceExtent = 14.408079;
// Both factors are values at the reference extent: a device whose largest side is 14.408079 has a
// gap of 0.91 and a text scale of 0.1, one half as large 0.455 and 0.05.
constexpr double kLabelGapFactor = 0.91;
constexpr double kLabelTextScaleFactor = 0.1;
// A generous average advance of a glyph, in ems, for estimating a text's width; the ideographs,
// kana, Hangul and full-width forms of East Asian scripts advance a whole em.
constexpr double kGlyphAdvanceEms = 0.62;
constexpr double kWideGlyphAdvanceEms = 1.0;
constexpr double kLineHeightEms = 1.2;

// Both ends of a range count: the full-width A, U+FF21, is wide, while half-width katakana such as
// U+FF71 falls between two ranges and is not.
bool isWideGlyph(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The id becomes one folder name below devicesRoot_: a slash or ".." would lead to another folder,
// and an empty id or "." to the root itself.
bool isSafeDeviceID(const std::string& id) {
    return !id.empty() && id.find('/') == std::string::npos && id != "." && id != "..";
}

// Starts at the node itself and climbs to the root, so geometry at any depth below a node named
// Shadows is left out.
bool underShadows(const engine::Node& node) {
    for (const engine::Node* each = &node; each != nullptr; each = each->parent()) {
        if (each->name == "Shadows")
            return true;
    }
    return false;
}

// The width (longest line, in ems) and height (in ems) of a label text.
std::pair<double, double> textEms(const std::string& text) {
    // Ill-formed UTF-8 is measured as one question mark per byte, so the label still takes up
    // room.
    const std::u32string scalars =
        support::decodeUTF8(text).value_or(std::u32string(text.size(), U'?'));
    // For "AB", a line break and two ideographs, the lines measure 1.24 and 2 ems, so the result
    // is 2 wide and 2 times 1.2 = 2.4 high.
    double longest = 0;
    double current = 0;
    std::size_t lines = 1;
    for (const char32_t c : scalars) {
        if (c == U'\n') {
            ++lines;
            current = 0;
        } else {
            current += isWideGlyph(c) ? kWideGlyphAdvanceEms : kGlyphAdvanceEms;
        }
        longest = std::max(longest, current);
    }
    return {longest, static_cast<double>(lines) * kLineHeightEms};
}

// Grows a model box by the labels around it, placed as the canvas places them: centred on the
// top and bottom edges, beside the left and right edges.
void extendByLabels(engine::Box& box, const scene::SceneDirectionalLabelSettings& labels) {
    // Taken before the loop, so the room one label adds does not enlarge the gap or text of the
    // next. With the largest side at the reference extent, ten Latin letters at 12 points are 6.2
    // * 12 * 0.1 = 7.44 units wide.
    const engine::Vector3 size = box.size();
    const double largest = std::max({size.x, size.y, size.z});
    const double gap = largest / kLabelReferenceExtent * kLabelGapFactor;
    const double textScale = largest / kLabelReferenceExtent * kLabelTextScaleFactor;
    const engine::Vector3 center = box.center();
    for (const auto& entry : labels.slots) {
        if (entry.text.empty())
            continue;
        const double points = labels.style(entry.slot).fontSizePoints;
        if (!std::isfinite(points) || points <= 0)
            continue;
        const auto [widthEms, heightEms] = textEms(entry.text);
        const double width = widthEms * points * textScale;
        const double height = heightEms * points * textScale;
        double x = center.x;
        double y = center.y;
        switch (entry.slot) {
            case SceneDirectionalLabelSlot::top:
                y = box.maximum.y + gap;
                break;
            case SceneDirectionalLabelSlot::bottom:
                y = box.minimum.y - gap;
                break;
            case SceneDirectionalLabelSlot::rightTop:
            case SceneDirectionalLabelSlot::rightCenter:
            case SceneDirectionalLabelSlot::rightBottom:
                x = box.maximum.x + gap;
                break;
            case SceneDirectionalLabelSlot::leftTop:
            case SceneDirectionalLabelSlot::leftCenter:
            case SceneDirectionalLabelSlot::leftBottom:
                x = box.minimum.x - gap;
                break;
        }
        // The text may be anchored at any side of its place; cover it whichever it is.
        box.extend(engine::Box::fromCorners(
            {static_cast<float>(x - width), static_cast<float>(y - height), center.z},
            {static_cast<float>(x + width), static_cast<float>(y + height), center.z}));
    }
}

}  // namespace

BundledDeviceFramingBounds::BundledDeviceFramingBounds(std::filesystem::path devicesRoot)
    : devicesRoot_(std::move(devicesRoot)) {}

std::shared_ptr<const BundledDeviceFramingBounds> BundledDeviceFramingBounds::shared() {
    // Initialised once, by the first caller; a catalog not found then stays null for the rest of
    // the process.
    static const std::shared_ptr<const BundledDeviceFramingBounds> instance =
        []() -> std::shared_ptr<const BundledDeviceFramingBounds> {
        const auto root = BundledCatalogLocation::deviceAssetsRoot();
        if (!root)
            return nullptr;
        return std::make_shared<BundledDeviceFramingBounds>(*root);
    }();
    return instance;
}

std::optional<engine::Box> BundledDeviceFramingBounds::modelBounds(
    const std::string& deviceID) const {
    if (!isSafeDeviceID(deviceID))
        return std::nullopt;
    // Held while the model loads, so threads asking for the same device read its file once;
    // requests for other devices wait meanwhile.
    std::lock_guard lock(mutex_);
    if (const auto found = boundsByDeviceID_.find(deviceID); found != boundsByDeviceID_.end())
        return found->second;
    std::optional<engine::Box> result;
    try {
        const auto model =
            engine::GLBModelLoader::loadFile((devicesRoot_ / deviceID / "model.glb").string());
        engine::Box box;
        model->visit([&](const engine::Node& each) {
            if (underShadows(each))
                return false;
            if (each.geometry && each.geometry->boundingBox().isFinite() &&
                !each.geometry->boundingBox().isEmpty()) {
                // A node's box is in its own space; moving all eight corners into the model's
                // space keeps rotated nodes covered, at the price of a box that may be larger than
                // the mesh.
                for (const auto& corner : each.geometry->boundingBox().corners())
                    box.extend(each.convertPositionTo(corner, model.get()));
            }
            return true;
        });
        if (!box.isEmpty() && box.isFinite())
            result = box;
    } catch (const std::exception&) {
        result.reset();
    }
    // A failure is stored as well, so an unreadable model is not loaded again by this object.
    boundsByDeviceID_[deviceID] = result;
    return result;
}

std::optional<engine::Box> BundledDeviceFramingBounds::framingBox(
    const scene::SceneDocument& document) const {
    const auto devices = scene::SceneDeviceProjection::devices(document);
    const auto labels = scene::SceneDirectionalLabelProjection::settings(document);
    engine::Box world;
    bool first = true;
    for (const auto& device : devices) {
        // A copy, so the labels added below do not reach the cached box.
        auto bounds = modelBounds(device.deviceID);
        if (!bounds)
            continue;
        // The labels stand around the first device.
        if (first)
            extendByLabels(*bounds, labels);
        first = false;
        const auto& t = device.transform;
        const engine::Quaternion rotation =
            engine::Quaternion{static_cast<float>(t.rotation.x), static_cast<float>(t.rotation.y),
                               static_cast<float>(t.rotation.z), static_cast<float>(t.rotation.w)}
                .normalized();
        // Scale, rotation, division, position, in this order, because the position is already in
        // document units: without rotation, a corner at x = 5 with scale 2 and position 3 ends at
        // 5 * 2 / 10 + 3 = 4.
        for (const auto& corner : bounds->corners()) {
            const engine::Vector3 scaled{corner.x * static_cast<float>(t.scale.x),
                                         corner.y * static_cast<float>(t.scale.y),
                                         corner.z * static_cast<float>(t.scale.z)};
            const engine::Vector3 turned = rotation.rotate(scaled);
            world.extend(engine::Vector3{
                static_cast<float>(turned.x / kModelUnitsPerDocumentUnit + t.position.x),
                static_cast<float>(turned.y / kModelUnitsPerDocumentUnit + t.position.y),
                static_cast<float>(turned.z / kModelUnitsPerDocumentUnit + t.position.z)});
        }
    }
    if (world.isEmpty() || !world.isFinite())
        return std::nullopt;
    return world;
}

std::optional<scene::SceneCameraFraming::Sphere> BundledDeviceFramingBounds::framingSphere(
    const scene::SceneDocument& document) const {
    const auto box = framingBox(document);
    if (!box)
        return std::nullopt;
    const engine::Box& world = *box;
    const engine::Vector3 center = world.center();
    // The sphere passes through the box's corners: sides of 2, 4 and 4 give halves of 1, 2 and 2
    // and a radius of 3.
    const engine::Vector3 half = world.size() * 0.5f;
    const double radius =
        std::sqrt(static_cast<double>(half.x) * half.x + static_cast<double>(half.y) * half.y +
                  static_cast<double>(half.z) * half.z);
    if (!(radius > 0))
        return std::nullopt;
    return scene::SceneCameraFraming::Sphere{{center.x, center.y, center.z}, radius};
}

}  // namespace mirel::catalog
