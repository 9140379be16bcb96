#pragma once

#include <string_view>

#include "Mirel/Scene/Audio/BackgroundAudioCatalogSnapshot.h"

namespace mirel::scene {

class ProjectOperationFailure;

// The rules a background-music catalog snapshot meets before anyone lists or installs from it.
// Characters are extended grapheme clusters.
namespace BackgroundAudioCatalogContractValidator {

// Not empty, at most 200 characters and 1024 UTF-8 bytes; every scalar a lower-case letter (Ll),
// a decimal digit (Nd), "-", "_" or ".".
bool isSafeID(std::string_view text);
// Not empty, at most 160 characters and 1024 UTF-8 bytes, no Cc or Cf scalar.
bool isSafeTitle(std::string_view text);
// Identifiers, title, display order 0...127 and a finite duration of 0.001...86400 seconds.
bool isSafe(const BackgroundAudioSummary& summary);
// Throws BackgroundAudioCatalogFailures::integrity() when any catalog rule breaks.
void validate(const BackgroundAudioCatalogSnapshot& snapshot);

}  // namespace BackgroundAudioCatalogContractValidator

namespace BackgroundAudioCatalogFailures {

// "resource_integrity_failed", "The bundled audio catalog could not be loaded."
ProjectOperationFailure integrity();

}  // namespace BackgroundAudioCatalogFailures

}  // namespace mirel::scene
