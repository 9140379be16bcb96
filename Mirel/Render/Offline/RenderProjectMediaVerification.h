#pragma once

#include <filesystem>
#include <stop_token>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::render {

// Proves, before anything is rendered, that every media copy the document records (pictures and
// videos of the background, the environment and the device screens, and audio files) is still
// in the package with the size and SHA-256 it was imported with, so that no output silently
// shows a file the person never chose. Digests of unchanged files are remembered between calls.
namespace RenderProjectMediaVerification {

// Throws the failure of the first copy that is missing, unreadable or changed, in the order
// screens, background, environment, audio; the projections' failures as project failures; and
// support::OperationCancelled. `contentRoot` is the package folder the render reads from.
void verify(const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
            std::stop_token stop = {});
// The same for the copies an output without sound uses (a still, a preview still, an image
// sequence, a web animation): the pictures and videos only; an audio file is not looked at.
void verifyPictures(const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
                    std::stop_token stop = {});

// "resource_integrity_failed": "A screen picture or video of this project is missing or changed."
scene::ProjectOperationFailure screenMediaFailure();
// "resource_integrity_failed": "The background picture or video of this project is missing or
// changed."
scene::ProjectOperationFailure backgroundMediaFailure();
// "resource_integrity_failed": "The environment image of this project is missing or changed."
scene::ProjectOperationFailure environmentImageFailure();

}  // namespace RenderProjectMediaVerification

}  // namespace mirel::render
