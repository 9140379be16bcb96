#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Mirel/Engine/Box.h"
#include "Mirel/Scene/Camera/SceneCameraFraming.h"

namespace mirel::catalog {

// Measures a document's devices through the shipped device models: each model's box (its
// authored shadow cards left out) is placed by the instance's transform, and the device that
// carries the labels grows by the room its label texts take around it. Model boxes are read once
// per device and kept. Safe to share between threads.
class BundledDeviceFramingBounds final : public scene::SceneFramingBoundsProviding {
public:
    // `devicesRoot` is the folder holding one folder per device with its "model.glb".
    explicit BundledDeviceFramingBounds(std::filesystem::path devicesRoot);
    // One process-wide instance over the shipped device catalog; nothing when it cannot be found.
    static std::shared_ptr<const BundledDeviceFramingBounds> shared();

    // The document-space box around the devices and their labels; nothing without a device
    // that can be measured.
    std::optional<engine::Box> framingBox(const scene::SceneDocument& document) const;

    std::optional<scene::SceneCameraFraming::Sphere> framingSphere(
        const scene::SceneDocument& document) const override;

    // The model's box in model units (scene units, ten to a document unit); nothing when the
    // device has no readable model.
    std::optional<engine::Box> modelBounds(const std::string& deviceID) const;

private:
    std::filesystem::path devicesRoot_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::optional<engine::Box>> boundsByDeviceID_;
};

}  // namespace mirel::catalog
