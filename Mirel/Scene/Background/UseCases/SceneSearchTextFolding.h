#pragma once

#include <string>
#include <string_view>

namespace mirel::scene {

// Folds text for catalog searches the same way whatever the user's locale: case and diacritics
// are removed (and, when asked, width distinctions, so full-width Latin matches ASCII). Invalid
// UTF-8 folds to an empty text.
namespace SceneSearchTextFolding {

enum class Width { kept, folded };

std::string folded(std::string_view text, Width width = Width::kept);
// Whether `folded(haystack)` contains `foldedNeedle` (already folded) as a substring.
bool containsFolded(std::string_view haystack, std::string_view foldedNeedle,
                    Width width = Width::kept);

}  // namespace SceneSearchTextFolding

}  // namespace mirel::scene
