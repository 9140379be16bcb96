/*
 * Turns a screen's media reference into a file path inside the project package, or into nothing
 * when any check fails. The record is looked up and compared with the reference first, then its
 * path is joined to the package path and tested as text, without opening the file.
 */
#include "Mirel/Canvas/Assembly/DeviceScreenAssetURLResolver.h"

#include <string_view>

namespace mirel::canvas::DeviceScreenAssetURLResolver {

std::optional<std::filesystem::path> url(
    const scene::SceneBackgroundMediaSettings& media,
    const std::optional<std::filesystem::path>& projectURL,
    const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID) {
    if (!projectURL || projectURL->empty() || recordsByID.empty()) {
        return std::nullopt;
    }
    const auto& reference = media.reference;
    const auto record = recordsByID.find(reference.assetID);
    if (record == recordsByID.end()) {
        return std::nullopt;
    }
    const auto& asset = record->second;
    if (asset.destination != scene::SceneProjectMediaDestination::screen ||
        asset.kind != reference.kind || asset.origin != reference.origin) {
        return std::nullopt;
    }
    const std::filesystem::path relative(asset.relativePath);
    // An absolute path has to be refused before the join, because joining one would replace the
    // base.
    if (relative.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    const auto base = std::filesystem::absolute(*projectURL).lexically_normal();
    const auto candidate = (base / relative).lexically_normal();
    // The closing slash keeps siblings out: for "/p/a", the path "../ab/x" gives "/p/ab/x", which
    // begins with "/p/a" but not with "/p/a/".
    std::string prefix = base.string();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    const std::string text = candidate.string();
    if (text.size() <= prefix.size() || !std::string_view(text).starts_with(prefix)) {
        return std::nullopt;
    }
    return candidate;
}

}  // namespace mirel::canvas::DeviceScreenAssetURLResolver
