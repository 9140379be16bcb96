#include "Mirel/Scene/Camera/SceneCameraProjection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraEffectsProjection.h"
#include "Mirel/Scene/Camera/SceneCameraJSONAccess.h"
#include "Mirel/Scene/Camera/SceneCameraJSONPatch.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Common/SceneBitEquality.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneCameraProjection {

namespace {

using namespace SceneCameraJSONAccess;
using scene::isSameBits;
using Vector3 = SceneCameraSettings::Vector3;
using EulerAngles = SceneCameraSettings::EulerAngles;

constexpr std::string_view kOrbitRigSpace = "orbitRig";
constexpr std::string_view kContrastConvention = "sceneKitOffset";
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

double clampUnit(double value) {
    if (value <= 0) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

// Euler degrees of a stored quaternion, taken as stored (not normalised).
std::optional<EulerAngles> eulerDegreesOfStoredQuaternion(const JSONObject& transform) {
    const JSONObject& rotation = memberObject(transform, "rotation");
    const auto x = number(rotation, "x");
    const auto y = number(rotation, "y");
    const auto z = number(rotation, "z");
    const auto w = number(rotation, "w");
    if (!x || !y || !z || !w) {
        return std::nullopt;
    }
    const double qx = *x;
    const double qy = *y;
    const double qz = *z;
    const double qw = *w;
    const double ex = std::atan2(2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy));
    const double s = 2 * (qy * qw - qx * qz);
    const double ey = std::abs(s) >= 1 ? std::copysign(std::numbers::pi / 2, s) : std::asin(s);
    const double ez = std::atan2(2 * (qx * qy + qz * qw), 1 - 2 * (qy * qy + qz * qz));
    return EulerAngles{ex * kDegreesPerRadian, ey * kDegreesPerRadian, ez * kDegreesPerRadian};
}

SceneCameraSettings::ImageAdjustments readImageAdjustments(const JSONObject& renderEffects) {
    const JSONObject& colorAdjustments = memberObject(renderEffects, "colorAdjustments");
    const JSONObject& vignette = memberObject(renderEffects, "vignette");
    SceneCameraSettings::ImageAdjustments adjustments;
    const double contrast = number(colorAdjustments, "contrast").value_or(1);
    // Older documents stored 1 for an unchanged image; the renderer's contrast is an offset.
    adjustments.contrast = stringEquals(colorAdjustments, "contrastConvention", kContrastConvention)
                               ? clampUnit(contrast)
                               : clampUnit(contrast - 1);
    adjustments.saturation = clampUnit(number(colorAdjustments, "saturation").value_or(1));
    double power = 0;
    double intensity = 1;
    if (vignette.contains("power")) {
        power = number(vignette, "power").value_or(0);
        intensity = number(vignette, "intensity").value_or(1);
    } else if (!vignette.empty()) {
        // The older form stored the power as "intensity" and the intensity as "radius".
        power = number(vignette, "intensity").value_or(0);
        intensity = number(vignette, "radius").value_or(1);
    }
    adjustments.vignettePower = clampUnit(power);
    adjustments.vignetteIntensity = clampUnit(intensity);
    return adjustments;
}

// The settings as stored, before validation.
SceneCameraSettings assembledSettings(const SceneDocument& document) {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    const JSONValue* camera = activeCamera(document);
    const JSONObject& entry = objectOrEmpty(camera);
    if (const std::string* id = string(entry, "id")) {
        settings.id = *id;
    }
    if (const std::string* name = string(entry, "name")) {
        settings.name = *name;
    }
    if (const JSONValue* transformValue = entry.find("transform");
        transformValue && transformValue->isObject()) {
        const JSONObject& transform = *transformValue->object();
        auto& rig = settings.rig;
        rig.pivot = vector(transform, "orbitPivot").value_or(rig.pivot);
        if (const auto euler = vector(transform, "rotationEulerDegrees")) {
            rig.orbitRotationDegrees = {euler->x, euler->y, euler->z};
        } else if (const auto fromQuaternion = eulerDegreesOfStoredQuaternion(transform)) {
            rig.orbitRotationDegrees = *fromQuaternion;
        }
        if (const auto position = vector(transform, "position")) {
            if (stringEquals(transform, "space", kOrbitRigSpace)) {
                rig.cameraLocalPosition = *position;
            } else {
                // A world position: express it in the rig's rotated frame about the pivot.
                const SceneCameraOrientation q =
                    SceneCameraOrientation::fromEulerDegrees(rig.orbitRotationDegrees).normalized();
                rig.cameraLocalPosition =
                    q.conjugate().rotating({position->x - rig.pivot.x, position->y - rig.pivot.y,
                                            position->z - rig.pivot.z});
            }
        }
    }
    if (const auto fieldOfView = number(entry, "fieldOfViewDegrees")) {
        settings.fieldOfViewDegrees = *fieldOfView;
    }
    if (const auto zNear = number(entry, "zNear"); zNear && *zNear > 0) {
        settings.clipping.zNear = *zNear;
    }
    if (const auto zFar = number(entry, "zFar"); zFar && *zFar > 0) {
        settings.clipping.zFar = *zFar;
    }
    if (const auto adjusts = boolean(entry, "automaticallyAdjustsZRange")) {
        settings.clipping.automaticallyAdjustsZRange = *adjusts;
    }

    const JSONObject& renderEffects = objectOrEmpty(&document.renderEffects);
    settings.imageAdjustments = readImageAdjustments(renderEffects);

    const Vector3& local = settings.rig.cameraLocalPosition;
    const double fallbackFocusDistance =
        std::max(std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z), 0.01);
    settings.lensEffects = SceneCameraEffectsProjection::settings(camera, document.renderEffects,
                                                                  fallbackFocusDistance);
    if (camera && camera->isObject()) {
        auto& focusBlur = settings.lensEffects.focusBlur;
        if (const auto count = SceneCameraSettingsValidator::positiveInteger(
                number(entry, "focalBlurSampleCount"))) {
            focusBlur.focalBlurSampleCount = *count;
        }
        if (const auto count = SceneCameraSettingsValidator::positiveInteger(
                number(entry, "apertureBladeCount"))) {
            focusBlur.apertureBladeCount = *count;
        }
    }
    return settings;
}

SceneCameraOrientation quaternionOfEulerDegrees(const EulerAngles& degrees) {
    const double hx = degrees.x * std::numbers::pi / 360;
    const double hy = degrees.y * std::numbers::pi / 360;
    const double hz = degrees.z * std::numbers::pi / 360;
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

bool isSameBits(const Vector3& lhs, const Vector3& rhs) {
    return isSameBits(lhs.x, rhs.x) && isSameBits(lhs.y, rhs.y) && isSameBits(lhs.z, rhs.z);
}

bool isSameBits(const EulerAngles& lhs, const EulerAngles& rhs) {
    return isSameBits(lhs.x, rhs.x) && isSameBits(lhs.y, rhs.y) && isSameBits(lhs.z, rhs.z);
}

// Writes the camera's members into a patch of the stored entry, keeping its other keys. Without
// `stored` every member is written; `stored`, when given, holds the settings the stored entry is
// exactly the written form of: a member is then visited only when its values differ from those
// (other texts, flags or counts, numbers with other bits), since the others already hold what
// would be written.
void patchEntry(const SceneCameraSettings& settings, const SceneCameraSettings* stored,
                SceneCameraJSONPatch& entry) {
    const SceneCameraSettings& was = stored != nullptr ? *stored : settings;
    const auto changed = [known = stored != nullptr](bool same) { return !known || !same; };
    const auto patchVector = [](SceneCameraJSONPatch& parent, std::string_view key, double x,
                                double y, double z, std::optional<double> w = std::nullopt) {
        SceneCameraJSONPatch object = parent.member(key);
        object.set("x", x);
        object.set("y", y);
        object.set("z", z);
        if (w) {
            object.set("w", *w);
        }
        parent.setMember(key, std::move(object));
    };
    const auto& rig = settings.rig;
    const bool pivotChanged = changed(isSameBits(rig.pivot, was.rig.pivot));
    const bool positionChanged =
        changed(isSameBits(rig.cameraLocalPosition, was.rig.cameraLocalPosition));
    const bool rotationChanged =
        changed(isSameBits(rig.orbitRotationDegrees, was.rig.orbitRotationDegrees));
    if (pivotChanged || positionChanged || rotationChanged) {
        SceneCameraJSONPatch transform = entry.member("transform");
        if (stored == nullptr) {
            transform.set("space", kOrbitRigSpace);
            patchVector(transform, "scale", 1, 1, 1);
        }
        if (pivotChanged) {
            patchVector(transform, "orbitPivot", rig.pivot.x, rig.pivot.y, rig.pivot.z);
        }
        if (positionChanged) {
            patchVector(transform, "position", rig.cameraLocalPosition.x, rig.cameraLocalPosition.y,
                        rig.cameraLocalPosition.z);
        }
        if (rotationChanged) {
            const SceneCameraOrientation q = quaternionOfEulerDegrees(rig.orbitRotationDegrees);
            patchVector(transform, "rotation", q.x, q.y, q.z, q.w);
            patchVector(transform, "rotationEulerDegrees", rig.orbitRotationDegrees.x,
                        rig.orbitRotationDegrees.y, rig.orbitRotationDegrees.z);
        }
        entry.setMember("transform", std::move(transform));
    }

    const auto setNumber = [&](std::string_view key, double value, double stored) {
        if (changed(isSameBits(value, stored))) {
            entry.set(key, value);
        }
    };
    const auto& clipping = settings.clipping;
    const auto& focusBlur = settings.lensEffects.focusBlur;
    const auto& wasFocusBlur = was.lensEffects.focusBlur;
    if (changed(settings.id == was.id)) {
        entry.set("id", std::string_view(settings.id));
    }
    if (changed(settings.name == was.name)) {
        entry.set("name", std::string_view(settings.name));
    }
    setNumber("fieldOfViewDegrees", settings.fieldOfViewDegrees, was.fieldOfViewDegrees);
    setNumber("zNear", clipping.zNear, was.clipping.zNear);
    setNumber("zFar", clipping.zFar, was.clipping.zFar);
    if (changed(clipping.automaticallyAdjustsZRange == was.clipping.automaticallyAdjustsZRange)) {
        entry.set("automaticallyAdjustsZRange", clipping.automaticallyAdjustsZRange);
    }
    setNumber("focusDistance", focusBlur.focusDistance, wasFocusBlur.focusDistance);
    setNumber("aperture", focusBlur.focus, wasFocusBlur.focus);
    if (changed(focusBlur.focalBlurSampleCount == wasFocusBlur.focalBlurSampleCount)) {
        entry.set("focalBlurSampleCount", JSONValue::integer(focusBlur.focalBlurSampleCount));
    }
    if (changed(focusBlur.apertureBladeCount == wasFocusBlur.apertureBladeCount)) {
        entry.set("apertureBladeCount", JSONValue::integer(focusBlur.apertureBladeCount));
    }
}

// Writes the camera's image adjustments and lens effects into a patch of the stored render effects,
// keeping their other keys; `stored` as for patchEntry().
void patchRenderEffects(const SceneCameraSettings& settings, const SceneCameraSettings* stored,
                        SceneCameraJSONPatch& tree) {
    const auto& adjustments = settings.imageAdjustments;
    const auto& was = stored != nullptr ? stored->imageAdjustments : adjustments;
    const bool known = stored != nullptr;
    if (!known || !isSameBits(adjustments.contrast, was.contrast) ||
        !isSameBits(adjustments.saturation, was.saturation)) {
        SceneCameraJSONPatch colorAdjustments = tree.member("colorAdjustments");
        colorAdjustments.set("contrast", adjustments.contrast);
        colorAdjustments.set("contrastConvention", kContrastConvention);
        colorAdjustments.set("saturation", adjustments.saturation);
        tree.setMember("colorAdjustments", std::move(colorAdjustments));
    }
    if (!known || !isSameBits(adjustments.vignettePower, was.vignettePower) ||
        !isSameBits(adjustments.vignetteIntensity, was.vignetteIntensity)) {
        SceneCameraJSONPatch vignette = tree.member("vignette");
        vignette.set("power", adjustments.vignettePower);
        vignette.set("intensity", adjustments.vignetteIntensity);
        vignette.erase("radius");
        tree.setMember("vignette", std::move(vignette));
    }
    SceneCameraEffectsProjection::patching(settings.lensEffects,
                                           known ? &stored->lensEffects : nullptr, tree);
}

}  // namespace

const JSONValue* activeCamera(const SceneDocument& document) {
    if (document.activeCameraID) {
        for (const JSONValue& camera : document.cameras) {
            const JSONObject* object = camera.object();
            if (object && stringEquals(*object, "id", *document.activeCameraID)) {
                return &camera;
            }
        }
    }
    return document.cameras.empty() ? nullptr : &document.cameras.front();
}

namespace {

SceneCameraSettings readSettings(const SceneDocument& document) {
    const SceneCameraSettings assembled = assembledSettings(document);
    try {
        return SceneCameraSettingsValidator::validated(assembled);
    } catch (const SceneDomainFailure&) {
    }
    SceneCameraSettings fallback = SceneCameraSettings::workspaceDefault();
    fallback.id = assembled.id;
    fallback.name = assembled.name;
    try {
        return SceneCameraSettingsValidator::validated(fallback);
    } catch (const SceneDomainFailure&) {
    }
    return SceneCameraSettings::workspaceDefault();
}

// Readings of the active camera within a validation scope, each with the stored entry (null when
// there are no cameras) and render effects it was read from, matched by identity. `written` marks
// a pair that this projection wrote from validated settings which read back as `settings`
// exactly: every member it manages holds the value it writes for them.
struct CameraReading {
    std::optional<JSONValue> entry;
    JSONValue renderEffects;
    std::shared_ptr<const SceneCameraSettings> settings;
    bool written = false;
};
using CameraReadings = SceneValidationMemo::RecentEntries<CameraReading, 4>;

CameraReadings* cameraReadings() {
    return SceneValidationMemo::slotState<CameraReadings>(
        SceneValidationMemo::Slot::cameraReadings);
}

void rememberReading(CameraReadings& readings, const JSONValue* camera,
                     const JSONValue& renderEffects,
                     std::shared_ptr<const SceneCameraSettings> settings, bool written) {
    readings.remember(CameraReading{camera == nullptr ? std::nullopt : std::optional(*camera),
                                    renderEffects, std::move(settings), written});
}

struct ActiveReading {
    std::shared_ptr<const SceneCameraSettings> settings;
    bool written = false;
};

// The active camera's settings, remembered within a validation scope.
ActiveReading activeReading(const SceneDocument& document) {
    CameraReadings* readings = cameraReadings();
    if (readings == nullptr) {
        return {std::make_shared<const SceneCameraSettings>(readSettings(document))};
    }
    const JSONValue* camera = activeCamera(document);
    for (const CameraReading& reading : readings->entries) {
        if (reading.entry.has_value() == (camera != nullptr) &&
            (camera == nullptr || SceneValidationMemo::isSameTree(*reading.entry, *camera)) &&
            SceneValidationMemo::isSameTree(reading.renderEffects, document.renderEffects)) {
            return {reading.settings, reading.written};
        }
    }
    auto settings = std::make_shared<const SceneCameraSettings>(readSettings(document));
    rememberReading(*readings, camera, document.renderEffects, settings, false);
    return {std::move(settings)};
}

// Whether reading what the writer stored for these validated settings gives them back bit for
// bit. Reading clamps the four image adjustments, which turns a negative zero into zero; every
// other member is read as written.
bool readsBackExactly(const SceneCameraSettings& validated) {
    const auto& adjustments = validated.imageAdjustments;
    return !std::signbit(adjustments.contrast) && !std::signbit(adjustments.saturation) &&
           !std::signbit(adjustments.vignettePower) && !std::signbit(adjustments.vignetteIntensity);
}

// The first object whose "id" is the identity: the entry a write replaces.
const JSONValue* entryWithIdentity(const SceneDocument& document, const std::string& id) {
    for (const JSONValue& camera : document.cameras) {
        const JSONObject* object = camera.object();
        if (object && stringEquals(*object, "id", id)) {
            return &camera;
        }
    }
    return nullptr;
}

// The written document, or nothing when the settings are those already stored.
std::optional<SceneDocument> writing(const SceneCameraSettings& settings,
                                     const SceneDocument& document) {
    const JSONValue* previous = activeCamera(document);
    const ActiveReading active = activeReading(document);
    // Kept unknown keys of the typed form have no place in the document form, so they do not
    // count as a change.
    if (previous && previous->isObject() &&
        settings.isSameIgnoringExtensionFields(*active.settings)) {
        return std::nullopt;
    }
    const JSONValue* existing = entryWithIdentity(document, settings.id);
    if (existing == nullptr || existing != previous) {
        return rewriting(settings, document);
    }
    // The active entry is the one written over: only members that differ are written, so unchanged
    // subtrees (and unchanged render effects) keep their identity. When this projection wrote the
    // stored pair itself, members whose values did not change are not even looked at.
    const SceneCameraSettings* stored = active.written ? active.settings.get() : nullptr;
    SceneCameraJSONPatch entry(*previous);
    patchEntry(settings, stored, entry);
    SceneCameraJSONPatch renderEffects(document.renderEffects);
    patchRenderEffects(settings, stored, renderEffects);
    SceneDocument result = document;
    if (entry.changed()) {
        result.cameras[static_cast<std::size_t>(previous - document.cameras.begin())] =
            std::move(entry).take();
    }
    if (result.activeCameraID != settings.id) {
        result.activeCameraID = settings.id;
    }
    if (renderEffects.changed()) {
        result.renderEffects = std::move(renderEffects).take();
    }
    return result;
}

}  // namespace

std::shared_ptr<const SceneCameraSettings> sharedSettings(const SceneDocument& document) {
    // The settings are a pure function of the active camera's entry and the render effects: a
    // validation scope reads each pair (by identity) once.
    return activeReading(document).settings;
}

SceneCameraSettings settings(const SceneDocument& document) {
    return *sharedSettings(document);
}

SceneDocument applying(const SceneCameraSettings& settings, const SceneDocument& document) {
    std::optional<SceneDocument> written = writing(settings, document);
    return written ? std::move(*written) : document;
}

SceneDocument validatingAndApplying(const SceneCameraSettings& settings,
                                    const SceneDocument& document) {
    SceneCameraSettings validated = SceneCameraSettingsValidator::validated(settings);
    std::optional<SceneDocument> written = writing(validated, document);
    if (!written) {
        return document;
    }
    // The written entry is the active one and holds what the writer stores for these settings,
    // which reading gives back unchanged: the next reading and write need no second pass.
    CameraReadings* readings = cameraReadings();
    if (readings != nullptr && readsBackExactly(validated)) {
        auto reading = std::make_shared<const SceneCameraSettings>(
            validated.hasExtensionFields() ? validated.withoutExtensionFields()
                                           : std::move(validated));
        rememberReading(*readings, activeCamera(*written), written->renderEffects,
                        std::move(reading), true);
    }
    return std::move(*written);
}

SceneDocument rewriting(const SceneCameraSettings& settings, const SceneDocument& document) {
    const JSONValue* previous = activeCamera(document);
    SceneDocument result = document;
    SceneCameraJSONPatch patchedEntry(previous != nullptr ? *previous : JSONValue());
    patchEntry(settings, nullptr, patchedEntry);
    JSONValue entry = std::move(patchedEntry).take();
    auto existing =
        std::find_if(result.cameras.begin(), result.cameras.end(), [&](const JSONValue& camera) {
            const JSONObject* object = camera.object();
            return object && stringEquals(*object, "id", settings.id);
        });
    if (existing != result.cameras.end()) {
        *existing = std::move(entry);
    } else {
        result.cameras.emplace_back(std::move(entry));
    }
    result.activeCameraID = settings.id;
    SceneCameraJSONPatch renderEffects(document.renderEffects);
    patchRenderEffects(settings, nullptr, renderEffects);
    result.renderEffects = std::move(renderEffects).take();
    return result;
}

}  // namespace mirel::scene::SceneCameraProjection
