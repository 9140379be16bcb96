#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Timeline/Presets/CameraMotionPresetDefinition.h"

namespace mirel::timeline {

// The scanner's one refusal; it carries no reason (callers report the catalog integrity failure).
class BundledCameraMotionPresetCatalogValidationError : public std::exception {
public:
    const char* what() const noexcept override;
};

// One validated preset and where its preview image lies.
struct BundledCameraMotionPresetResource {
    CameraMotionPresetDefinition definition;
    std::filesystem::path previewURL;

    friend bool operator==(const BundledCameraMotionPresetResource&,
                           const BundledCameraMotionPresetResource&) = default;
};

// The outcome of a successful scan: the snapshot in scan order and each preset's preview image.
struct ValidatedBundledCameraMotionPresetIndex {
    CameraMotionPresetCatalogSnapshot snapshot;
    std::map<std::string, std::filesystem::path, std::less<>> previewURLsByID;

    explicit ValidatedBundledCameraMotionPresetIndex(
        const std::vector<BundledCameraMotionPresetResource>& resources);
};

// Reads "<resources>/MotionPresets" ("catalog.json", "license.json", "provenance.json",
// "Previews/", "Movies/" and nothing else), checks every manifest field against the fixed values
// of the content we ship and every shipped file's size, digest and (for the stills) pixel size.
// All or nothing: the first failed check throws BundledCameraMotionPresetCatalogValidationError;
// JSON decoding and read errors propagate as they are; a stop throws support::OperationCancelled.
namespace BundledCameraMotionPresetCatalogScanner {

inline constexpr const char* kFolderName = "MotionPresets";
inline constexpr std::size_t kPresetCount = 11;

// The validated presets sorted by display order, ties by identifier.
std::vector<BundledCameraMotionPresetResource> scan(const std::filesystem::path& resourcesRoot,
                                                    std::stop_token stop = {});

// Finite values in range: positions within ±10,000, rotations within ±1,000,000, the outgoing
// duration in [1/240, 120] s, the focus distance in [0.01, 10,000] and a valid timing.
bool isValidKeyframe(const CameraMotionPresetKeyframe& keyframe);
// Bezier: finite, x1 and x2 in [0, 1], y1 and y2 within ±10; spring: finite, mass and
// stiffness above 0, damping at least 0; the other kinds always.
bool isValidTiming(const scene::SceneMotionTiming& timing);
// Non-empty, not "." or "..", no "/" or "\", at most 1024 UTF-8 bytes.
bool isSafeComponent(std::string_view name);
// The names of a folder's direct entries, hidden ones included. Throws for anything but a real
// folder.
std::set<std::string> children(const std::filesystem::path& folder);

}  // namespace BundledCameraMotionPresetCatalogScanner

}  // namespace mirel::timeline
