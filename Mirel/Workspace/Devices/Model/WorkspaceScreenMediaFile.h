#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

// Whether a file may go onto a device screen, and the failures the screen media controls show.
namespace WorkspaceScreenMediaFile {

// The file's content type (read from its content, else derived from its extension): an image
// type gives `image`, a movie or video type `video`; anything else is not acceptable.
std::optional<scene::SceneBackgroundMediaKind> kind(const std::filesystem::path& file);
// The kind the file's extension alone names (what the import copies the file as); none when the
// extension names neither an image nor a video type.
std::optional<scene::SceneBackgroundMediaKind> namedKind(const std::filesystem::path& file);

// "unsupported_format", "The device screen source is not a supported local media file."
scene::ProjectOperationFailure unsupportedFailure();
// "unsupported_format", "The file's name does not match its content.": a picture named as a
// video or a video named as a picture, which the import would read as what its name says.
scene::ProjectOperationFailure misnamedFailure();
// "device_not_found", "The target device is no longer in this scene."
scene::ProjectOperationFailure missingTargetFailure();
// "unsupported_format", "The clipboard does not contain a supported image."
scene::ProjectOperationFailure missingClipboardImageFailure();
// "operation_limit_exceeded", "This project already uses the maximum number of device-screen
// media bindings."
scene::ProjectOperationFailure screenMediaCapacityFailure();

}  // namespace WorkspaceScreenMediaFile

}  // namespace mirel::workspace
