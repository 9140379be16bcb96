/*
 * Carries the facts of one media import, from the revision step through the copied bytes to the
 * resulting document, into a SceneBackgroundMediaImportResultBuilder, which turns them into the
 * JSON output. It is a plain value whose equality compares every member, the whole document
 * included.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/MediaImport/SceneMediaImportTransactionCommit.h"

namespace mirel::scene {

// The committed media import as its result builder sees it, before anything is written.
struct SceneBackgroundMediaImportCommit {
    std::string projectID;
    // The revision the import was built on. The reducer accepts an asset record only when it spans
    // a single step, for example from 7 to 8.
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string operationID;
    bool changed = true;
    std::chrono::system_clock::time_point updatedAt;
    SceneBackgroundMediaSettings settings;
    SceneProjectMediaDestination destination = SceneProjectMediaDestination::background;
    std::optional<SceneDeviceScreenTarget> screenTarget;
    std::int64_t importedByteCount = 0;
    // "sha256:" followed by 64 lower-case hexadecimal digits.
    std::string sha256;
    SceneDocument document;

    friend bool operator==(const SceneBackgroundMediaImportCommit&,
                           const SceneBackgroundMediaImportCommit&) = default;
};

using SceneBackgroundMediaImportTransactionCommit = SceneMediaImportTransactionCommit;

}  // namespace mirel::scene
