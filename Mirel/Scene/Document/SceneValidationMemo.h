#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDeviceInstance;

// Remembers, for the life of one scope on one thread, which exact inputs already passed a pure
// validation step, so that the steps a transaction repeats on sections it did not touch run once.
// Inputs are matched by identity: JSON trees by their shared containers, typed clip caches by
// address, the canvas by value. The memo holds copies of every input it remembers, so an address
// it compares can never be reused by another tree while the scope lives. Only passes are
// remembered; a failing step runs again and fails the same way.
class SceneValidationMemo {
public:
    enum class Step {
        cameraAnimation,  // camera clips against the cameras and the canvas
        deviceAnimation,  // device clips of every kind against the devices and the canvas
    };

    struct Inputs {
        std::vector<std::vector<JSONValue>> sections;      // by identity
        std::vector<std::shared_ptr<const void>> records;  // by address
        std::optional<SceneDocument::Canvas> canvas;       // by value
    };

    // Installs a memo on this thread unless one is already installed (an outer scope, such as a
    // whole transaction, then serves the inner ones).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<SceneValidationMemo> owned_;
    };

    ~SceneValidationMemo();

    // Without an installed memo nothing is remembered: `hasPassed` is false, `recordPass` does
    // nothing and `devices` is empty.
    static bool isActive();
    static bool hasPassed(Step step, const Inputs& inputs);
    static void recordPass(Step step, Inputs inputs);

    // The validated devices read from exactly these stored entries, when remembered.
    static std::shared_ptr<const std::vector<SceneDeviceInstance>> devices(
        const std::vector<JSONValue>& stored);
    static void recordDevices(const std::vector<JSONValue>& stored,
                              std::shared_ptr<const std::vector<SceneDeviceInstance>> devices);

    // Whether two trees are the same by identity: containers shared, scalars equal.
    static bool isSameTree(const JSONValue& lhs, const JSONValue& rhs);

private:
    SceneValidationMemo();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mirel::scene
