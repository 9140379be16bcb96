#pragma once

#include <string_view>

namespace mirel::repository {

// The exact identifiers and names by which the migrations recognise legacy camera content.
namespace LegacyCameraIdentifiers {

// A device resource's seeded camera and its animation clip: the prefix followed by the resource.
inline constexpr std::string_view kResourceClipPrefix = "resource-camera-animation.";
inline constexpr std::string_view kResourceCameraPrefix = "resource-camera.";
inline constexpr std::string_view kResourceClipName = "Original Camera Animation";

// The one camera and clip of a gallery template project.
inline constexpr std::string_view kTemplateClipID = "camera_template_segment_1";
inline constexpr std::string_view kTemplateCameraID = "camera_template";
inline constexpr std::string_view kTemplateClipName = "Camera Animation";

}  // namespace LegacyCameraIdentifiers

}  // namespace mirel::repository
