#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::repository {

// The staged copy of a media import that a prepared transaction receipt records, so that an
// interrupted import can move the copy into place or remove it. Paths are relative to the
// project package.
struct SceneMutationMediaRecoveryDescriptor {
    // ".transactions/scene-v1/media-staging/media-..."
    std::string stagingRelativePath;
    // "Assets/Backgrounds/asset_..." or "Assets/Audio/asset_audio_..."
    std::string finalRelativePath;
    std::int64_t byteCount = 0;
    // "sha256:" followed by 64 lower-case hexadecimal digits.
    std::string sha256;
    std::string contentTypeIdentifier;
    scene::JSONObject extensionFields;

    friend bool operator==(const SceneMutationMediaRecoveryDescriptor&,
                           const SceneMutationMediaRecoveryDescriptor&) = default;
    std::size_t hash() const;

    // Reads the five members (no range checks; see SceneMutationMediaRecoveryValidator).
    // Throws JSONDecodingFailure for a missing or mistyped member.
    static SceneMutationMediaRecoveryDescriptor fromJSON(const scene::JSONValue& value,
                                                         const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::repository

template <>
struct std::hash<mirel::repository::SceneMutationMediaRecoveryDescriptor> {
    std::size_t operator()(
        const mirel::repository::SceneMutationMediaRecoveryDescriptor& descriptor) const noexcept {
        return descriptor.hash();
    }
};
