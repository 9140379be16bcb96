#pragma once

#include <string>

#include "Mirel/Catalog/Devices/SceneResources/CreationRecords.h"
#include "Mirel/Repository/Creation/DeviceProjectCreationSeed.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

// Turns the compact creation form into the scene's own records. Stateless apart from the
// interface language read by the name rule.
namespace mirel::catalog::BundledDeviceSceneResourceProvider {

// The validated seed. Throws scene::BundledDeviceCatalogValidationError (both clip keys given,
// an unknown timing) or the seed validator's scene::SceneDomainFailure.
repository::DeviceProjectCreationSeed decodeCreationSeed(const CreationSeedRecord& record);
// A device transform: position divided by 10, rotation and scale as authored.
scene::SceneDeviceTransform decodeCreationTransform(const CreationTransformRecord& record);
// The camera: the workspace default with the record's identity, rig, field of view and focus.
scene::SceneCameraSettings decodeCreationCamera(const CreationCameraRecord& record);
// Throws scene::BundledDeviceCatalogValidationError for an unknown timing.
scene::SceneCameraAnimationClip decodeCreationAnimation(
    const CreationCameraAnimationRecord& record);
// "linear", "jumpCut", or "cubicBezier" with all four control points; anything else throws
// scene::BundledDeviceCatalogValidationError.
scene::SceneMotionTiming decodeCreationTiming(const CreationTimingRecord& record);
// "Original Camera Animation" (alone or followed by a space and more) becomes the interface
// text of the initial animation followed by the rest; any other name stays.
std::string localizedCreationAnimationName(const std::string& name);

}  // namespace mirel::catalog::BundledDeviceSceneResourceProvider
