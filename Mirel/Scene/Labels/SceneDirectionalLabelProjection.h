#pragma once

#include <string_view>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::scene {

struct SceneDocument;
class SceneDomainFailure;

// The only code that finds, reads and writes the directional label record, one element of the
// document's `textLayers`. Pure functions; a write returns a changed copy and never overwrites a
// stored record that does not read back. Unknown members at every level survive a rewrite.
class SceneDirectionalLabelProjection {
public:
    // The decoded, validated set, or the workspace default when the document holds no record.
    // Throws the malformed-record failure or the validator's failure.
    static SceneDirectionalLabelSettings settings(const SceneDocument& document);
    // The document with the validated settings written into its record (appended to `textLayers`
    // when there is none).
    static SceneDocument applying(const SceneDirectionalLabelSettings& settings,
                                  const SceneDocument& document);
    // Every text emptied and the colours reset; a document without a record comes back as given.
    static SceneDocument clearingAll(std::string_view setID, const SceneDocument& document);
    // Anchor mode `follow` and the default levitation; a document without a record comes back as
    // given.
    static SceneDocument resettingPlacement(std::string_view setID, const SceneDocument& document);

    // "invalid_directional_labels", "The stored directional labels are malformed.", not retryable.
    static SceneDomainFailure malformedRecordFailure();
};

}  // namespace mirel::scene
