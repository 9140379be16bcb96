#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Who asked for a scene change; stored as its raw text.
enum class SceneOperationAuthor {
    human,
    automation,
    mcpClient,
    migration,
};

// "human", "automation", "mcp_client", "migration".
std::string_view toString(SceneOperationAuthor author);
// Exact, case-sensitive match of a raw text; any other text is no author.
std::optional<SceneOperationAuthor> sceneOperationAuthorFromString(std::string_view text);

JSONValue sceneOperationAuthorToJSON(SceneOperationAuthor author);
// Throws JSONDecodingFailure (data corrupted for an unknown text, type mismatch for a non-string).
SceneOperationAuthor sceneOperationAuthorFromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});

}  // namespace mirel::scene
