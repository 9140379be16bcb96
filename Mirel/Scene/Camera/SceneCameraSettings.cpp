/*
 * Converts the camera settings tree to and from JSON, supplies the default cameras and compares
 * settings with or without the unknown keys they carry. Reading goes from the outer object
 * inwards: a level wraps its value in a JSONRecordReader, hands nested values on with their own
 * path for error reports, and gathers unlisted keys into extensionFields. Writing starts from
 * those kept keys and sets the managed ones on top, so the key lists of a fromJSON and toJSON pair
 * must stay in step. Legacy forms are converted while reading, and writing gives the current form
 * alone.
 */
#include "Mirel/Scene/Camera/SceneCameraSettings.h"

#include <cmath>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

// LensEffects::toJSON writes this key and LensEffects::fromJSON compares its text. Changing the
// text alone would make strengths stored with the present marker look old, and they would be
// divided by 100.
constexpr std::string_view kColorFringeStrengthConventionKey = "colorFringeStrengthConvention";
constexpr std::string_view kColorFringeStrengthConvention = "sceneKitNormalized";
// Selects how stored HDR values are read: with this exact text they are taken as they are, with
// other text or no marker they are clamped into range.
constexpr std::string_view kHDRValueRangeConventionKey = "hdrValueRangeConvention";
constexpr std::string_view kHDRValueRangeConvention = "mirelCompatibleV1";

// Clamps into 0...1: at or below 0 gives 0, above 1 gives 1.
double clampedToUnitRange(double value) {
    // NaN fails both comparisons and comes back unchanged, which leaves it for the validator's
    // finiteness check to reject. The infinities do not survive: they become 0 or 1.
    if (value <= 0) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

}  // namespace

// MARK: Vectors

SceneCameraSettings::Vector3 SceneCameraSettings::Vector3::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    // A vector has no extensionFields, so a key other than x, y and z is dropped on reading and
    // missing from the next write. The braced list below is evaluated left to right, so with
    // several bad components x is reported first.
    const JSONRecordReader reader(value, path);
    return {reader.number("x"), reader.number("y"), reader.number("z")};
}

JSONValue SceneCameraSettings::Vector3::toJSON() const {
    return JSONObject{{"x", x}, {"y", y}, {"z", z}};
}

SceneCameraSettings::EulerAngles SceneCameraSettings::EulerAngles::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.number("x"), reader.number("y"), reader.number("z")};
}

JSONValue SceneCameraSettings::EulerAngles::toJSON() const {
    return JSONObject{{"x", x}, {"y", y}, {"z", z}};
}

// MARK: Rig and clipping

SceneCameraSettings::Rig SceneCameraSettings::Rig::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    Rig rig;
    // The nested path goes along with the value, so a failure inside the pivot names its full
    // place in the document and not just "x".
    rig.pivot = Vector3::fromJSON(reader.value("pivot"), reader.pathFor("pivot"));
    rig.cameraLocalPosition = Vector3::fromJSON(reader.value("cameraLocalPosition"),
                                                reader.pathFor("cameraLocalPosition"));
    rig.orbitRotationDegrees = EulerAngles::fromJSON(reader.value("orbitRotationDegrees"),
                                                     reader.pathFor("orbitRotationDegrees"));
    // Lists the members read above. A name left out here would be read as a member and also kept
    // as an unknown key, which would then count in equality and in hasExtensionFields().
    rig.extensionFields =
        reader.extensionFields({"pivot", "cameraLocalPosition", "orbitRotationDegrees"});
    return rig;
}

JSONValue SceneCameraSettings::Rig::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {"pivot", "cameraLocalPosition", "orbitRotationDegrees"});
    object.set("pivot", pivot.toJSON());
    object.set("cameraLocalPosition", cameraLocalPosition.toJSON());
    object.set("orbitRotationDegrees", orbitRotationDegrees.toJSON());
    return object;
}

SceneCameraSettings::Clipping SceneCameraSettings::Clipping::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    Clipping clipping;
    // Neither sign nor order is checked here: zNear 5 with zFar 1 reads without complaint, and the
    // validator, which requires 0 < zNear < zFar, turns it down later.
    clipping.zNear = reader.number("zNear");
    clipping.zFar = reader.number("zFar");
    clipping.automaticallyAdjustsZRange = reader.boolean("automaticallyAdjustsZRange");
    clipping.extensionFields =
        reader.extensionFields({"zNear", "zFar", "automaticallyAdjustsZRange"});
    return clipping;
}

JSONValue SceneCameraSettings::Clipping::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {"zNear", "zFar", "automaticallyAdjustsZRange"});
    object.set("zNear", zNear);
    object.set("zFar", zFar);
    object.set("automaticallyAdjustsZRange", automaticallyAdjustsZRange);
    return object;
}

// MARK: Image adjustments

SceneCameraSettings::ImageAdjustments SceneCameraSettings::ImageAdjustments::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImageAdjustments adjustments;
    // Clamping on reading means a stored contrast of 1.4 loads as 1 and passes the validator's
    // 0...1 check instead of failing it. The next write then stores 1, so out-of-range values do
    // not survive a round trip.
    adjustments.contrast = clampedToUnitRange(reader.number("contrast"));
    adjustments.saturation = clampedToUnitRange(reader.number("saturation"));
    adjustments.vignettePower = clampedToUnitRange(reader.number("vignettePower"));
    adjustments.vignetteIntensity = clampedToUnitRange(reader.number("vignetteIntensity"));
    adjustments.extensionFields =
        reader.extensionFields({"contrast", "saturation", "vignettePower", "vignetteIntensity"});
    return adjustments;
}

JSONValue SceneCameraSettings::ImageAdjustments::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {"contrast", "saturation", "vignettePower", "vignetteIntensity"});
    object.set("contrast", contrast);
    object.set("saturation", saturation);
    object.set("vignettePower", vignettePower);
    object.set("vignetteIntensity", vignetteIntensity);
    return object;
}

// MARK: Lens effects

SceneCameraSettings::FocusBlur SceneCameraSettings::FocusBlur::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    FocusBlur blur;
    blur.enabled = reader.boolean("enabled");
    const std::string target = reader.string("target");
    const auto parsedTarget = sceneCameraFocusTargetFromString(target);
    // Unknown text is an error and does not fall back to the default target. The failure carries
    // the path of "target" itself, not that of the enclosing object.
    if (!parsedTarget) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("target"),
                                  "Unknown camera focus target \"" + target + "\".");
    }
    blur.target = *parsedTarget;
    blur.focus = reader.number("focus");
    blur.focusDistance = reader.number("focusDistance");
    // Both counts may be missing, and the fallbacks 25 and 6 repeat the member defaults in the
    // struct; change them together, or a missing key and a default-built blur will differ. A
    // stored 0 is kept as 0 and is then refused by the validator, which wants at least 1.
    blur.focalBlurSampleCount = reader.optionalInt64("focalBlurSampleCount").value_or(25);
    blur.apertureBladeCount = reader.optionalInt64("apertureBladeCount").value_or(6);
    blur.extensionFields = reader.extensionFields({"enabled", "target", "focus", "focusDistance",
                                                   "focalBlurSampleCount", "apertureBladeCount"});
    return blur;
}

JSONValue SceneCameraSettings::FocusBlur::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {"enabled", "target", "focus", "focusDistance", "focalBlurSampleCount",
                          "apertureBladeCount"});
    object.set("enabled", enabled);
    object.set("target", std::string(toString(target)));
    object.set("focus", focus);
    object.set("focusDistance", focusDistance);
    object.set("focalBlurSampleCount", jsonInteger(focalBlurSampleCount));
    object.set("apertureBladeCount", jsonInteger(apertureBladeCount));
    return object;
}

SceneCameraSettings::MotionBlur SceneCameraSettings::MotionBlur::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    MotionBlur blur;
    blur.enabled = reader.boolean("enabled");
    blur.intensity = reader.number("intensity");
    blur.extensionFields = reader.extensionFields({"enabled", "intensity"});
    return blur;
}

JSONValue SceneCameraSettings::MotionBlur::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(extensionFields, {"enabled", "intensity"});
    object.set("enabled", enabled);
    object.set("intensity", intensity);
    return object;
}

SceneCameraSettings::HDR SceneCameraSettings::HDR::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    HDR hdr;
    hdr.enabled = reader.boolean("enabled");
    hdr.exposureAdaptationEnabled = reader.boolean("exposureAdaptationEnabled");
    // No clamping at this level, because the marker that tells legacy ranges from current ones
    // lies in the enclosing lens effects object. LensEffects::fromJSON applies it afterwards.
    hdr.averageGray = reader.number("averageGray");
    hdr.exposureOffset = reader.number("exposureOffset");
    hdr.whitePoint = reader.number("whitePoint");
    hdr.extensionFields = reader.extensionFields(
        {"enabled", "exposureAdaptationEnabled", "averageGray", "exposureOffset", "whitePoint"});
    return hdr;
}

JSONValue SceneCameraSettings::HDR::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields,
        {"enabled", "exposureAdaptationEnabled", "averageGray", "exposureOffset", "whitePoint"});
    object.set("enabled", enabled);
    object.set("exposureAdaptationEnabled", exposureAdaptationEnabled);
    object.set("averageGray", averageGray);
    object.set("exposureOffset", exposureOffset);
    object.set("whitePoint", whitePoint);
    return object;
}

SceneCameraSettings::ColorFringe SceneCameraSettings::ColorFringe::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ColorFringe fringe;
    // Still on whatever scale was stored. The scale marker sits beside "colorFringe", not inside
    // it, so calling this method alone on older data can give a strength such as 40 where the rest
    // of the code expects 0.4.
    fringe.strength = reader.number("strength");
    fringe.intensity = reader.number("intensity");
    fringe.extensionFields = reader.extensionFields({"strength", "intensity"});
    return fringe;
}

JSONValue SceneCameraSettings::ColorFringe::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(extensionFields, {"strength", "intensity"});
    object.set("strength", strength);
    object.set("intensity", intensity);
    return object;
}

const SceneCameraSettings::LensEffects& SceneCameraSettings::LensEffects::neutral() {
    // Built on the first call, which C++ makes thread-safe, and alive until the program ends, so
    // callers may keep the reference.
    static const LensEffects effects{};
    return effects;
}

// Each of the four effect groups may be missing and then keeps its member defaults, so an empty
// object without markers reads as equal to neutral(). The conversions of older forms depend on
// markers in this object and therefore happen here, after the nested readers have returned raw
// values.
SceneCameraSettings::LensEffects SceneCameraSettings::LensEffects::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    LensEffects effects;
    if (const auto* focusBlur = reader.optionalValue("focusBlur")) {
        effects.focusBlur = FocusBlur::fromJSON(*focusBlur, reader.pathFor("focusBlur"));
    }
    if (const auto* motionBlur = reader.optionalValue("motionBlur")) {
        effects.motionBlur = MotionBlur::fromJSON(*motionBlur, reader.pathFor("motionBlur"));
    }
    if (const auto* colorFringe = reader.optionalValue("colorFringe")) {
        effects.colorFringe = ColorFringe::fromJSON(*colorFringe, reader.pathFor("colorFringe"));
    }
    // Older data stored the fringe strength on a 0...100 scale.
    const auto strengthConvention = reader.optionalString(kColorFringeStrengthConventionKey);
    // A missing marker compares unequal to the text and so counts as older data: a stored 40
    // becomes 0.4. When "colorFringe" is missing too, the default strength 0 is divided and stays
    // 0. NaN and infinities are passed on undivided for the validator to reject.
    if (strengthConvention != kColorFringeStrengthConvention &&
        std::isfinite(effects.colorFringe.strength)) {
        effects.colorFringe.strength /= 100;
    }
    if (const auto* hdr = reader.optionalValue("hdr")) {
        const HDR stored = HDR::fromJSON(*hdr, reader.pathFor("hdr"));
        const auto rangeConvention = reader.optionalString(kHDRValueRangeConventionKey);
        // Legacy values are clamped, so an exposure offset of 5 becomes 3, the top of its 0...3
        // range. With the current marker the 5 is kept, and the validator can report it as out of
        // range.
        effects.hdr = SceneCameraSettingsValidator::normalizedPersistedHDR(
            stored, rangeConvention != kHDRValueRangeConvention);
    } else {
        // The lone switch counts only when "hdr" is missing. It sets nothing but enabled; gray,
        // offset and white point keep their defaults 0.18, 0 and 1. When both keys are present,
        // "hdr" wins.
        effects.hdr.enabled = reader.optionalBoolean("hdrEnabled").value_or(false);
    }
    // The two markers and "hdrEnabled" are listed although they have no member of their own.
    // Otherwise they would be kept as unknown keys, and settings read from old and new data would
    // compare unequal despite equal values.
    effects.extensionFields = reader.extensionFields(
        {"focusBlur", "motionBlur", "hdr", "colorFringe", kColorFringeStrengthConventionKey,
         kHDRValueRangeConventionKey, "hdrEnabled"});
    return effects;
}

JSONValue SceneCameraSettings::LensEffects::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields,
        {"focusBlur", "motionBlur", "hdr", "colorFringe", kColorFringeStrengthConventionKey,
         kHDRValueRangeConventionKey, "hdrEnabled"});
    object.set("focusBlur", focusBlur.toJSON());
    object.set("motionBlur", motionBlur.toJSON());
    object.set("hdr", hdr.toJSON());
    object.set("colorFringe", colorFringe.toJSON());
    // Written every time, because the strength in memory is already on the 0...1 scale. Without
    // this marker a saved 0.4 would be read back as 0.004, and shrink again with each further save
    // and load.
    object.set(std::string(kColorFringeStrengthConventionKey),
               std::string(kColorFringeStrengthConvention));
    object.set(std::string(kHDRValueRangeConventionKey), std::string(kHDRValueRangeConvention));
    return object;
}

// MARK: Settings

const SceneCameraSettings& SceneCameraSettings::workspaceDefault() {
    static const SceneCameraSettings settings = [] {
        // The field of view has to be set below, since its member default of 0 lies outside the
        // 5...150 the validator accepts. The camera's z offset of 3.052 equals the default
        // focusDistance, which puts the focus at the pivot; changing one without the other moves
        // it off.
        SceneCameraSettings value;
        value.id = "camera_main";
        value.name = "主镜头";
        value.rig.cameraLocalPosition = {0, 0, 3.052};
        // The double-precision value of the single-precision 31.890791.
        value.fieldOfViewDegrees = 31.890790939331055;
        return value;
    }();
    return settings;
}

const SceneCameraSettings& SceneCameraSettings::workspaceNewProjectDefault() {
    // A copy made on first use: it equals workspaceDefault() but is a separate object, so compare
    // the two by value and not by address.
    static const SceneCameraSettings settings = workspaceDefault();
    return settings;
}

SceneCameraSettings SceneCameraSettings::withoutExtensionFields() const {
    // Clears the kept keys of nine objects: the settings, four direct members and the four effects
    // inside lensEffects. A new nested type with extensionFields must be added here and in
    // hasExtensionFields().
    SceneCameraSettings copy = *this;
    copy.extensionFields = {};
    copy.rig.extensionFields = {};
    copy.clipping.extensionFields = {};
    copy.imageAdjustments.extensionFields = {};
    copy.lensEffects.extensionFields = {};
    copy.lensEffects.focusBlur.extensionFields = {};
    copy.lensEffects.motionBlur.extensionFields = {};
    copy.lensEffects.hdr.extensionFields = {};
    copy.lensEffects.colorFringe.extensionFields = {};
    return copy;
}

bool SceneCameraSettings::hasExtensionFields() const {
    const auto& effects = lensEffects;
    // Must cover the same nine objects as withoutExtensionFields(). If one were left out here,
    // isSameIgnoringExtensionFields() could take its short path and let unknown keys decide the
    // result.
    return !extensionFields.empty() || !rig.extensionFields.empty() ||
           !clipping.extensionFields.empty() || !imageAdjustments.extensionFields.empty() ||
           !effects.extensionFields.empty() || !effects.focusBlur.extensionFields.empty() ||
           !effects.motionBlur.extensionFields.empty() || !effects.hdr.extensionFields.empty() ||
           !effects.colorFringe.extensionFields.empty();
}

bool SceneCameraSettings::isSameIgnoringExtensionFields(const SceneCameraSettings& other) const {
    // With no unknown keys on either side, plain equality gives the same answer without two deep
    // copies. Numbers are compared exactly, with no tolerance, and a NaN in any of them makes
    // settings unequal even to themselves.
    if (!hasExtensionFields() && !other.hasExtensionFields()) {
        return *this == other;
    }
    return withoutExtensionFields() == other.withoutExtensionFields();
}

SceneCameraSettings SceneCameraSettings::fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneCameraSettings settings;
    settings.id = reader.string("id");
    settings.name = reader.string("name");
    // A present "rig" takes precedence, and a legacy "position" or "rotationDegrees" beside it is
    // not even parsed, so bad content there cannot cause a failure.
    if (const auto* rig = reader.optionalValue("rig")) {
        settings.rig = Rig::fromJSON(*rig, reader.pathFor("rig"));
    } else {
        // Older data stored a world position and rotation; the equivalent rig turns about the
        // origin with the position expressed in the rotated frame.
        const Vector3 position =
            Vector3::fromJSON(reader.value("position"), reader.pathFor("position"));
        const EulerAngles rotation = EulerAngles::fromJSON(reader.value("rotationDegrees"),
                                                           reader.pathFor("rotationDegrees"));
        // Normalised because the conjugate used below undoes a rotation only for a unit
        // quaternion; with any other length the position would come out scaled.
        const SceneCameraOrientation orientation =
            SceneCameraOrientation::fromEulerDegrees(rotation).normalized();
        // The angles are stored as they were read, not recomputed from the quaternion, so a turn
        // of 450 degrees stays 450.
        settings.rig.orbitRotationDegrees = rotation;
        // The pivot stays at the origin, so rotating this offset by the orbit must give back the
        // world position. With a rotation of 90 degrees about Y, the position (5, 0, 0) becomes
        // the offset (0, 0, 5), apart from rounding; turning that by 90 degrees about Y leads to
        // (5, 0, 0) again.
        settings.rig.cameraLocalPosition = orientation.conjugate().rotating(position);
    }
    settings.fieldOfViewDegrees = reader.number("fieldOfViewDegrees");
    if (const auto* clipping = reader.optionalValue("clipping")) {
        settings.clipping = Clipping::fromJSON(*clipping, reader.pathFor("clipping"));
    }
    // Required, unlike "clipping" and "lensEffects" around it, which keep their defaults when
    // missing.
    settings.imageAdjustments = ImageAdjustments::fromJSON(reader.value("imageAdjustments"),
                                                           reader.pathFor("imageAdjustments"));
    if (const auto* lensEffects = reader.optionalValue("lensEffects")) {
        settings.lensEffects = LensEffects::fromJSON(*lensEffects, reader.pathFor("lensEffects"));
    }
    // The legacy keys are listed even though a rig may have been read instead. Kept as unknown
    // keys, they would be written back beside the rig and go stale as soon as the camera moved.
    settings.extensionFields =
        reader.extensionFields({"id", "name", "rig", "fieldOfViewDegrees", "clipping",
                                "imageAdjustments", "lensEffects", "position", "rotationDegrees"});
    return settings;
}

JSONValue SceneCameraSettings::toJSON() const {
    // The legacy keys appear in the list but are not set below: a camera read from "position" and
    // "rotationDegrees" is written with a "rig" alone, and the next read takes the rig branch
    // without converting again.
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {"id", "name", "rig", "fieldOfViewDegrees", "clipping", "imageAdjustments",
                          "lensEffects", "position", "rotationDegrees"});
    object.set("id", id);
    object.set("name", name);
    object.set("rig", rig.toJSON());
    object.set("fieldOfViewDegrees", fieldOfViewDegrees);
    object.set("clipping", clipping.toJSON());
    object.set("imageAdjustments", imageAdjustments.toJSON());
    object.set("lensEffects", lensEffects.toJSON());
    return object;
}

}  // namespace mirel::scene
