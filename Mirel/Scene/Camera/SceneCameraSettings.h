#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraFocusTarget.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The authored camera of a scene: identity, orbit rig, lens, clipping, image adjustments and lens
// effects. Lengths are scene units, angles degrees. This is the typed JSON form used inside clips,
// operations and results; the document stores its active camera in a looser form (see
// SceneCameraProjection). Reading applies only a few clamps; ranges are checked by
// SceneCameraSettingsValidator. Each object keeps the keys it does not know and writes them back.
struct SceneCameraSettings {
    struct Vector3 {
        double x = 0;
        double y = 0;
        double z = 0;

        friend bool operator==(const Vector3&, const Vector3&) = default;
        static Vector3 fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    // Degrees about X, Y and Z; the rotation is Rz(z) * Ry(y) * Rx(x) (X applies first).
    struct EulerAngles {
        double x = 0;
        double y = 0;
        double z = 0;

        friend bool operator==(const EulerAngles&, const EulerAngles&) = default;
        static EulerAngles fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct Rig {
        Vector3 pivot;                // the point the rig turns about
        Vector3 cameraLocalPosition;  // offset from the pivot in the rig's rotated frame
        EulerAngles orbitRotationDegrees;
        JSONObject extensionFields;

        friend bool operator==(const Rig&, const Rig&) = default;
        static Rig fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct Clipping {
        double zNear = 0.01;
        double zFar = 1000;
        bool automaticallyAdjustsZRange = false;
        JSONObject extensionFields;

        friend bool operator==(const Clipping&, const Clipping&) = default;
        static Clipping fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct ImageAdjustments {
        double contrast = 0;
        double saturation = 1;
        double vignettePower = 0;
        double vignetteIntensity = 1;
        JSONObject extensionFields;

        friend bool operator==(const ImageAdjustments&, const ImageAdjustments&) = default;
        // Each value is clamped into 0...1.
        static ImageAdjustments fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct FocusBlur {
        bool enabled = false;
        SceneCameraFocusTarget target = SceneCameraFocusTarget::center;
        double focus = 5.6;  // f-number
        double focusDistance = 3.052;
        std::int64_t focalBlurSampleCount = 25;
        std::int64_t apertureBladeCount = 6;
        JSONObject extensionFields;

        friend bool operator==(const FocusBlur&, const FocusBlur&) = default;
        static FocusBlur fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct MotionBlur {
        bool enabled = false;
        double intensity = 0;
        JSONObject extensionFields;

        friend bool operator==(const MotionBlur&, const MotionBlur&) = default;
        static MotionBlur fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct HDR {
        bool enabled = false;
        bool exposureAdaptationEnabled = true;
        double averageGray = 0.18;
        double exposureOffset = 0;
        double whitePoint = 1;
        JSONObject extensionFields;

        friend bool operator==(const HDR&, const HDR&) = default;
        // The values as stored, without range normalisation.
        static HDR fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    // Chromatic aberration; strength on the renderer's normalised 0...1 scale.
    struct ColorFringe {
        double strength = 0;
        double intensity = 1;
        JSONObject extensionFields;

        friend bool operator==(const ColorFringe&, const ColorFringe&) = default;
        static ColorFringe fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        JSONValue toJSON() const;
    };

    struct LensEffects {
        FocusBlur focusBlur;
        MotionBlur motionBlur;
        HDR hdr;
        ColorFringe colorFringe;
        JSONObject extensionFields;

        // Everything off: f/5.6 at 3.052, 25 samples, 6 blades; HDR values 0.18, 0, 1.
        static const LensEffects& neutral();

        friend bool operator==(const LensEffects&, const LensEffects&) = default;
        // Accepts the older forms: colour-fringe strength on a 0...100 scale, HDR values in legacy
        // ranges and a lone "hdrEnabled" switch.
        static LensEffects fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
        // Writes the two convention markers that make every value read back exactly.
        JSONValue toJSON() const;
    };

    std::string id;
    std::string name;
    Rig rig;
    double fieldOfViewDegrees = 0;
    Clipping clipping;
    ImageAdjustments imageAdjustments;
    LensEffects lensEffects;
    JSONObject extensionFields;

    // The fallback and reset target of the workspace: "camera_main" at (0, 0, 3.052).
    static const SceneCameraSettings& workspaceDefault();
    // The camera new projects start with; identical to workspaceDefault().
    static const SceneCameraSettings& workspaceNewProjectDefault();

    // The same settings without any kept unknown keys, at every level.
    SceneCameraSettings withoutExtensionFields() const;
    // Whether any level keeps unknown keys.
    bool hasExtensionFields() const;
    // Equality of the two without their kept unknown keys; copies only when either keeps some.
    bool isSameIgnoringExtensionFields(const SceneCameraSettings& other) const;

    friend bool operator==(const SceneCameraSettings&, const SceneCameraSettings&) = default;
    // Throws JSONDecodingFailure. Without "rig", the legacy world "position" and
    // "rotationDegrees" are both required and become an equivalent rig about the origin.
    static SceneCameraSettings fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
