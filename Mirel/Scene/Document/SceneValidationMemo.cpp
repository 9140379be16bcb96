/*
 * Remembers, for one thread and for the life of the outermost Scope, which validation steps have
 * passed and what they produced, so that a caller can skip repeated work. A caller first asks,
 * does the work on a miss, and records it only after success, since the record functions take its
 * word. Without an open Scope, questions answer as a miss and recording does nothing, so callers
 * need no second path. Matching leans on shared storage and addresses: a needless miss costs
 * repeated work, while a false match would skip a check.
 */
#include "Mirel/Scene/Document/SceneValidationMemo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "Mirel/Scene/Common/SceneBitEquality.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene {

namespace {

// A transaction moves forward one document at a time; the last few passes are the ones it meets
// again.
constexpr std::size_t kRememberedPerStep = 4;

// Does not own the memo; the Scope that installed it does. Being per thread, it needs no locking,
// and work handed to another thread does not see it.
thread_local SceneValidationMemo* installedMemo = nullptr;

// The revision and canvas come first, so most of the list comparison is skipped when they differ.
// Sections are matched by position, and lists of different length do not match.
bool isSameInputs(const SceneValidationMemo::Inputs& lhs, const SceneValidationMemo::Inputs& rhs) {
    return lhs.revision == rhs.revision && lhs.canvas == rhs.canvas && lhs.records == rhs.records &&
           std::equal(lhs.sections.begin(), lhs.sections.end(), rhs.sections.begin(),
                      rhs.sections.end(), SceneValidationMemo::isSameSection);
}

// Appends, dropping the oldest entry once four are held: after A, B, C and D, adding E leaves B to
// E. The limit covers the whole list, so it suits lists that are not divided by step.
template <typename Entry>
void remember(std::vector<Entry>& entries, Entry entry) {
    if (entries.size() == kRememberedPerStep) {
        entries.erase(entries.begin());
    }
    entries.push_back(std::move(entry));
}

// Clip checks read the canvas only through its duration and frame rate; bit patterns are compared
// so that no two values that could round differently pass for each other.
}  // namespace

// The memo's whole storage. The vectors are in recording order, oldest first, which the eviction
// code relies on when it removes the first match. The two maps have no size limit and grow until
// the memo is destroyed.
struct SceneValidationMemo::State {
    struct Pass {
        Step step;
        Inputs inputs;
    };
    struct Devices {
        Section stored;
        std::shared_ptr<const std::vector<SceneDeviceInstance>> devices;
    };
    struct ClipPass {
        std::shared_ptr<const void> clip;
        double duration = 0;
        double frameRate = 0;
        // Empty means the clip was checked without a target, which differs from a target that is a
        // JSON null.
        std::optional<JSONValue> target;
    };
    struct Device {
        JSONValue stored;
        std::shared_ptr<const SceneDeviceInstance> device;
    };
    struct FingerprintPass {
        Step step;
        Fingerprint fingerprint;
    };
    struct Result {
        Step step;
        Inputs inputs;
        std::shared_ptr<const void> value;
    };
    std::vector<Pass> passes;
    // One type-erased holder for each Slot, null until a caller fills it; shared_ptr<void> still
    // destroys the value by its real type.
    std::array<std::shared_ptr<void>, static_cast<std::size_t>(Slot::count)> slots;
    std::vector<FingerprintPass> fingerprintPasses;
    std::vector<Result> results;
    std::vector<Devices> devices;
    // Keyed by the address of the stored object, which the entry holds.
    std::unordered_map<const void*, Device> deviceEntries;
    // Keyed by the clip's address; the entry holds the clip so the address stays its own.
    std::unordered_map<const void*, ClipPass> clipPasses;
};

SceneValidationMemo::SceneValidationMemo() : state_(std::make_unique<State>()) {}

// Defined here because destroying state_ needs the complete State type.
SceneValidationMemo::~SceneValidationMemo() = default;

// Only the outermost Scope on a thread creates a memo. A nested one finds it installed, leaves
// owned_ empty and shares what is already remembered.
SceneValidationMemo::Scope::Scope() {
    if (installedMemo == nullptr) {
        owned_.reset(new SceneValidationMemo());
        installedMemo = owned_.get();
    }
}

// A nested Scope owns nothing and leaves the memo in place. The owner clears the pointer before
// its member frees the memo, so a Scope has to end on the thread that opened it.
SceneValidationMemo::Scope::~Scope() {
    if (owned_ && installedMemo == owned_.get()) {
        installedMemo = nullptr;
    }
}

bool SceneValidationMemo::isActive() {
    return installedMemo != nullptr;
}

// The pointer refers into a fixed array, so later recordings do not move it, but it dies with the
// memo. Callers must handle null, which means no Scope is open.
std::shared_ptr<void>* SceneValidationMemo::slot(Slot slot) {
    if (installedMemo == nullptr) {
        return nullptr;
    }
    return &installedMemo->state_->slots.at(static_cast<std::size_t>(slot));
}

// Two lists built apart still match if their entries do, for example when a list was copied and
// rebuilt around the same objects.
bool SceneValidationMemo::isSameSection(const Section& lhs, const Section& rhs) {
    return lhs.sharesStorageWith(rhs) ||
           std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), isSameTree);
}

// A quick test that does not descend: objects and arrays match only when both sides point at the
// same one, so equal contents built separately count as different. Scalars are compared by value.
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

// The thorough counterpart of `isSameTree`: it walks into containers that are not shared and
// compares their contents. Reaching a shared object or array ends the walk of that branch at once.
bool SceneValidationMemo::isIdenticalTree(const JSONValue& lhs, const JSONValue& rhs) {
    if (lhs.kind() != rhs.kind()) {
        return false;
    }
    switch (lhs.kind()) {
        case JSONValue::Kind::object: {
            const JSONObject& left = *lhs.object();
            const JSONObject& right = *rhs.object();
            if (&left == &right) {
                return true;
            }
            return left.size() == right.size() &&
                   std::equal(left.begin(), left.end(), right.begin(), right.end(),
                              [](const JSONObject::Member& a, const JSONObject::Member& b) {
                                  return a.first == b.first && isIdenticalTree(a.second, b.second);
                              });
        }
        case JSONValue::Kind::array: {
            const JSONArray& left = *lhs.array();
            const JSONArray& right = *rhs.array();
            return &left == &right || std::equal(left.begin(), left.end(), right.begin(),
                                                 right.end(), isIdenticalTree);
        }
        case JSONValue::Kind::number:
            // Compares bits because == treats 0.0 and -0.0 as equal, and a NaN as unequal to
            // itself.
            return isSameBits(*lhs.number(), *rhs.number());
        default:
            // Strings, integers, raw tokens, booleans and null are equal only when identical.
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

// Inputs already recorded are not added again, so repeats cannot push other passes out. The limit
// of four is counted for each step, so a busy step does not evict the passes of another.
void SceneValidationMemo::recordPass(Step step, Inputs inputs) {
    if (installedMemo == nullptr || hasPassed(step, inputs)) {
        return;
    }
    auto& passes = installedMemo->state_->passes;
    const auto sameStep = std::count_if(passes.begin(), passes.end(),
                                        [&](const State::Pass& pass) { return pass.step == step; });
    if (static_cast<std::size_t>(sameStep) == kRememberedPerStep) {
        // Entries are appended, so the first one with this step is its oldest.
        passes.erase(std::find_if(passes.begin(), passes.end(),
                                  [&](const State::Pass& pass) { return pass.step == step; }));
    }
    passes.push_back(State::Pass{step, std::move(inputs)});
}

namespace {

template <typename Passes>
bool hasFingerprintPassed(const Passes& passes, SceneValidationMemo::Step step,
                          const SceneValidationMemo::Fingerprint& fingerprint) {
    // Only the step and the words are compared; the holder takes no part in the match.
    return std::any_of(passes.begin(), passes.end(), [&](const auto& pass) {
        return pass.step == step && pass.fingerprint.words == fingerprint.words;
    });
}

}  // namespace

bool SceneValidationMemo::hasPassed(Step step, const Fingerprint& fingerprint) {
    if (installedMemo == nullptr) {
        return false;
    }
    return hasFingerprintPassed(installedMemo->state_->fingerprintPasses, step, fingerprint);
}

// A fingerprint without a holder is not remembered, so asking for it later is a miss. The holder
// is stored along with the words and lives as long as the entry.
void SceneValidationMemo::recordPass(Step step, Fingerprint fingerprint) {
    if (installedMemo == nullptr || fingerprint.holder == nullptr) {
        return;
    }
    if (hasFingerprintPassed(installedMemo->state_->fingerprintPasses, step, fingerprint)) {
        return;
    }
    auto& passes = installedMemo->state_->fingerprintPasses;
    const auto sameStep =
        std::count_if(passes.begin(), passes.end(),
                      [&](const State::FingerprintPass& pass) { return pass.step == step; });
    if (static_cast<std::size_t>(sameStep) == kRememberedPerStep) {
        passes.erase(std::find_if(passes.begin(), passes.end(),
                                  [&](const auto& pass) { return pass.step == step; }));
    }
    passes.push_back(State::FingerprintPass{step, std::move(fingerprint)});
}

// Null means a miss. The value has lost its type, so the caller must cast it back to the type that
// was recorded for this step.
std::shared_ptr<const void> SceneValidationMemo::result(Step step, const Inputs& inputs) {
    if (installedMemo == nullptr) {
        return nullptr;
    }
    for (const State::Result& entry : installedMemo->state_->results) {
        if (entry.step == step && isSameInputs(entry.inputs, inputs)) {
            return entry.value;
        }
    }
    return nullptr;
}

void SceneValidationMemo::recordResult(Step step, Inputs inputs,
                                       std::shared_ptr<const void> value) {
    // A null value is not stored, because `result` could not tell it from a miss.
    if (installedMemo == nullptr || value == nullptr) {
        return;
    }
    auto& results = installedMemo->state_->results;
    const auto sameStep =
        std::count_if(results.begin(), results.end(),
                      [&](const State::Result& entry) { return entry.step == step; });
    if (static_cast<std::size_t>(sameStep) == kRememberedPerStep) {
        results.erase(std::find_if(results.begin(), results.end(),
                                   [&](const State::Result& entry) { return entry.step == step; }));
    }
    results.push_back(State::Result{step, std::move(inputs), std::move(value)});
}

// Found by the object's address alone, without comparing contents: an equal object stored
// elsewhere is a miss. A value that is not an object has no address to look up and gives null.
std::shared_ptr<const SceneDeviceInstance> SceneValidationMemo::device(const JSONValue& stored) {
    if (installedMemo == nullptr || stored.object() == nullptr) {
        return nullptr;
    }
    const auto& entries = installedMemo->state_->deviceEntries;
    const auto found = entries.find(stored.object());
    return found == entries.end() ? nullptr : found->second.device;
}

void SceneValidationMemo::recordDevice(const JSONValue& stored,
                                       std::shared_ptr<const SceneDeviceInstance> device) {
    if (installedMemo == nullptr || stored.object() == nullptr) {
        return;
    }
    // The entry keeps a copy of `stored` beside the device, so the address used as the key is not
    // reused while the entry exists. Recording the same object again replaces its device.
    installedMemo->state_->deviceEntries.insert_or_assign(stored.object(),
                                                          State::Device{stored, std::move(device)});
}

// Answers whether this clip passed under conditions that would give the same outcome. Each clip
// has one remembered pass, so a check against another target or frame rate has to be recorded
// anew.
bool SceneValidationMemo::hasClipPassed(const void* clip, const SceneDocument::Canvas& canvas,
                                        std::optional<double> durationFloor,
                                        const JSONValue* target) {
    if (installedMemo == nullptr) {
        return false;
    }
    const auto& passes = installedMemo->state_->clipPasses;
    const auto found = passes.find(clip);
    if (found == passes.end()) {
        return false;
    }
    const State::ClipPass& pass = found->second;
    // With a floor given, the exact duration stops mattering once both values reach it: with a
    // floor of 5, a pass at 8 also serves 6, but not 4. Without a floor the bits must be the same.
    const bool sameDuration =
        isSameBits(pass.duration, canvas.duration) ||
        (durationFloor && pass.duration >= *durationFloor && canvas.duration >= *durationFloor);
    if (!sameDuration || !isSameBits(pass.frameRate, canvas.frameRate) ||
        pass.target.has_value() != (target != nullptr)) {
        return false;
    }
    // The presence check above guarantees that pass.target holds a value whenever `target` is not
    // null.
    return target == nullptr || isSameTree(*pass.target, *target);
}

// Replaces any earlier pass of the same clip, so the latest canvas and target are the ones
// remembered. A null clip has no address to key by and is ignored.
void SceneValidationMemo::recordClipPass(std::shared_ptr<const void> clip,
                                         const SceneDocument::Canvas& canvas,
                                         const JSONValue* target) {
    if (installedMemo == nullptr || clip == nullptr) {
        return;
    }
    State::ClipPass pass;
    pass.duration = canvas.duration;
    pass.frameRate = canvas.frameRate;
    if (target != nullptr) {
        pass.target = *target;
    }
    // Taken before the move, which leaves `clip` null.
    const void* address = clip.get();
    pass.clip = std::move(clip);
    installedMemo->state_->clipPasses.insert_or_assign(address, std::move(pass));
}

std::shared_ptr<const std::vector<SceneDeviceInstance>> SceneValidationMemo::devices(
    const Section& stored) {
    if (installedMemo == nullptr) {
        return nullptr;
    }
    // The newest first: a transaction mostly reads the list it has just written.
    const auto& lists = installedMemo->state_->devices;
    for (auto entry = lists.rbegin(); entry != lists.rend(); ++entry) {
        if (isSameSection(entry->stored, stored)) {
            return entry->devices;
        }
    }
    return nullptr;
}

// Keeps the stored section next to the devices decoded from it, so `devices` can match a later
// list by shared storage or by its entries. At most four lists are held.
void SceneValidationMemo::recordDevices(
    const Section& stored, std::shared_ptr<const std::vector<SceneDeviceInstance>> devices) {
    if (installedMemo == nullptr) {
        return;
    }
    remember(installedMemo->state_->devices, State::Devices{stored, std::move(devices)});
}

}  // namespace mirel::scene
