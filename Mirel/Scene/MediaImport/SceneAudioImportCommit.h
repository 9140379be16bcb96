/*
 * Carries the values of one audio import, from its revisions to the resulting track, asset and
 * document, and gives the shared media import transaction type an audio name that is an alias, not
 * a separate type.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/MediaImport/SceneMediaImportTransactionCommit.h"

namespace mirel::scene {

// The committed audio import as its result builder sees it, before anything is written.
struct SceneAudioImportCommit {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string operationID;
    bool changed = true;
    std::chrono::system_clock::time_point updatedAt;
    SceneAudioTrack track;
    SceneAudioAssetRecord asset;
    SceneDocument document;

    // Compares every member, so two commits that differ only in updatedAt are unequal.
    friend bool operator==(const SceneAudioImportCommit&, const SceneAudioImportCommit&) = default;
};

using SceneAudioImportTransactionCommit = SceneMediaImportTransactionCommit;

}  // namespace mirel::scene
