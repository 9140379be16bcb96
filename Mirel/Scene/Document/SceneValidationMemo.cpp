#include "Mirel/Scene/Document/SceneValidationMemo.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene {

namespace {

// A transaction moves forward one document at a time; the last few passes are the ones it meets
// again.
constexpr std::size_t kRememberedPerStep = 4;

thread_local SceneValidationMemo* installedMemo = nullptr;

bool isSameSection(const std::vector<JSONValue>& lhs, const std::vector<JSONValue>& rhs) {
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                      SceneValidationMemo::isSameTree);
}

bool isSameInputs(const SceneValidationMemo::Inputs& lhs, const SceneValidationMemo::Inputs& rhs) {
    return lhs.canvas == rhs.canvas && lhs.records == rhs.records &&
           std::equal(lhs.sections.begin(), lhs.sections.end(), rhs.sections.begin(),
                      rhs.sections.end(), isSameSection);
}

template <typename Entry>
void remember(std::vector<Entry>& entries, Entry entry) {
    if (entries.size() == kRememberedPerStep) {
        entries.erase(entries.begin());
    }
    entries.push_back(std::move(entry));
}

}  // namespace

struct SceneValidationMemo::State {
    struct Pass {
        Step step;
        Inputs inputs;
    };
    struct Devices {
        std::vector<JSONValue> stored;
        std::shared_ptr<const std::vector<SceneDeviceInstance>> devices;
    };
    std::vector<Pass> passes;
    std::vector<Devices> devices;
};

SceneValidationMemo::SceneValidationMemo() : state_(std::make_unique<State>()) {}

SceneValidationMemo::~SceneValidationMemo() = default;

SceneValidationMemo::Scope::Scope() {
    if (installedMemo == nullptr) {
        owned_.reset(new SceneValidationMemo());
        installedMemo = owned_.get();
    }
}

SceneValidationMemo::Scope::~Scope() {
    if (owned_ && installedMemo == owned_.get()) {
        installedMemo = nullptr;
    }
}

bool SceneValidationMemo::isActive() {
    return installedMemo != nullptr;
}

bool SceneValidationMemo::isSameTree(const JSONValue& lhs, const JSONValue& rhs) {
    if (lhs.kind() != rhs.kind()) {
        return false;
    }
    switch (lhs.kind()) {
        case JSONValue::Kind::object:
            return lhs.object() == rhs.object();
        case JSONValue::Kind::array:
            return lhs.array() == rhs.array();
        default:
            return lhs == rhs;
    }
}

bool SceneValidationMemo::hasPassed(Step step, const Inputs& inputs) {
    if (installedMemo == nullptr) {
        return false;
    }
    const auto& passes = installedMemo->state_->passes;
    return std::any_of(passes.begin(), passes.end(), [&](const State::Pass& pass) {
        return pass.step == step && isSameInputs(pass.inputs, inputs);
    });
}

void SceneValidationMemo::recordPass(Step step, Inputs inputs) {
    if (installedMemo == nullptr || hasPassed(step, inputs)) {
        return;
    }
    auto& passes = installedMemo->state_->passes;
    const auto sameStep = std::count_if(passes.begin(), passes.end(),
                                        [&](const State::Pass& pass) { return pass.step == step; });
    if (static_cast<std::size_t>(sameStep) == kRememberedPerStep) {
        passes.erase(std::find_if(passes.begin(), passes.end(),
                                  [&](const State::Pass& pass) { return pass.step == step; }));
    }
    passes.push_back(State::Pass{step, std::move(inputs)});
}

std::shared_ptr<const std::vector<SceneDeviceInstance>> SceneValidationMemo::devices(
    const std::vector<JSONValue>& stored) {
    if (installedMemo == nullptr) {
        return nullptr;
    }
    for (const State::Devices& entry : installedMemo->state_->devices) {
        if (isSameSection(entry.stored, stored)) {
            return entry.devices;
        }
    }
    return nullptr;
}

void SceneValidationMemo::recordDevices(
    const std::vector<JSONValue>& stored,
    std::shared_ptr<const std::vector<SceneDeviceInstance>> devices) {
    if (installedMemo == nullptr) {
        return;
    }
    remember(installedMemo->state_->devices, State::Devices{stored, std::move(devices)});
}

}  // namespace mirel::scene
