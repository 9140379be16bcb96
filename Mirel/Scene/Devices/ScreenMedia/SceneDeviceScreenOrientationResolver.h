#pragma once

#include <optional>

#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"

namespace mirel::scene {

struct SceneDeviceScreenMediaMetadata;

// Settles a screen's orientation from the proportions of its picture.
namespace SceneDeviceScreenOrientationResolver {

// Landscape for a width at least 1.2 times the height, portrait for at most 5/6 of it, nothing in
// between or for a picture without a positive size.
std::optional<SceneDeviceScreenOrientation> automaticOrientation(
    const SceneDeviceScreenMediaMetadata& metadata);
std::optional<SceneDeviceScreenOrientation> automaticOrientation(int pixelWidth, int pixelHeight);

// The orientation a screen takes under `policy`: a fixed policy wins; the automatic one takes the
// picture's answer, then the fallback, then landscape when the picture is wider than tall and
// portrait otherwise.
SceneDeviceScreenOrientation resolvedOrientation(
    SceneDeviceScreenOrientationPolicy policy,
    const std::optional<SceneDeviceScreenOrientation>& automaticFallback, int pixelWidth,
    int pixelHeight);

}  // namespace SceneDeviceScreenOrientationResolver

}  // namespace mirel::scene
