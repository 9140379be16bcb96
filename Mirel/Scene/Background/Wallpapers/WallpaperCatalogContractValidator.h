#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"

namespace mirel::scene {

class ProjectOperationFailure;
class WallpaperFavoritePreferencesStoreError;

// The rules a wallpaper catalog snapshot meets before any use case trusts it, with the failures of
// every wallpaper use case. Characters are extended grapheme clusters.
namespace WallpaperCatalogContractValidator {

bool isSafeID(std::string_view text);
// Not empty; at most `maximumCharacters` characters and 2048 UTF-8 bytes; no control character.
bool isBounded(std::string_view text, std::size_t maximumCharacters);
bool isSafe(const WallpaperSummary& summary);
// "https" exactly, a host, no user or password, at most 2048 bytes.
bool isSafeHTTPSURL(std::string_view text);
// Not blank; the untrimmed text at most 160 characters and 2048 bytes, no control character.
bool isSafeQuery(std::string_view text);
// Throws the integrity failure when the snapshot breaks a catalog rule.
void validate(const WallpaperCatalogSnapshot& snapshot);

// Catalog order: category display order (a missing category last), wallpaper display order, id.
std::function<bool(const WallpaperSummary&, const WallpaperSummary&)> wallpaperOrder(
    const WallpaperCatalogSnapshot& snapshot);

}  // namespace WallpaperCatalogContractValidator

namespace WallpaperCatalogFailures {

// "invalid_background", "The wallpaper request is outside the supported range."
ProjectOperationFailure invalidRequest();
// "resource_integrity_failed", "The bundled wallpaper resources could not be loaded."
ProjectOperationFailure integrity();
// "invalid_background", "The requested bundled wallpaper is not available."
ProjectOperationFailure unavailableWallpaper();
// "persistence_failed" with the store error's own message.
ProjectOperationFailure favoritePreferences(const WallpaperFavoritePreferencesStoreError& error);
// Runs `body`, mapping what leaves it: cancellation to the cancelled failure, a store error to
// `favoritePreferences`, a ProjectOperationFailure unchanged, anything else to `integrity`.
void mappingFailures(const std::function<void()>& body);

}  // namespace WallpaperCatalogFailures

}  // namespace mirel::scene
