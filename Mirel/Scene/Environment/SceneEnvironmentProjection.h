#pragma once

namespace mirel::scene {

struct SceneDocument;
struct SceneEnvironmentSettings;

// Reads and writes the lighting environment, the object under "environmentPreset" of the
// document's `environment` section. The background's keys beside it, and keys this record does not
// know inside it, are left as stored. Failures are "invalid_environment" SceneDomainFailures,
// except a missing image asset, which fails with the asset projection's failure.
class SceneEnvironmentProjection {
public:
    static constexpr const char* kStorageKey = "environmentPreset";

    // The stored environment, validated and with its image reference checked against the asset
    // records; the workspace default when the section stores none.
    static SceneEnvironmentSettings settings(const SceneDocument& document);
    // The same settings without the image reference checked: a pure function of the document's
    // environment section.
    static SceneEnvironmentSettings storedSettings(const SceneDocument& document);
    // A copy of the document with the validated settings stored. The image reference is not
    // checked here: the reducer checks it before, and the committed-document check reads back.
    static SceneDocument applying(const SceneEnvironmentSettings& settings,
                                  const SceneDocument& document);
};

}  // namespace mirel::scene
