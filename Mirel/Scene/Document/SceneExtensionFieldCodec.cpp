/*
 * Splits a record's members by one filter that serves both directions: `decode` applies it to the
 * members read, `encode` to the fields about to be written.
 */
#include "Mirel/Scene/Document/SceneExtensionFieldCodec.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mirel::scene::SceneExtensionFieldCodec {

namespace {

bool isKnown(std::string_view key, std::span<const std::string_view> knownKeys) {
    return std::find(knownKeys.begin(), knownKeys.end(), key) != knownKeys.end();
}

JSONObject withoutKnownKeys(const JSONObject& members,
                            std::span<const std::string_view> knownKeys) {
    std::vector<JSONObject::Member> kept;
    kept.reserve(members.size());
    for (const auto& member : members) {
        if (!isKnown(member.first, knownKeys)) {
            kept.push_back(member);
        }
    }
    // Filtering keeps the order of the members and adds none, so a sorted input without duplicates
    // meets what fromSortedUniqueMembers expects, and no new sort is needed.
    return JSONObject::fromSortedUniqueMembers(std::move(kept));
}

}  // namespace

JSONObject decode(const JSONObject& members, std::span<const std::string_view> knownKeys) {
    return withoutKnownKeys(members, knownKeys);
}

JSONObject encode(const JSONObject& extensionFields, std::span<const std::string_view> knownKeys) {
    return withoutKnownKeys(extensionFields, knownKeys);
}

}  // namespace mirel::scene::SceneExtensionFieldCodec
