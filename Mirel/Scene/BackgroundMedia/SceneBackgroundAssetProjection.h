#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneBackgroundSettings;
struct SceneEnvironmentSettings;

// The one reader of the background asset records in a document's `assets`: lists them validated,
// checks that media references point at fitting records, finds a record by id and replaces one.
// Pure functions; each call decodes and validates the records again. Failures are
// "resource_integrity_failed" SceneDomainFailures unless a delegated validator's pass through.
class SceneBackgroundAssetProjection {
public:
    // Every background asset record in `assets` order, each validated. Fails on an id used twice
    // across all entries (any role), on an unreadable background entry, and on a replayable record
    // whose revision is ahead of the document's.
    static std::vector<SceneBackgroundAssetRecord> validatedRecords(const SceneDocument& document);
    // The same records, shared instead of copied.
    static std::shared_ptr<const std::vector<SceneBackgroundAssetRecord>> sharedValidatedRecords(
        const SceneDocument& document);

    // The background's image, desktop image and video (whatever its mode) name records with
    // destination background and the reference's kind and origin.
    static void validateReferences(const SceneBackgroundSettings& background,
                                   const SceneDocument& document);
    // The environment image, when set, names a record with destination environment and the
    // reference's kind and origin.
    static void validateReferences(const SceneEnvironmentSettings& environment,
                                   const SceneDocument& document);
    // Every device screen's media names a record with destination screen and the reference's kind
    // and origin. Device projection failures pass through.
    static void validateDeviceScreenReferences(const SceneDocument& document);

    // The first readable background record with that id, not validated; never throws.
    static std::optional<SceneBackgroundAssetRecord> record(std::string_view assetID,
                                                            const SceneDocument& document);
    // Reads one `assets` entry (see SceneBackgroundAssetRecord::fromStorageValue).
    static std::optional<SceneBackgroundAssetRecord> record(const JSONValue& storageValue);

    // The document with the validated record appended as a fresh entry, after removing every
    // background record with the same id. Throws the validator's failure with nothing changed.
    static SceneDocument replacing(const SceneBackgroundAssetRecord& record,
                                   const SceneDocument& document);

    // An exact signed 64-bit reading: an integral number within range, a signed integer, an
    // unsigned integer up to the largest signed value, or a raw token that is a decimal integer
    // with an optional sign. Nothing for anything else, a missing value (null pointer) included.
    static std::optional<std::int64_t> exactInt64(const JSONValue* value);

private:
    static std::vector<SceneBackgroundAssetRecord> readValidatedRecords(
        const SceneDocument& document);
};

}  // namespace mirel::scene
