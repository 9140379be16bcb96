/*
 * Keeps two per-thread stacks, one of landing scopes and one of captures, linked through the
 * outer_ pointers. Construction pushes and destruction pops, so the objects must be destroyed on
 * the thread that made them, in reverse order. captured() uses both: it opens a capture, masks the
 * landing scope, runs the use case and takes the kept operations when Captured arrives.
 */
#include "Mirel/Scene/Operations/SceneMutationLanding.h"

#include <utility>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

namespace {

thread_local SceneMutationLanding::Scope* landingScope = nullptr;
thread_local SceneMutationLanding::Capture* landingCapture = nullptr;

}  // namespace

SceneMutationLanding::Scope::Scope(Rebuild rebuild)
    : rebuild_(std::move(rebuild)), outer_(landingScope) {
    landingScope = this;
}

SceneMutationLanding::Scope::~Scope() {
    landingScope = outer_;
}

const SceneMutationLanding::Rebuild* SceneMutationLanding::current() {
    // An innermost scope with an empty Rebuild gives null and does not fall through to the scope
    // outside it; captured() relies on this for its mask.
    return landingScope && landingScope->rebuild_ ? &landingScope->rebuild_ : nullptr;
}

SceneMutationLanding::Capture::Capture(const SceneDocument& document)
    : document_(document), outer_(landingCapture) {
    landingCapture = this;
}

SceneMutationLanding::Capture::~Capture() {
    landingCapture = outer_;
}

void SceneMutationLanding::Capture::keep(Operations operations) {
    operations_ = std::move(operations);
}

std::optional<SceneMutationLanding::Operations> SceneMutationLanding::Capture::take() {
    // The exchange empties the slot, so a second take gives none; a plain move would leave the
    // optional engaged.
    return std::exchange(operations_, std::nullopt);
}

SceneMutationLanding::Capture* SceneMutationLanding::capturing() {
    return landingCapture;
}

std::optional<SceneMutationLanding::Operations> SceneMutationLanding::captured(
    const SceneDocument& document, const std::function<void()>& run) {
    Capture capture(document);
    // The rebuild runs inside a transaction's landing scope; the use case run here must not
    // land anything itself.
    Scope outside{Rebuild()};
    try {
        run();
    } catch (const Captured&) {
        return capture.take();
    }
    // Reached when the run ended without a Captured. Other exceptions pass through, and the two
    // destructors restore both stacks either way.
    return std::nullopt;
}

}  // namespace mirel::scene
