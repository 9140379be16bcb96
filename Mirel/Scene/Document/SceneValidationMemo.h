#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDeviceInstance;

// Remembers, for the life of one scope on one thread, which exact inputs already passed a pure
// validation step, so that the steps a transaction repeats on sections it did not touch run once.
// Inputs are matched by identity: JSON trees by their shared containers, typed clip caches by
// address, the canvas and the revision by value. The memo holds copies of every input it
// remembers, so an address it compares can never be reused by another tree while the scope lives.
// Only passes are remembered; a failing step runs again and fails the same way. Beside passes it
// keeps the results of a few pure readings (validated devices and asset records, stored clip
// entries) for exactly the inputs they were read from.
class SceneValidationMemo {
public:
    enum class Step {
        backgroundReferences,    // the background and the asset records it refers to
        deviceScreenReferences,  // device screen media against the asset records
        audioReferences,         // the background audio track against the asset records
        environment,             // the stored environment and the asset record its image names
        directionalLabels,       // the stored directional label record
        backgroundAssetRecords,  // the background asset records read from the assets
        clipIdentities,          // typed clip identifiers unique across every kind
        // Every check of the clips of one kind but whether their targets exist.
        cameraClips,
        deviceArticulationClips,
        deviceScreenScrollClips,
        // The checks of the device transform clips that read only the clips and the canvas.
        deviceTransformClips,
    };

    // A list section of the document; two sections are the same when they share storage or hold
    // the same trees by identity.
    using Section = SceneSharedList<JSONValue>;

    struct Inputs {
        std::vector<Section> sections;                     // by identity
        std::vector<std::shared_ptr<const void>> records;  // by address
        std::optional<SceneDocument::Canvas> canvas;       // by value
        std::optional<std::int64_t> revision;              // by value
    };

    // A cheaper form of inputs for steps that run on every operation: addresses and bit patterns
    // compared as plain numbers. They stay meaningful because a recorded fingerprint's `holder`
    // owns everything its words address.
    struct Fingerprint {
        std::vector<std::uintptr_t> words;
        std::shared_ptr<const void> holder;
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
    static bool hasPassed(Step step, const Fingerprint& fingerprint);
    // `fingerprint.holder` must own every object the words address.
    static void recordPass(Step step, Fingerprint fingerprint);

    // A value a pure step read from exactly these inputs, when remembered (see `recordResult`).
    static std::shared_ptr<const void> result(Step step, const Inputs& inputs);
    static void recordResult(Step step, Inputs inputs, std::shared_ptr<const void> result);
    // The assets (by identity) and the revision: what the asset record readings read.
    static Inputs assetInputs(const SceneDocument& document) {
        Inputs inputs;
        inputs.sections = {document.assets};
        inputs.revision = document.revision;
        return inputs;
    }
    // What `read()` gives, read once per exact inputs (from `makeInputs()`) within a scope, and
    // every time without one.
    template <typename Value, typename MakeInputs, typename Read>
    static std::shared_ptr<const Value> rememberedResult(Step step, MakeInputs&& makeInputs,
                                                         Read&& read) {
        if (!isActive()) {
            return std::make_shared<const Value>(read());
        }
        Inputs inputs = makeInputs();
        if (auto remembered = result(step, inputs)) {
            return std::static_pointer_cast<const Value>(std::move(remembered));
        }
        auto value = std::make_shared<const Value>(read());
        recordResult(step, std::move(inputs), value);
        return value;
    }

    // The validated devices read from exactly these stored entries, when remembered.
    static std::shared_ptr<const std::vector<SceneDeviceInstance>> devices(const Section& stored);
    static void recordDevices(const Section& stored,
                              std::shared_ptr<const std::vector<SceneDeviceInstance>> devices);

    // The validated device read from exactly this stored entry (an object, by identity), when
    // remembered. Whether the identifier is unique in its list is not covered.
    static std::shared_ptr<const SceneDeviceInstance> device(const JSONValue& stored);
    static void recordDevice(const JSONValue& stored,
                             std::shared_ptr<const SceneDeviceInstance> device);

    // Whether this exact typed clip (by address) already passed every check of its kind that reads
    // only the clip itself, the canvas timing and, when given, the stored entry of its target (by
    // identity). Checks that read other clips or other entries are not covered. The frame rate
    // must be the same; so must the duration, unless both durations are at least
    // `durationFloor`, from which on the clip's checks read the same (a property of the clip's
    // times, see SceneClipTimeRange::durationFloor).
    static bool hasClipPassed(const void* clip, const SceneDocument::Canvas& canvas,
                              std::optional<double> durationFloor,
                              const JSONValue* target = nullptr);
    static void recordClipPass(std::shared_ptr<const void> clip,
                               const SceneDocument::Canvas& canvas,
                               const JSONValue* target = nullptr);

    // Storage for the memos that other areas keep of their own pure steps (each owns the layout of
    // its slot), created empty with the installed memo and dropped with it.
    enum class Slot {
        validatedDevices,       // device validation by exact input
        encodedDevices,         // device encoding by exact input and stored entry
        storedClips,            // clip JSON as stored, by exact authored tree
        retimedClips,           // camera clip entries patched to new times, by entry and times
        passedAnimations,       // the inputs of the last document whose clip checks all passed
        committedSections,      // the sections of the committed-document steps that passed
        validatedCameraStates,  // camera clip endpoint states validated, by stored clip
        devicesAsWritten,       // stored device entries that writing their own reading leaves as
                                // they are
        cameraReadings,         // the active camera's settings by stored entry and render effects
        audioTracks,            // the background audio track by stored entry
        audioRecords,           // the validated audio asset records by assets and revision
        count,
    };
    // The slot of the installed memo, or null without one.
    static std::shared_ptr<void>* slot(Slot slot);
    // The state kept in a slot, created empty on first use; null without an installed memo.
    template <typename State>
    static State* slotState(Slot which) {
        std::shared_ptr<void>* held = slot(which);
        if (held == nullptr) {
            return nullptr;
        }
        if (*held == nullptr) {
            *held = std::make_shared<State>();
        }
        return static_cast<State*>(held->get());
    }

    // The last `Capacity` entries remembered, the oldest replaced first.
    template <typename Entry, std::size_t Capacity>
    struct RecentEntries {
        std::vector<Entry> entries;
        std::size_t next = 0;  // the entry replaced next once full

        void remember(Entry entry) {
            if (entries.size() < Capacity) {
                entries.push_back(std::move(entry));
            } else {
                entries[next] = std::move(entry);
                next = (next + 1) % Capacity;
            }
        }
    };

    // Whether two sections hold the same trees by identity (at once when they share storage).
    static bool isSameSection(const Section& lhs, const Section& rhs);
    // Whether two trees are the same by identity: containers shared, scalars equal.
    static bool isSameTree(const JSONValue& lhs, const JSONValue& rhs);
    // Whether two trees hold exactly the same content: the same cases, keys and texts, and numbers
    // with the same bits, so that either one is written to the same bytes and reads the same.
    static bool isIdenticalTree(const JSONValue& lhs, const JSONValue& rhs);

private:
    SceneValidationMemo();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mirel::scene
