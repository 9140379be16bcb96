#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirel::render {

// The hidden sibling folders in which outputs are staged before they are committed, named after
// the destination so that what a stopped process left behind can be found and removed.
namespace RenderStagingNames {

enum class Kind {
    file,      // ".<name>.mirel-staging-<UUID>": holds the staged file of a one-file output
    sequence,  // ".<name>.mirel-sequence-<UUID>": the staged image-sequence folder itself
};

// A new staging name for the destination's last path component, with a fresh upper-case UUID.
// Very long names are shortened so that the staging name stays within the file-name limit.
std::string make(std::string_view destinationName, Kind kind);

// Whether `entry` is a staging name of either kind made for `destinationName`.
bool matches(std::string_view entry, std::string_view destinationName);

// Whether `entry` is a staging name of either kind, for any destination.
bool isStagingName(std::string_view entry);

// Removes the staging folders that exports which no longer run left beside `destination` (in
// its folder), as the staging journal records them. Never fails: what cannot be removed stays.
void removeAbandoned(const std::filesystem::path& destination) noexcept;

}  // namespace RenderStagingNames

}  // namespace mirel::render
